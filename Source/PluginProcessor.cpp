#include "PluginProcessor.h"
#include "PluginEditor.h"

#include "dsp/Glide.h"
#include "parameters/ParameterKinds.h"
#include "KnownState.h"
#include "ResourceTable.h"
#include "SafeXml.h"
#include "Silence.h"

#include <cmath>

namespace
{
using Range = juce::NormalisableRange<float>;

/** Skew that puts 1000 Hz at mid-travel of a 20 Hz – 20 kHz control. */
constexpr float frequencySkew = 0.229904994f;

juce::String withDecimals (float value, const char* unit) { return juce::String (value, 2) + unit; }
/** Whole numbers are cut, not rounded (19999.9 Hz is not yet 20000), except for what a float
    round trip takes off: a stored 4500 Hz comes back as 4499.996 and must still read 4500. The
    round trip costs under 0.004 Hz and 0.00001 %, far less than this allowance. */
juce::String wholeNumber (double value, const char* unit)
{
    constexpr double roundTripAllowance = 0.01;
    return juce::String ((int) (value + roundTripAllowance)) + unit;
}

/** A value shown as a percentage of something else: with its "%" ("33%", " 33 % ", "12,5%") it
    is read as shown, through `fromShown`; a bare number is the value in its own units, as
    states, automation and the renderer give it ("0.33", "0,33"). */
std::function<std::optional<double> (const juce::String&)> typedPercent (double (*fromShown) (double))
{
    return [fromShown] (const juce::String& text) -> std::optional<double>
    {
        if (! text.trim().endsWithChar ('%'))
            return ParameterKinds::readTyped (text, {});
        const auto percent = ParameterKinds::readTyped (text, { { "%" } });
        return percent.has_value() ? std::optional<double> (fromShown (*percent * 0.01)) : std::nullopt;
    };
}

/** A frequency as shown ("1000Hz", "1 kHz", "1.5k") or as a bare number; "Off" is `offValue`.
    Shown with its unit, `offValue` itself is `shownAtOff`: the highpass shows its lowest
    frequencies as "20Hz" and only exactly 20 as "Off", so a typed "20Hz" lands just above. */
std::function<std::optional<double> (const juce::String&)> typedFrequency (float offValue, double shownAtOff)
{
    return [offValue, shownAtOff] (const juce::String& text) -> std::optional<double>
    {
        const auto typed = text.trim().toLowerCase();
        if (typed == "off")
            return offValue;
        const auto hertz = ParameterKinds::readTyped (typed, { { "hz" }, { "khz", 1000.0 }, { "k", 1000.0 } });
        const bool withUnit = typed.endsWith ("hz") || typed.endsWith ("k");
        return hertz.has_value() && withUnit && *hertz == (double) offValue ? std::optional<double> (shownAtOff) : hertz;
    };
}
} // namespace

juce::StringArray AudioPluginAudioProcessor::responseNames()
{
    juce::StringArray names;
    for (const int entry : ResourceTable::responseEntries())
        names.add (juce::String (BinaryData::getNamedResourceOriginalFilename (BinaryData::namedResourceList[entry])).dropLastCharacters (4));
    return names;
}

juce::AudioProcessorValueTreeState::ParameterLayout AudioPluginAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    using ParameterKinds::makeFloat, ParameterKinds::makeSwitch;
    auto decibels = [] (float v) { return withDecimals (v, "dB"); };
    auto typedDecibels = [] (const juce::String& text) { return ParameterKinds::readTyped (text, { { "db" } }); };
    layout.add (makeSwitch ("Bypass", false));
    layout.add (makeFloat ("Input Gain", Range (-18.0f, 18.0f, 0.0f, 1.0f), 0.0f, decibels, typedDecibels));
    layout.add (makeFloat ("Output Gain", Range (-18.0f, 18.0f, 0.0f, 1.0f), 0.0f, decibels, typedDecibels));
    layout.add (makeFloat ("Decay", Range (0.0f, 1.0f, 0.0f, 1.0f), 1.0f,
                           [] (float v) { return wholeNumber ((1.0f - v) * 100.0f, "%"); },
                           typedPercent ([] (double shown) { return 1.0 - shown; })));
    layout.add (makeFloat ("Mix", Range (0.0f, 1.0f, 0.0f, 1.0f), 0.33f,
                           [] (float v) { return wholeNumber (v * 100.0f, "%"); },
                           typedPercent ([] (double shown) { return shown; })));
    layout.add (makeFloat ("Pre Delay", Range (0.0f, maxPreDelayMs, 0.0f, 0.2f), 0.0f,
                           [] (float v) { return withDecimals (v, "ms"); },
                           [] (const juce::String& text) { return ParameterKinds::readTyped (text, { { "ms" } }); }));
    layout.add (makeFloat ("Lowpass", Range (20.0f, 20000.0f, 0.0f, frequencySkew), 20000.0f,
                           [] (float v) { return v == 20000.0f ? juce::String ("Off") : wholeNumber (v, "Hz"); },
                           typedFrequency (20000.0f, 20000.0)));
    layout.add (makeFloat ("Highpass", Range (20.0f, 20000.0f, 0.0f, frequencySkew), 20.0f,
                           [] (float v) { return v == 20.0f ? juce::String ("Off") : wholeNumber (v, "Hz"); },
                           typedFrequency (20.0f, 20.01)));
    layout.add (makeSwitch ("Modulate", true));
    layout.add (makeSwitch ("HiFi", false));
    layout.add (makeFloat ("Drive", Range (1.0f, 50.0f, 0.0f, 1.0f), 1.0f,
                           [] (float v) { return wholeNumber ((v - 1.0f) * 2.0408163265306123, "%"); },
                           typedPercent ([] (double shown) { return 1.0 + shown * 49.0; })));
    // After the eleven, so their host indexes stay; added in the plug-in's second version.
    layout.add (ParameterKinds::makeChoice (juce::ParameterID { KnownState::responseParameterId, 2 }, "Response",
                                            responseNames(), defaultImpulseResponse));
    return layout;
}

int AudioPluginAudioProcessor::latencySamplesFor (double sampleRate) noexcept
{
    return (int) (0.001 * sampleRate * 1.5);
}

double AudioPluginAudioProcessor::rateFactorFor (double sampleRate) noexcept
{
    return std::exp2 (std::floor (std::log2 (sampleRate / 40000.0)));
}

int AudioPluginAudioProcessor::engineDecimationFor (double sampleRate) noexcept
{
    if (! (sampleRate >= 80000.0))
        return 1;
    // From 320 kHz the engines would otherwise run above 80 kHz, where the vibrato's centre
    // delay outgrows the 2,048-sample alignment and the tail would start late.
    if (sampleRate >= 320000.0)
        return 8;
    return sampleRate >= 160000.0 ? 4 : 2;
}

int AudioPluginAudioProcessor::engineUpsamplingFor (double sampleRate) noexcept
{
    return sampleRate > 0.0 && sampleRate < 40000.0 ? 2 : 1;
}

double AudioPluginAudioProcessor::engineRateFor (double sampleRate) noexcept
{
    return sampleRate * engineUpsamplingFor (sampleRate) / engineDecimationFor (sampleRate);
}

float AudioPluginAudioProcessor::tailAlignmentFor (double engineRate, bool modulate) noexcept
{
    const double engineMs = engineRate * 0.001;
    return (float) ((double) (2048.0f - (float) (4.0 * engineMs))
                    - (modulate ? (double) (float) engineRate * 20.45 * 0.001 : 0.0));
}

double AudioPluginAudioProcessor::tailLengthFor (double responseSeconds, double hostRate) noexcept
{
    // Before a host has set a rate, the rate most sessions run at stands in.
    const double engineRate = engineRateFor (hostRate > 0.0 ? hostRate : 48000.0);
    const double held = std::min (responseSeconds, (double) maxResponseLength / engineRate);
    // The alignment without the vibrato is the longer: with it, the vibrato's centre delay makes
    // up the difference.
    return held + maxPreDelayMs * 0.001 + tailAlignmentFor (engineRate, false) / engineRate;
}

std::size_t AudioPluginAudioProcessor::tailLookaheadFor (double engineRate) noexcept
{
    // The shortest alignment (with the vibrato's centre delay) bounds it; two samples stay
    // so the Lagrange read keeps the same taps and weights, only shifted. A block's inverse
    // transform lands 64 samples before the next block completes, so the forward and inverse
    // transforms do not meet in one small host call.
    const int room = (int) tailAlignmentFor (engineRate, true) - 2;
    return (std::size_t) juce::jlimit (0, (int) partitionSize - 64, room);
}

namespace
{
/** Samples in one engine sample's wet level: −24 dB. */
constexpr float wetScale = 0.0630957335f;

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

/** Resumes processing on every way out of a load, exceptions included. */
struct ScopedSuspend
{
    explicit ScopedSuspend (juce::AudioProcessor& p) : processor (p) { processor.suspendProcessing (true); }
    ~ScopedSuspend() { processor.suspendProcessing (false); }
    juce::AudioProcessor& processor;
};
} // namespace

AudioPluginAudioProcessor::AudioPluginAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "op", createParameterLayout())
{
    decayParam = parameters.getRawParameterValue ("Decay");
    mixParam = parameters.getRawParameterValue ("Mix");
    lowpassParam = parameters.getRawParameterValue ("Lowpass");
    highpassParam = parameters.getRawParameterValue ("Highpass");
    hifiParam = parameters.getRawParameterValue ("HiFi");
    modulateParam = parameters.getRawParameterValue ("Modulate");
    bypassParam = parameters.getRawParameterValue ("Bypass");
    preDelayParam = parameters.getRawParameterValue ("Pre Delay");
    driveParam = parameters.getRawParameterValue ("Drive");
    inputGainParam = parameters.getRawParameterValue ("Input Gain");
    outputGainParam = parameters.getRawParameterValue ("Output Gain");
    responseParam = parameters.getParameter (KnownState::responseParameterId);

    for (const int entry : ResourceTable::responseEntries())
        impulseResponses.emplace_back (BinaryData::namedResourceList[entry]);

    // Reverberate from the start, even in a host that never opens the window; built for the
    // rate at the first prepare.
    if ((std::size_t) defaultImpulseResponse < impulseResponses.size())
        load_ir2 (impulseResponses[(std::size_t) defaultImpulseResponse]);
    // Automation may arrive on the audio thread: the loader, not the caller, posts the message
    // that records it in the state.
    responses.start ([this] { triggerAsyncUpdate(); });
    parameters.addParameterListener (KnownState::responseParameterId, this);
    parameters.state.addListener (this);
}

AudioPluginAudioProcessor::~AudioPluginAudioProcessor()
{
    parameters.state.removeListener (this);
    parameters.removeParameterListener (KnownState::responseParameterId, this);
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
            rateFactor = rateFactorFor (sampleRate);
        auto& engines = responses.live();
        tailRightAlignment.prepare ((int) tailStagger);
        tailRightAlignment.setDelay ((int) (engines.tailLeft.getLookahead() - engines.tailRight.getLookahead()));
        tailRightAlignment.reset();
        playedSincePrepare.store (false);
    }

    lowpassFilter.prepare (sampleRate);
    highpassFilter.prepare (sampleRate);
    vibrato.prepare (engineRate);
    tailDelay.prepare (engineRate, 2);
    dryDelay.prepare (latencySamplesFor (sampleRate));
    preDelay.prepare (sampleRate, 2);
    widener.prepare (sampleRate);

    setLatencySamples (latencySamplesFor (sampleRate));

    drive.prepare (sampleRate);
    if (! driveSettled)
    {
        // Silence leaves the shaper at a constant offset; start the DC blocker at rest on it,
        // so a new instance does not thump while the blocker would settle.
        drive.dcBlocker.s1 = {};
        drive.dcBlocker.s2 = drive.shaped (StereoSample {});
        driveSettled = true;
    }
    tone.prepare (sampleRate);
    // Every line and engine starts over: silence is counted again.
    rest = {};

    if (engineUpsampling > 1)
    {
        inputAntiAlias.prepare (engineRate, 0.46 * sampleRate);
        outputAntiAlias.prepare (engineRate, 0.46 * sampleRate);
    }
    else
    {
        inputAntiAlias.prepare (sampleRate, 20000.0);
        outputAntiAlias.prepare (sampleRate, 20000.0);
    }
    gateCounter = 0;
}

void AudioPluginAudioProcessor::releaseResources()
{
    responses.release();
    tailRightAlignment.reset();
    lowpassFilter.reset();
    highpassFilter.reset();
    vibrato.reset();
    tailDelay.reset();
    dryDelay.reset();
    preDelay.reset();
    widener.reset();
    tone.reset();
    inputAntiAlias.reset();
    outputAntiAlias.reset();
    gateCounter = 0;
    rest = {};
}

//==============================================================================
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
        rateFactor = rateFactorFor (prepared->hostRate);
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

//==============================================================================
void AudioPluginAudioProcessor::rebuildDecayStep (std::uint64_t step, float decayFactor) noexcept
{
    responses.live().writeDecayStep ((std::size_t) step, decayEnvelope, decayFactor);
}

void AudioPluginAudioProcessor::processEngines (StereoSample* samples, int count, bool modulate) noexcept
{
    // Each engine takes the whole run in turn: the engines share no state within a run (the
    // tail copies a head spectrum only when its block numbers match), so every sample is
    // what the engines would give one sample at a time.
    alignas (16) std::array<float, engineRunLength> headL, headR, tailL, tailR;
    for (int i = 0; i < count; ++i)
    {
        headL[(size_t) i] = tailL[(size_t) i] = samples[i].left;
        headR[(size_t) i] = tailR[(size_t) i] = samples[i].right;
    }
    rest.engines = silence::heardIn (samples, count) ? 0 : rest.engines + (std::uint64_t) count;

    responses.processAll (headL.data(), headR.data(), tailL.data(), tailR.data(), (std::size_t) count);

    std::uint32_t vibratoInput = 0;
    for (int i = 0; i < count; ++i)
    {
        const StereoSample head { headL[(size_t) i], headR[(size_t) i] };
        StereoSample tail = tailDelay.processed (StereoSample { tailL[(size_t) i], tailRightAlignment.processed (tailR[(size_t) i]) });
        if (modulate)
        {
            vibratoInput |= silence::bitsOf (tail.left) | silence::bitsOf (tail.right);
            tail = vibrato.processed (tail);
        }
        samples[i] = (head + tail) * wetScale;
    }
    if (modulate)
        rest.vibrato = vibratoInput != 0 ? 0 : rest.vibrato + (std::uint64_t) count;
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

void AudioPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Decaying tails, delay lines and filter states must not fall into denormals.
    const juce::ScopedNoDenormals noDenormals;

    const double sr = getSampleRate();
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (! (sr > 0.0) || numChannels == 0)
    {
        publishLevels (buffer, inputLevelLeft, inputLevelRight);
        publishLevels (buffer, outputLevelLeft, outputLevelRight);
        return;
    }

    // A response made ready since the last block starts playing here. A change, or an old
    // response ringing out, starts the engines' silence over.
    const auto* playing = &responses.live();
    responses.beginBlock (! isNonRealtime());
    if (&responses.live() != playing || responses.isChanging())
        rest.engines = 0;
    playedSincePrepare.store (true, std::memory_order_relaxed);

    const int decimation = engineDecimation;
    const int upsampling = engineUpsampling;
    const double engineRate = sr * upsampling / decimation;
    const double ms = sr * 0.001;

    // 1. Switches and mix.
    const bool hifi = finiteOr (hifiParam->load(), 0.0f) != 0.0f;
    const bool modulate = finiteOr (modulateParam->load(), 1.0f) != 0.0f;
    bypassTarget = 1.0f - juce::jlimit (0.0f, 1.0f, finiteOr (bypassParam->load(), 0.0f));
    mixCurve = 5.0f;
    mixTarget = juce::jlimit (0.0f, 1.0f, finiteOr (mixParam->load(), 0.33f));

    // 2. Filters.
    lowpassFilter.setCutoff (finiteOr (lowpassParam->load(), 20000.0f));
    highpassFilter.setCutoff (finiteOr (highpassParam->load(), 20.0f));

    // 3. Delays and modulation. The tail joins the head 2,048 engine samples in, 4 ms early,
    //    and earlier still by the vibrato's centre delay when that follows.
    //    The tail engines' lookahead is already part of that wait (an exact integer shift).
    tailDelay.readDelay = tailAlignmentFor (engineRate, modulate) - (float) responses.live().tailLeft.getLookahead();
    // The dry signal waits exactly the latency the host compensates (1.5 ms in whole
    // samples), so it stays sample-aligned and flat: a fractional read would dull the top.
    dryDelay.setDelay (latencySamplesFor (sr));
    preDelayTarget = (float) (juce::jlimit (0.0f, 80.0f, finiteOr (preDelayParam->load(), 0.0f)) * ms);
    vibrato.setBlockSettings (engineRate);

    // Engines upsampled above 48 kHz finish their blocks sooner in seconds: hold the wet back
    // so it arrives when a 48 kHz session's would.
    const double engineLatency = (double) (partitionSize - 1);
    const float wetAlignment = upsampling > 1 ? (float) std::max (0.0, engineLatency * sr / 48000.0 - engineLatency * sr / engineRate) : 0.0f;

    // 4. Drive.
    drive.setDrive (finiteOr (driveParam->load(), 1.0f));
    drive.harmonicWeights[0] = 6.0;
    drive.harmonicWeights[1] = 1.0;

    // 5. Gains.
    inputGainTarget = exp10f (0.05f * juce::jlimit (-18.0f, 18.0f, finiteOr (inputGainParam->load(), 0.0f)));
    outputGainTarget = exp10f (0.05f * juce::jlimit (-18.0f, 18.0f, finiteOr (outputGainParam->load(), 0.0f)));

    // 6. Input levels, before anything changes the buffer.
    publishLevels (buffer, inputLevelLeft, inputLevelRight);

    // 7.–8. Re-envelope the response: one step of four partitions every 128 engine samples.
    const float decayFactor = expf ((juce::jlimit (0.0f, 1.0f, finiteOr (decayParam->load(), 1.0f)) - 1.0f) / 8000.0f * responses.live().rateScale);
    // Host sample j runs the engines when (gateCounter + j) is a multiple of the decimation.
    const int firstEngineSample = (int) (((std::uint64_t) decimation - gateCounter) % (std::uint64_t) decimation);
    const int engineSamples = upsampling > 1 ? numSamples * upsampling
                            : firstEngineSample < numSamples ? 1 + (numSamples - 1 - firstEngineSample) / decimation : 0;
    for (int i = 0; i < engineSamples; ++i)
    {
        if (decayPosition % decayStepLength == 0)
            rebuildDecayStep (decayPosition / decayStepLength, decayFactor);
        if (++decayPosition == decayCycleLength)
        {
            decayPosition = 0;
            decayEnvelope = 1.0f;
        }
    }

    // 9. The widener's fixed settings.
    widener.setParameters (100.0f, 0.75f);

    // 10. Every sample through the chain, a chunk of samples at a time and one stage after
    //     another. Each stage sees exactly the samples it would one sample at a time, so the
    //     output is the same; but a stage's own recurrence then sets the pace, not the whole
    //     chain's, and the filter cascades of one sample overlap with the next one's.
    const bool clearedOnEntry = buffer.hasBeenCleared();
    const bool silentInput = clearedOnEntry
                             || ! (silence::heardIn (buffer.getReadPointer (0), numSamples)
                                   || silence::heardIn (buffer.getReadPointer (numChannels > 1 ? 1 : 0), numSamples));
    const BlockSettings settings { hifi ? 1.0f : 0.0f, modulate ? 1.0f : 0.0f, bypassTarget, mixTarget,
                                   lowpassFilter.g, highpassFilter.g, preDelayTarget, (float) drive.driveAmount,
                                   inputGainTarget, outputGainTarget, tailDelay.readDelay, wetAlignment };
    if (silentInput && skipWhenIdle && restsThrough (settings))
    {
        skipSilentBlock (buffer, engineSamples, modulate, hifi, wetAlignment);
        publishLevels (buffer, outputLevelLeft, outputLevelRight);
        return;
    }

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (numChannels > 1 ? 1 : 0);
    const float expCurve = expf (mixCurve);

    constexpr int chunkLength = 64;
    static_assert (2 * chunkLength <= engineRunLength, "an upsampled chunk is one run of the engines");
    std::array<StereoSample, chunkLength> in, wet;
    std::array<StereoSample, 2 * chunkLength> engineIn;

    for (int chunkStart = 0; chunkStart < numSamples; chunkStart += chunkLength)
    {
        const int count = std::min (chunkLength, numSamples - chunkStart);
        float* const chunkLeft = left + chunkStart;
        float* const chunkRight = right + chunkStart;

        for (int j = 0; j < count; ++j)
        {
            const float inLeft = clearedOnEntry ? 0.0f : sanitised (chunkLeft[j]);
            const float inRight = clearedOnEntry ? 0.0f : sanitised (chunkRight[j]);
            glide (inputGainSmoothed, inputGainTarget);
            in[(size_t) j] = { inLeft * inputGainSmoothed, inRight * inputGainSmoothed };
        }

        if (upsampling > 1)
        {
            // Two engine samples per host sample: zero-stuffed and band-limited on the way in,
            // band-limited and every second one kept on the way out.
            for (int j = 0; j < count; ++j)
            {
                engineIn[(size_t) (2 * j)] = in[(size_t) j] * 2.0f;
                engineIn[(size_t) (2 * j + 1)] = StereoSample {};
            }
            inputAntiAlias.processAll (engineIn.data(), 2 * count);
            processEngines (engineIn.data(), 2 * count, modulate);
            outputAntiAlias.processAll (engineIn.data(), 2 * count);
            for (int j = 0; j < count; ++j)
                wet[(size_t) j] = engineIn[(size_t) (2 * j + 1)];
        }
        else if (decimation == 1)
        {
            std::copy (in.begin(), in.begin() + count, wet.begin());
            processEngines (wet.data(), count, modulate);
        }
        else
        {
            // The engines run on every decimation-th sample of the band-limited input; their
            // output is zero-stuffed back to the host rate and smoothed by the reconstruction filter.
            std::copy (in.begin(), in.begin() + count, engineIn.begin());
            inputAntiAlias.processAll (engineIn.data(), count);
            // Host sample j runs the engines when (gateCounter + j) is a multiple of the decimation.
            const int first = (int) (((std::uint64_t) decimation - gateCounter) % (std::uint64_t) decimation);
            const int gated = first < count ? 1 + (count - 1 - first) / decimation : 0;
            std::array<StereoSample, chunkLength> engineRun;
            for (int g = 0; g < gated; ++g)
                engineRun[(size_t) g] = engineIn[(size_t) (first + g * decimation)];
            processEngines (engineRun.data(), gated, modulate);
            for (int j = 0; j < count; ++j)
                engineIn[(size_t) j] = StereoSample {};
            for (int g = 0; g < gated; ++g)
                engineIn[(size_t) (first + g * decimation)] = engineRun[(size_t) g] * (float) decimation;
            gateCounter = (gateCounter + (std::uint64_t) count) % (std::uint64_t) decimation;
            outputAntiAlias.processAll (engineIn.data(), count);
            std::copy (engineIn.begin(), engineIn.begin() + count, wet.begin());
        }

        if (hifi)
        {
            rest.widener = silence::heardIn (wet.data(), count) ? 0 : rest.widener + (std::uint64_t) count;
            for (int j = 0; j < count; ++j)
                wet[(size_t) j] = tone.processed (widener.processed (wet[(size_t) j]));
        }

        drive.processAll (wet.data(), count);

        for (int j = 0; j < count; ++j)
            wet[(size_t) j] = highpassFilter.processed (lowpassFilter.processed (wet[(size_t) j]));
        rest.preDelay = silence::heardIn (wet.data(), count) ? 0 : rest.preDelay + (std::uint64_t) count;

        for (int j = 0; j < count; ++j)
        {
            const auto x = in[(size_t) j];
            const StereoSample dry = dryDelay.processed (x);

            glide (preDelaySmoothed, preDelayTarget);
            preDelay.readDelay = preDelaySmoothed + wetAlignment;
            const StereoSample delayedWet = preDelay.processed (wet[(size_t) j]);

            glide (mixSmoothed, mixTarget);
            const float m = mixSmoothed;
            if (m != dryGainMix)
            {
                dryGainMix = m;
                dryGain = (expCurve - expf (mixCurve * m)) / (expCurve - 1.0f);
            }
            const StereoSample out = dry * dryGain + delayedWet * m;

            glide (outputGainSmoothed, outputGainTarget);
            glide (bypassSmoothed, bypassTarget);
            // Bypassed, the track still arrives as late as the latency the host compensates:
            // the cross-fade goes to the dry signal, which waits exactly that long.
            const float b = bypassSmoothed;
            const StereoSample y = dry + (out * outputGainSmoothed - dry) * b;

            chunkLeft[j] = y.left;
            chunkRight[j] = y.right;
        }
    }

    settleAfterBlock (silentInput, numSamples, settings, hifi, modulate);

    // 11. Output levels.
    publishLevels (buffer, outputLevelLeft, outputLevelRight);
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
    auto copy = parameters.copyState();
    copy.setProperty (Utilities::PresetManager::presetNameIdentifier, presetManager.getCurrentPresetName(), nullptr);
    // A response automation chose a moment ago may not be recorded yet: the parameter knows it.
    if (isUpdatePending())
        copy.setProperty (selected_ir, juce::roundToInt (responseParam->convertFrom0to1 (responseParam->getValue())), nullptr);
    KnownState::matchResponseParameter (copy, parameters);
    auto xml = copy.createXml();
    if (xml == nullptr)
        return;

    // Written as it will be read back, and checked as it will be: a state this plug-in saves
    // must never be one it refuses. The name is the only free text; a name the check refuses
    // (an unpaired surrogate written as malformed UTF-8) is left out rather than the state.
    KnownState::keepOnlyKnown (*xml, parameters);
    if (SafeXml::check (xml->toString (juce::XmlElement::TextFormat().singleLine())) != SafeXml::Verdict::accepted)
        xml->setAttribute (Utilities::PresetManager::presetNameIdentifier, juce::String());
    copyXmlToBinary (*xml, destData);
}

void AudioPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Checked before parsing: a crafted state nested deeply enough would overflow the parser's stack.
    auto xml = SafeXml::parseBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;
    auto tree = KnownState::incomingState (*xml, parameters);
    if (! tree.isValid())
        return;

    if (tree.hasProperty (Utilities::PresetManager::presetNameIdentifier))
        presetManager.setCurrentPresetName (tree[Utilities::PresetManager::presetNameIdentifier].toString());

    // Before the first block (a host opening a session, an offline render) the response goes
    // in at once, so the first sample already hears it; while playing, the change is seamless.
    if (tree.hasProperty (selected_ir) && ! playedSincePrepare.load())
        load_ir2 (impulseResponses[(size_t) (int) tree[selected_ir]]);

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
