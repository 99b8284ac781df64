// Which response plays: installed at once before audio runs, chosen by the selector, a preset
// or a host's automation, recorded in "SelectedIR" and shown to hosts as "Response".

#include "PluginProcessor.h"

namespace
{
/** Resumes processing on every way out of a load, exceptions included. */
struct ScopedSuspend
{
    explicit ScopedSuspend (juce::AudioProcessor& p) : processor (p) { processor.suspendProcessing (true); }
    ~ScopedSuspend() { processor.suspendProcessing (false); }
    juce::AudioProcessor& processor;
};
} // namespace

void AudioPluginAudioProcessor::load_ir2 (const RawData& ir)
{
    // Opening the window and restoring a state re-select the response that is playing: that
    // must not restart the engines from silence.
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : 0.0;
    const auto& live = responses.live();
    const int bankIndex = (int) (std::find (impulseResponses.begin(), impulseResponses.end(), ir) - impulseResponses.begin());
    const int index = bankIndex < (int) impulseResponses.size() ? bankIndex : -1;
    if (live.response == ir && live.hostRate == rate && responses.requested() == index)
        return;

    // Decode and resample before anything changes: a bad resource leaves all as it was, and
    // audio is suspended only while the store and the engines are rewritten. With no rate yet
    // (a state restored before the host prepared us) the store stays empty until prepareToPlay.
    const auto prepared = PreparedResponse::from (ir, getSampleRate());
    if (! prepared)
        return;

    const ScopedSuspend suspension (*this);
    responses.installNow (*prepared, ir, index);
    if (prepared->hostRate > 0.0)
        loadRateFactor = rateFactorFor (prepared->hostRate);
    loadedImpulseResponse = ir;
}

void AudioPluginAudioProcessor::selectResponse (int index)
{
    if (index < 0 || index >= (int) impulseResponses.size())
        return;
    // followRecordedResponse does the rest; a held file stays in the state, silent.
    auto file = parameters.state.getChildWithName (StateKeys::responseFile);
    if (file.isValid())
    {
        const juce::ScopedValueSetter<bool> recording (recordingParameter, true);
        file.setProperty (StateKeys::filePlays, false, nullptr);
    }
    if (parameters.state.hasProperty (selected_ir) && (int) parameters.state[selected_ir] == index)
        followRecordedResponse();
    else
        parameters.state.setProperty (selected_ir, index, nullptr);
}

AudioPluginAudioProcessor::FileChoice AudioPluginAudioProcessor::loadResponseFile (const juce::File& file)
{
    return playLoadedResponse (ResponseFiles::load (file));
}

AudioPluginAudioProcessor::FileChoice AudioPluginAudioProcessor::playLoadedResponse (const ResponseFiles::Loaded& loaded)
{
    if (loaded.file == nullptr)
        return { loaded.problem, {} };

    // What the engines hold of it at this rate, to say so when that is less than the file.
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : 48000.0;
    const double enginesHold = (double) ResponseEngines::maxPlayedLength / rates::engineRateFor (rate);
    FileChoice choice;
    if (loaded.seconds > enginesHold || loaded.shortened)
        choice.notice = "plays the first " + juce::String (juce::jmin (enginesHold, ResponseFiles::maxSeconds), 1) + " s of "
                        + juce::String (loaded.seconds, 1) + " s";

    // Records the built-in the parameter names (it plays again once the file is let go).
    if (! parameters.state.hasProperty (selected_ir) && responses.requested() >= 0
        && responses.requested() < (int) impulseResponses.size())
    {
        const juce::ScopedValueSetter<bool> recording (recordingParameter, true);
        parameters.state.setProperty (selected_ir, responses.requested(), nullptr);
    }

    juce::ValueTree entry (StateKeys::responseFile);
    entry.setProperty (StateKeys::fileName, loaded.file->name, nullptr);
    entry.setProperty (StateKeys::filePath, loaded.file->path, nullptr);
    entry.setProperty (StateKeys::filePlays, true, nullptr);
    entry.setProperty (StateKeys::fileAudio, loaded.file->audio, nullptr);
    {
        const juce::ScopedValueSetter<bool> recording (recordingParameter, true);
        if (auto old = parameters.state.getChildWithName (StateKeys::responseFile); old.isValid())
            parameters.state.removeChild (old, nullptr);
    }
    parameters.state.appendChild (entry, nullptr); // followRecordedResponse does the rest
    return choice;
}

bool AudioPluginAudioProcessor::playResponseFile()
{
    auto file = parameters.state.getChildWithName (StateKeys::responseFile);
    if (! file.isValid())
        return false;
    file.setProperty (StateKeys::filePlays, true, nullptr);
    followRecordedResponse();
    return true;
}

namespace
{
/** The audio of a tree's player's response (`file`, a "ResponseFile" child or an invalid tree), if it has any. */
const juce::MemoryBlock* audioOf (const juce::ValueTree& file)
{
    const auto* audio = file.isValid() ? file[StateKeys::fileAudio].getBinaryData() : nullptr;
    return audio != nullptr && ! audio->isEmpty() ? audio : nullptr;
}
} // namespace

bool AudioPluginAudioProcessor::responseFilePlays() const
{
    // Read from the tree, not from what is held: the window hears of a change to the tree
    // before this processor does.
    const auto file = parameters.state.getChildWithName (StateKeys::responseFile);
    return audioOf (file) != nullptr && (bool) file[StateKeys::filePlays];
}

std::optional<juce::String> AudioPluginAudioProcessor::responseFileName() const
{
    const auto file = parameters.state.getChildWithName (StateKeys::responseFile);
    if (audioOf (file) == nullptr)
        return std::nullopt;
    return file[StateKeys::fileName].toString();
}

void AudioPluginAudioProcessor::holdResponseFile()
{
    holdResponseFile (parameters.state.getChildWithName (StateKeys::responseFile));
}

void AudioPluginAudioProcessor::holdResponseFile (const juce::ValueTree& file)
{
    const auto* audio = audioOf (file);
    if (audio == nullptr)
    {
        if (heldFile != nullptr)
        {
            heldFile = nullptr;
            heldIndex = SwitchStates::noIndex;
            held.hold (nullptr, heldIndex);
        }
        return;
    }
    if (heldFile != nullptr && heldFile->audio == *audio)
        return;

    auto kept = std::make_shared<ResponseFile>();
    kept->name = file[StateKeys::fileName].toString();
    kept->path = file[StateKeys::filePath].toString();
    kept->audio = *audio;
    heldFile = std::move (kept);
    // A new index for new audio: a request for the one before can never be served with this one.
    heldIndex = (int) impulseResponses.size() + heldSerial++ % HeldResponse::slots;
    held.hold (heldFile, heldIndex);
}

void AudioPluginAudioProcessor::installRestoredResponse (const juce::ValueTree& tree)
{
    const auto file = tree.getChildWithName (StateKeys::responseFile);
    const auto* audio = audioOf (file);
    if (audio != nullptr && (bool) file[StateKeys::filePlays])
    {
        if (const auto prepared = PreparedResponse::fromFile (*audio, getSampleRate()))
        {
            // Held as the tree will hold it, so that following the tree changes nothing.
            holdResponseFile (file);
            const ScopedSuspend suspension (*this);
            responses.installNow (*prepared, RawData (static_cast<const char*> (heldFile->audio.getData()), (int) heldFile->audio.getSize()),
                                  heldIndex, heldFile);
            if (prepared->hostRate > 0.0)
                loadRateFactor = rateFactorFor (prepared->hostRate);
            return;
        }
    }
    if (tree.hasProperty (selected_ir))
        load_ir2 (impulseResponses[(size_t) (int) tree[selected_ir]]);
}

void AudioPluginAudioProcessor::followRecordedResponse()
{
    holdResponseFile();
    if (responseFilePlays())
    {
        if (recordingParameter)
            return;
        // The parameter keeps naming the built-in that plays once the file is let go.
        if (parameters.state.hasProperty (selected_ir))
            showResponseToHost ((int) parameters.state[selected_ir]);
        responses.request (heldIndex);
        return;
    }

    if (! parameters.state.hasProperty (selected_ir))
        return;
    const int index = (int) parameters.state[selected_ir];
    if (index < 0 || index >= (int) impulseResponses.size())
        return;
    loadedImpulseResponse = impulseResponses[(size_t) index];
    if (recordingParameter)
        return;
    showResponseToHost (index);
    responses.request (index);
}

void AudioPluginAudioProcessor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if ((property == selected_ir && tree == parameters.state)
        || (tree.getParent() == parameters.state && tree.hasType (StateKeys::responseFile)))
        followRecordedResponse();
}

void AudioPluginAudioProcessor::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent == parameters.state && child.hasType (StateKeys::responseFile))
        followRecordedResponse();
}

void AudioPluginAudioProcessor::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent == parameters.state && child.hasType (StateKeys::responseFile))
        followRecordedResponse();
}

void AudioPluginAudioProcessor::valueTreeRedirected (juce::ValueTree&)
{
    followRecordedResponse();
}

void AudioPluginAudioProcessor::showResponseToHost (int index)
{
    if (responseParam != nullptr && juce::roundToInt (responseParam->convertFrom0to1 (responseParam->getValue())) != index)
        responseParam->setValueNotifyingHost (responseParam->convertTo0to1 ((float) index));
}

void AudioPluginAudioProcessor::parameterChanged (const juce::String&, float newValue)
{
    // Hosts automate from any thread, the audio thread included, where posting a message (or
    // even asking which thread this is) locks: only the request happens here, and the loader
    // posts the message that records it.
    responses.request (juce::roundToInt (newValue));
}

void AudioPluginAudioProcessor::handleAsyncUpdate()
{
    // Only recorded: the parameter already asked the loader for it, and the host may have moved
    // the parameter on since it was read here, so sending this value back would undo the
    // host's newer one (whose own request and message are on their way).
    const int index = juce::roundToInt (responseParam->convertFrom0to1 (responseParam->getValue()));
    // The held file's own request passes here too: it leaves the state as it is.
    const int requested = responses.requested();
    if (requested < 0 || requested >= (int) impulseResponses.size())
        return;
    const juce::ScopedValueSetter<bool> recording (recordingParameter, true);
    // Moving the parameter lets a playing file go (it stays in the state, silent).
    if (auto file = parameters.state.getChildWithName (StateKeys::responseFile); file.isValid() && (bool) file[StateKeys::filePlays])
        file.setProperty (StateKeys::filePlays, false, nullptr);
    if (index >= 0 && index < (int) impulseResponses.size() && (! parameters.state.hasProperty (selected_ir) || (int) parameters.state[selected_ir] != index))
        parameters.state.setProperty (selected_ir, index, nullptr);
}
