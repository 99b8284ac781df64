#include "PluginProcessor.h"
#include "PluginEditor.h"

#include "dsp/Glide.h"
#include "parameters/ParameterKinds.h"
#include "state/Document.h"
#include "state/KnownState.h"
#include "ResourceTable.h"
#include "state/SafeXml.h"
#include "chain/Silence.h"

#include <cmath>

namespace
{
/** Keeps the chain finite whatever the host sends: non-finite samples count as silence,
    and absurd levels (beyond +60 dBFS) are held there so no state can overflow. */
inline float sanitised (float x) noexcept
{
    return std::isfinite (x) ? juce::jlimit (-1000.0f, 1000.0f, x) : 0.0f;
}

/** A parameter value read for the audio thread; a corrupt (non-finite) one falls back. */
inline float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}
} // namespace

AudioPluginAudioProcessor::AudioPluginAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "op", createParameterLayout())
{
    raw.decay = parameters.getRawParameterValue ("Decay");
    raw.mix = parameters.getRawParameterValue ("Mix");
    raw.lowpass = parameters.getRawParameterValue ("Lowpass");
    raw.highpass = parameters.getRawParameterValue ("Highpass");
    raw.hifi = parameters.getRawParameterValue ("HiFi");
    raw.modulate = parameters.getRawParameterValue ("Modulate");
    raw.bypass = parameters.getRawParameterValue ("Bypass");
    raw.preDelay = parameters.getRawParameterValue ("Pre Delay");
    raw.drive = parameters.getRawParameterValue ("Drive");
    raw.inputGain = parameters.getRawParameterValue ("Input Gain");
    raw.outputGain = parameters.getRawParameterValue ("Output Gain");
    responseParam = parameters.getParameter (StateKeys::responseParameterId);

    for (const int entry : ResourceTable::responseEntries())
        impulseResponses.emplace_back (BinaryData::namedResourceList[entry]);

    // Reverberate from the start, even in a host that never opens the window; built for the
    // rate at the first prepare.
    if ((std::size_t) defaultImpulseResponse < impulseResponses.size())
        load_ir2 (impulseResponses[(std::size_t) defaultImpulseResponse]);
    // Automation may arrive on the audio thread: the loader, not the caller, posts the message
    // that records it in the state.
    responses.start ([this] { triggerAsyncUpdate(); });
    parameters.addParameterListener (StateKeys::responseParameterId, this);
    parameters.state.addListener (this);
}

AudioPluginAudioProcessor::~AudioPluginAudioProcessor()
{
    parameters.state.removeListener (this);
    parameters.removeParameterListener (StateKeys::responseParameterId, this);
    cancelPendingUpdate();
}

const juce::String AudioPluginAudioProcessor::getName() const { return "Driftcoil"; }

void AudioPluginAudioProcessor::prepareToPlay (double sampleRate, int)
{
    engineDecimation = engineDecimationFor (sampleRate);
    engineUpsampling = engineUpsamplingFor (sampleRate);
    const double engineRate = engineRateFor (sampleRate);

    {
        // A load on the message thread may be running; the callback lock serialises us with it.
        const juce::ScopedLock lock (getCallbackLock());

        // The tail joins thousands of samples behind the head: its engines answer later and
        // spread a block's work over that time, and the alignment delay shrinks to match.
        // The engines hold the newest choice, resampled for this rate here, never while processing.
        if (responses.prepare (sampleRate, engineRate, spreadTailWork ? tailLookaheadFor (engineRate) : 0))
            loadRateFactor = rateFactorFor (sampleRate);
        auto& engines = responses.live();
        chain.tailAlignment().setRightHeadStart ((int) (engines.tailLeft.getLookahead() - engines.tailRight.getLookahead()),
                                                 (int) tailStagger);
        playedSincePrepare.store (false);
    }

    chain.prepare (sampleRate, engineRate);
    setLatencySamples (latencySamplesFor (sampleRate));
    idle.startOver();

    const double bandLimitRate = engineUpsampling > 1 ? engineRate : sampleRate;
    const double bandLimit = engineUpsampling > 1 ? 0.46 * sampleRate : 20000.0;
    inputAntiAlias.prepare (bandLimitRate, bandLimit);
    outputAntiAlias.prepare (bandLimitRate, bandLimit);
    gateCounter = 0;
}

void AudioPluginAudioProcessor::releaseResources()
{
    responses.release();
    chain.reset();
    inputAntiAlias.reset();
    outputAntiAlias.reset();
    gateCounter = 0;
    idle.startOver();
}

//==============================================================================
void AudioPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Decaying tails, delay lines and filter states must not fall into denormals.
    const juce::ScopedNoDenormals noDenormals;

    const double hostRate = getSampleRate();
    const int numSamples = buffer.getNumSamples();
    if (! (hostRate > 0.0) || buffer.getNumChannels() == 0)
    {
        publishLevels (buffer, inputLevelLeft, inputLevelRight);
        publishLevels (buffer, outputLevelLeft, outputLevelRight);
        return;
    }

    beginResponseBlock();
    const auto settings = readSettings (hostRate);
    chain.setBlock (settings);
    // Input levels, before anything changes the buffer.
    publishLevels (buffer, inputLevelLeft, inputLevelRight);

    const float decayFactor = expf ((juce::jlimit (0.0f, 1.0f, finiteOr (raw.decay->load(), 1.0f)) - 1.0f) / 8000.0f
                                    * responses.live().rateScale);
    const int engineSamples = engineSamplesIn (numSamples);
    advanceDecay (engineSamples, decayFactor);

    const bool clearedOnEntry = buffer.hasBeenCleared();
    const int right = buffer.getNumChannels() > 1 ? 1 : 0;
    const bool silentInput = clearedOnEntry
                             || ! (silence::heardIn (buffer.getReadPointer (0), numSamples)
                                   || silence::heardIn (buffer.getReadPointer (right), numSamples));
    if (silentInput && skipWhenIdle && restsThrough (settings))
    {
        skipSilentBlock (buffer, engineSamples);
    }
    else
    {
        runChain (buffer, clearedOnEntry);
        settleAfterBlock (silentInput, numSamples, settings);
    }
    publishLevels (buffer, outputLevelLeft, outputLevelRight);
}

void AudioPluginAudioProcessor::beginResponseBlock() noexcept
{
    // A response made ready since the last block starts playing here. A change, or an old
    // response ringing out, starts the engines' silence over.
    const auto* playing = &responses.live();
    responses.beginBlock (! isNonRealtime());
    if (&responses.live() != playing || responses.isChanging())
        idle.engines.reset();
    playedSincePrepare.store (true, std::memory_order_relaxed);
}

BlockSettings AudioPluginAudioProcessor::readSettings (double hostRate) const noexcept
{
    BlockSettings settings;
    settings.hostRate = hostRate;
    settings.engineRate = hostRate * engineUpsampling / engineDecimation;
    settings.hifi = finiteOr (raw.hifi->load(), 0.0f) != 0.0f;
    settings.modulate = finiteOr (raw.modulate->load(), 1.0f) != 0.0f;
    settings.bypassTarget = 1.0f - juce::jlimit (0.0f, 1.0f, finiteOr (raw.bypass->load(), 0.0f));
    settings.mixTarget = juce::jlimit (0.0f, 1.0f, finiteOr (raw.mix->load(), 0.33f));
    settings.lowpassCutoff = finiteOr (raw.lowpass->load(), 20000.0f);
    settings.highpassCutoff = finiteOr (raw.highpass->load(), 20.0f);
    settings.preDelayTarget = (float) (juce::jlimit (0.0f, 80.0f, finiteOr (raw.preDelay->load(), 0.0f)) * (hostRate * 0.001));
    settings.drive = finiteOr (raw.drive->load(), 1.0f);
    settings.inputGainTarget = exp10f (0.05f * juce::jlimit (-18.0f, 18.0f, finiteOr (raw.inputGain->load(), 0.0f)));
    settings.outputGainTarget = exp10f (0.05f * juce::jlimit (-18.0f, 18.0f, finiteOr (raw.outputGain->load(), 0.0f)));
    // The tail joins the head 2,048 engine samples in, 4 ms early, and earlier still by the
    // vibrato's centre delay when that follows; the tail engines' lookahead is already part of
    // that wait (an exact integer shift).
    settings.tailReadDelay = tailAlignmentFor (settings.engineRate, settings.modulate) - (float) responses.live().tailLeft.getLookahead();
    // Engines upsampled above 48 kHz finish their blocks sooner in seconds: hold the wet back so
    // it arrives when a 48 kHz session's would.
    const double engineLatency = (double) (partitionSize - 1);
    settings.wetAlignment = engineUpsampling > 1
                                ? (float) std::max (0.0, engineLatency * hostRate / 48000.0 - engineLatency * hostRate / settings.engineRate)
                                : 0.0f;
    return settings;
}

int AudioPluginAudioProcessor::engineSamplesIn (int numSamples) const noexcept
{
    if (engineUpsampling > 1)
        return numSamples * engineUpsampling;
    // Host sample j runs the engines when (gateCounter + j) is a multiple of the decimation.
    const auto decimation = (std::uint64_t) engineDecimation;
    const int first = (int) ((decimation - gateCounter) % decimation);
    return first < numSamples ? 1 + (numSamples - 1 - first) / engineDecimation : 0;
}

void AudioPluginAudioProcessor::advanceDecay (int engineSamples, float decayFactor) noexcept
{
    for (int i = 0; i < engineSamples; ++i)
    {
        if (decay.position % decayStepLength == 0)
            responses.live().writeDecayStep ((std::size_t) (decay.position / decayStepLength), decay.envelope, decayFactor);
        if (++decay.position == decayCycleLength)
        {
            decay.position = 0;
            decay.envelope = 1.0f;
        }
    }
}

void AudioPluginAudioProcessor::runChain (juce::AudioBuffer<float>& buffer, bool clearedOnEntry) noexcept
{
    // A chunk of samples at a time and one stage after another: each stage sees exactly the
    // samples it would one sample at a time, so the output is the same; but a stage's own
    // recurrence then sets the pace, not the whole chain's.
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (buffer.getNumChannels() > 1 ? 1 : 0);
    std::array<StereoSample, chunkLength> in, wet;

    for (int chunkStart = 0; chunkStart < buffer.getNumSamples(); chunkStart += chunkLength)
    {
        const int count = std::min (chunkLength, buffer.getNumSamples() - chunkStart);
        for (int j = 0; j < count; ++j)
            in[(size_t) j] = clearedOnEntry ? StereoSample {} : StereoSample { sanitised (left[chunkStart + j]), sanitised (right[chunkStart + j]) };
        chain.processInput ({ in.data(), nullptr, count });
        runEngines (in.data(), wet.data(), count);
        chain.processWet ({ wet.data(), in.data(), count });
        for (int j = 0; j < count; ++j)
        {
            left[chunkStart + j] = wet[(size_t) j].left;
            right[chunkStart + j] = wet[(size_t) j].right;
        }
    }
}

void AudioPluginAudioProcessor::publishLevels (const juce::AudioBuffer<float>& buffer,
                                               std::atomic<float>& left, std::atomic<float>& right) const noexcept
{
    const int numSamples = buffer.getNumSamples();
    auto levelOf = [&] (int channel)
    {
        if (numSamples == 0 || buffer.hasBeenCleared())
            return -100.0f;

        auto magnitude = buffer.getMagnitude (channel, 0, numSamples);
        if (! std::isfinite (magnitude))
        {
            // Non-finite samples are silence to the chain; measure what is left.
            magnitude = 0.0f;
            for (auto* s = buffer.getReadPointer (channel), *end = s + numSamples; s != end; ++s)
                if (std::isfinite (*s))
                    magnitude = std::max (magnitude, std::abs (*s));
        }
        return juce::Decibels::gainToDecibels (magnitude);
    };

    const int rightChannel = buffer.getNumChannels() > 1 ? 1 : 0;
    left.store (buffer.getNumChannels() > 0 ? levelOf (0) : -100.0f);
    right.store (buffer.getNumChannels() > 0 ? levelOf (rightChannel) : -100.0f);
}

// Hosts drive our own click-free, time-keeping "Bypass" instead of adding one that
// passes the input undelayed.
juce::AudioProcessorParameter* AudioPluginAudioProcessor::getBypassParameter() const
{
    return parameters.getParameter ("Bypass");
}

//==============================================================================
double AudioPluginAudioProcessor::getTailLengthSeconds() const
{
    // Hosts that honour the tail (offline bounces, hosts that stop calling a plug-in whose input
    // is silent) keep processing until the reverb has died away.
    return tailLengthFor (responses.liveSeconds(), getSampleRate());
}
bool AudioPluginAudioProcessor::acceptsMidi() const { return false; }
bool AudioPluginAudioProcessor::producesMidi() const { return false; }
bool AudioPluginAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* AudioPluginAudioProcessor::createEditor()
{
    return new AudioPluginAudioProcessorEditor (*this);
}

bool AudioPluginAudioProcessor::hasEditor() const { return true; }

// LV2 hosts list programs as presets beside the factory preset bundle, where a "Default" that
// changes nothing would only mislead; other formats keep the one program hosts expect.
int AudioPluginAudioProcessor::getNumPrograms() { return wrapperType == wrapperType_LV2 ? 0 : 1; }
int AudioPluginAudioProcessor::getCurrentProgram() { return 0; }
void AudioPluginAudioProcessor::setCurrentProgram (int) {}

// VST3 hosts list the single program by name, and validators reject a nameless one.
const juce::String AudioPluginAudioProcessor::getProgramName (int) { return "Default"; }
void AudioPluginAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void AudioPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A response automation chose a moment ago may not be recorded yet: the parameter knows it.
    const int requested = responses.requested();
    const bool bankRequested = requested >= 0 && requested < (int) impulseResponses.size();
    const auto pending = isUpdatePending() && bankRequested ? std::optional<int> (juce::roundToInt (responseParam->convertFrom0to1 (responseParam->getValue())))
                                           : std::nullopt;
    Document::toHostState (parameters, presetManager.getCurrentPresetName(), pending, destData);
}

void AudioPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto tree = Document::fromHostState (data, sizeInBytes, parameters);
    if (! tree.isValid())
        return;

    if (tree.hasProperty (Utilities::PresetManager::presetNameIdentifier))
        presetManager.setCurrentPresetName (tree[Utilities::PresetManager::presetNameIdentifier].toString());

    // Before the first block (a host opening a session, an offline render) the response goes
    // in at once, so the first sample already hears it; while playing, the change is seamless.
    if (! playedSincePrepare.load())
        installRestoredResponse (tree);

    parameters.replaceState (tree);
}

bool AudioPluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Whatever way the plug-in was installed (a package, a copied bundle, the LV2 alone), its
    // factory presets are on disk from the first instance a host makes.
    static const auto presetInstall = Utilities::PresetManager::installMissingFactoryPresets();
    if (! presetInstall.failed.isEmpty())
        juce::Logger::writeToLog ("Driftcoil: could not write the factory presets "
                                  + presetInstall.failed.joinIntoString (", ") + " into "
                                  + Utilities::PresetManager::factoryPresetDirectory().getFullPathName());
    return new AudioPluginAudioProcessor();
}
