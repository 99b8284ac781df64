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
    if (index >= 0 && index < (int) impulseResponses.size())
        parameters.state.setProperty (selected_ir, index, nullptr); // followRecordedResponse does the rest
}

void AudioPluginAudioProcessor::followRecordedResponse()
{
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
    if (property == selected_ir && tree == parameters.state)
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
    if (index >= 0 && index < (int) impulseResponses.size() && (! parameters.state.hasProperty (selected_ir) || (int) parameters.state[selected_ir] != index))
    {
        const juce::ScopedValueSetter<bool> recording (recordingParameter, true);
        parameters.state.setProperty (selected_ir, index, nullptr);
    }
}
