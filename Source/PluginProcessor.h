#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "DriveStage.h"
#include "PresetManager.h"
#include "ResponseEngines.h"
#include "ResponseSwitch.h"
#include "editor/FilmStrip.h"
#include "dsp/ButterworthLowpass.h"
#include "dsp/FilterSection.h"
#include "dsp/SmoothedDelay.h"
#include "dsp/StereoSample.h"
#include "dsp/StereoWidener.h"
#include "dsp/WholeSampleDelay.h"
#include "dsp/Tone.h"
#include "dsp/Vibrato.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

/** The Driftcoil processor: parameters, host boundary, signal chain and state. */
class AudioPluginAudioProcessor final : public juce::AudioProcessor,
                                        private juce::AudioProcessorValueTreeState::Listener,
                                        private juce::ValueTree::Listener,
                                        private juce::AsyncUpdater
{
public:
    AudioPluginAudioProcessor();
    ~AudioPluginAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    /** The plug-in's own "Bypass", so a host's bypass button drives its cross-fade. */
    juce::AudioProcessorParameter* getBypassParameter() const override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Decodes one impulse response, resamples it for the engines and installs it at once.
        Called on the message thread; processing is suspended while the engines change, so it is
        for a processor that is not playing (a new instance, a restore before the first block).
        The response already installed for the current rate is left playing untouched. */
    void load_ir2 (const RawData& ir);
    /** Chooses the bank's response `index` as a player does (the selector, a preset, automation):
        "SelectedIR" and the "Response" parameter follow at once, and the sound changes without
        a gap once the response is prepared off this thread. Message thread; returns at once. */
    void selectResponse (int index);
    /** The engines that play (for tests and benchmarks; the audio thread's while audio runs). */
    ResponseEngines& liveEngines() noexcept { return responses.live(); }
    const ResponseEngines& liveEngines() const noexcept { return responses.live(); }

    /** State-tree property holding the index of the selected impulse response. */
    inline static const juce::Identifier selected_ir { "SelectedIR" };
    /** The response a new instance plays ("HR-12") until a state, a preset or the user picks another. */
    static constexpr int defaultImpulseResponse = 23;

    /** Samples in one partition of the response. */
    static constexpr std::size_t partitionSize = ResponseEngines::partitionSize;
    /** Partitions held by the head engines (the response's first 2,048 samples). */
    static constexpr std::size_t headPartitions = ResponseEngines::headPartitions;
    /** Partitions held by the tail engines. */
    static constexpr std::size_t tailPartitions = ResponseEngines::tailPartitions;
    /** Longest response the engines hold, in samples at the engine rate. */
    static constexpr std::size_t maxResponseLength = ResponseEngines::maxResponseLength;
    /** Longest "Pre Delay", in milliseconds. */
    static constexpr float maxPreDelayMs = 80.0f;
    /** Samples between two rebuilds of four partitions. */
    static constexpr std::uint64_t decayStepLength = 128;
    /** Length of one full rebuild cycle of all partitions. */
    static constexpr std::uint64_t decayCycleLength = decayStepLength * (headPartitions + tailPartitions) / 4;

    /** The bank's responses by display name ("HR-12"), in bank order. */
    static juce::StringArray responseNames();
    /** Builds the parameter layout in host index order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** Latency reported to the host: 1.5 ms, truncated to whole samples. */
    static int latencySamplesFor (double sampleRate) noexcept;

    /** 2^floor(log2(rate / 40 kHz)): the octave of 40 kHz a host rate lies in. */
    static double rateFactorFor (double sampleRate) noexcept;

    /** Host samples per engine sample: at high rates the engines run at the host rate
        divided by this, so they cover the same seconds of response at the same cost per
        second (1 below 80 kHz, 2 up to 160 kHz, 4 up to 320 kHz, 8 above). */
    static int engineDecimationFor (double sampleRate) noexcept;
    /** Engine samples per host sample: below 40 kHz the engines run at twice the host rate,
        so their block latency and the response they hold stay alike in seconds. */
    static int engineUpsamplingFor (double sampleRate) noexcept;
    /** The rate the convolution engines, the tail alignment and the vibrato run at. */
    static double engineRateFor (double sampleRate) noexcept;
    /** Delay behind the tail engines, in engine samples, that makes the tail join the head
        2,048 samples in, 4 ms early (earlier by the vibrato's centre delay when it follows). */
    static float tailAlignmentFor (double engineRate, bool modulate) noexcept;
    /** How long the output rings after the input ends, as hosts are told: a response of this
        many seconds as the engines hold it at this host rate, behind the longest pre-delay and
        the tail's alignment. */
    static double tailLengthFor (double responseSeconds, double hostRate) noexcept;
    /** Samples the tail engines spread each block's work over at this engine rate. */
    static std::size_t tailLookaheadFor (double engineRate) noexcept;

    /** Spreads the tail engines' block work over the following samples (same output);
        false does it all in the call that completes a block. Read by prepareToPlay. */
    bool spreadTailWork = true;

    /** Skips the engines and the chain's per-sample work once a silent input has settled
        (same output); false runs them throughout. */
    bool skipWhenIdle = true;

    /** The parameters; its state tree ("op") is what hosts and presets store. */
    juce::AudioProcessorValueTreeState parameters;

    /** Cached raw values of the parameters read every block. */
    std::atomic<float>* decayParam = nullptr;
    std::atomic<float>* mixParam = nullptr;
    std::atomic<float>* lowpassParam = nullptr;
    std::atomic<float>* highpassParam = nullptr;
    std::atomic<float>* hifiParam = nullptr;
    std::atomic<float>* modulateParam = nullptr;
    std::atomic<float>* bypassParam = nullptr;
    std::atomic<float>* preDelayParam = nullptr;
    std::atomic<float>* driveParam = nullptr;
    std::atomic<float>* inputGainParam = nullptr;
    std::atomic<float>* outputGainParam = nullptr;
    /** The "Response" choice: the bank index as hosts see and automate it. */
    juce::RangedAudioParameter* responseParam = nullptr;

    /** Position within the decay rebuild cycle, 0 … decayCycleLength − 1. */
    std::uint64_t decayPosition = 0;
    /** Running value of the decay envelope; restarts at 1 with every cycle. */
    float decayEnvelope = 1.0f;
    /** The right tail answers this many engine samples sooner than the left and waits them
        out in `tailRightAlignment`, so the two finish their blocks in different host calls. */
    static constexpr std::size_t tailStagger = ResponseEngines::tailStagger;
    WholeSampleDelay<float> tailRightAlignment;

    /** "Lowpass" and "Highpass" on the wet signal (Butterworth sections). */
    TwoPoleSection<StereoSample, FilterType::lowPass> lowpassFilter;
    TwoPoleSection<StereoSample, FilterType::highPass> highpassFilter;

    /** Linear input and output gains and their glide targets. */
    float inputGainSmoothed = 1.0f, inputGainTarget = 1.0f;
    float outputGainSmoothed = 1.0f, outputGainTarget = 1.0f;

    /** Aligns the tail engines behind the head (engine rate). */
    SmoothedDelay tailDelay;
    /** Delays the dry signal by the reported latency (host rate). */
    WholeSampleDelay<StereoSample> dryDelay;
    /** The "Pre Delay" of the wet signal (host rate). */
    SmoothedDelay preDelay;
    /** Current pre-delay and its glide target, in samples. */
    float preDelaySmoothed = 0.0f, preDelayTarget = 0.0f;
    /** Wet amount, its glide target, and the curvature of the dry fade. */
    float mixSmoothed = 0.0f, mixTarget = 0.0f, mixCurve = 0.0f;
    /** The dry fade's gain and the wet amount it was worked out for: it changes only while
        the mix glides, so the exponential is not evaluated on every sample. */
    float dryGain = 0.0f, dryGainMix = std::numeric_limits<float>::quiet_NaN();

    /** Slow pitch wobble on the tail ("Modulate"), at the engine rate. */
    Vibrato vibrato;
    /** Soft clipper, harmonic shaper and level compensation ("Drive"). */
    DriveStage drive;
    /** "HiFi" width stage and equaliser. */
    StereoWidener widener;
    Tone tone;

    /** Peak levels in dB (floor −100) published once per block for the meters; dark until
        audio has been measured. */
    std::atomic<float> inputLevelLeft { -100.0f };
    std::atomic<float> inputLevelRight { -100.0f };
    std::atomic<float> outputLevelLeft { -100.0f };
    std::atomic<float> outputLevelRight { -100.0f };

    /** Wet amount of the bypass cross-fade and its target. */
    float bypassSmoothed = 0.0f, bypassTarget = 0.0f;

    Utilities::PresetManager presetManager { parameters };

    /** The embedded impulse responses in resource-table order. */
    std::vector<RawData> impulseResponses;
    /** The playing response's engines and the seamless change to another. */
    ResponseSwitch responses { impulseResponses };
    /** The response chosen last: playing, or prepared to play next (message thread). */
    std::optional<RawData> loadedImpulseResponse;

    /** The face's pictures, shared by every instance of the process. Nothing is decoded until a
        window draws them; held here so that a window opened again finds the frames it showed. */
    juce::SharedResourcePointer<pictures::Store> facePictures;

    /** Counts host samples within one engine sample: 0 marks the samples the engines run on. */
    std::uint64_t gateCounter = 0;
    /** rateFactorFor() the rate of the last load; 0 before the first load. */
    double rateFactor = 0.0;

    /** Band limits around the engines when they run at another rate than the host: decimation
        and reconstruction at 20 kHz (host rate) above 80 kHz, interpolation and decimation just
        below the host's Nyquist (engine rate) under 40 kHz. Butterworth, so the wet pass band
        stays flat. */
    ButterworthLowpass<StereoSample, 16> inputAntiAlias, outputAntiAlias;

    /** Host samples per engine sample, and engine samples per host sample, for the prepared rate. */
    int engineDecimation = 1, engineUpsampling = 1;
    /** False until the drive stage's DC blocker has been set at rest for silence. */
    bool driveSettled = false;

    /** The settings a block runs the chain with, as the idle path compares them. */
    using BlockSettings = std::array<float, 12>;
    /** What the idle path knows of the silence so far (audio thread): runs of exact zeros
        (+0.0) at the input and into each delay line that can hold something else, and
        whether the chain after the engines was at rest when the last block ended. */
    struct Rest
    {
        /** Host samples of zeros at the input (the dry delay's input). */
        std::uint64_t input = 0;
        /** Engine samples of zeros into the engines, counted again from any response change. */
        std::uint64_t engines = 0;
        /** Engine samples of zeros into the vibrato's line. */
        std::uint64_t vibrato = 0;
        /** Host samples of zeros into the widener's lines and into the pre-delay. */
        std::uint64_t widener = 0, preDelay = 0;
        /** True when the last block ended with every stage at rest under `settings`. */
        bool verified = false;
        BlockSettings settings {};
    };
    Rest rest;
    /** Blocks the idle path has produced since the instance was made (for tests and benchmarks). */
    std::uint64_t idleBlocks = 0;

    /** Follows the "Response" parameter, whoever moves it (any thread, real-time safe). */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

private:
    /** Brings "SelectedIR" up to a response chosen by automation (message thread). */
    void handleAsyncUpdate() override;
    /** Plays the response "SelectedIR" names, whoever set it (message thread). */
    void followRecordedResponse();
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeRedirected (juce::ValueTree&) override;
    /** Sets the "Response" parameter to `index`, telling the host, if it differs. */
    void showResponseToHost (int index);
    /** True while handleAsyncUpdate records the parameter's response: nothing is sent back. */
    bool recordingParameter = false;
    /** False from prepareToPlay until the first block: a restore meanwhile installs at once. */
    std::atomic<bool> playedSincePrepare { false };

    /** Rebuilds partitions 4 × step … 4 × step + 3 from the store with the decay factor. */
    void rebuildDecayStep (std::uint64_t step, float decayFactor) noexcept;
    /** Longest run of engine samples processEngines takes at once. */
    static constexpr int engineRunLength = 128;
    static_assert ((std::size_t) engineRunLength <= ResponseSwitch::maxRun, "one run of the engines is one run of the switch");
    /** Runs `count` (at most engineRunLength) engine samples in place: head plus aligned (and
        modulated) tail, −24 dB. */
    void processEngines (StereoSample* samples, int count, bool modulate) noexcept;
    /** True when a block of exact silence may skip the engines and the chain: the last block
        ended at rest, and nothing that would move a state has changed since. */
    bool restsThrough (const BlockSettings& settings) const noexcept;
    /** Produces a block of the settled output (zeros) and moves every schedule, phase and
        delay line on exactly as running the chain on the silent input would. */
    void skipSilentBlock (juce::AudioBuffer<float>& buffer, int engineSamples, bool modulate, bool hifi, float wetAlignment) noexcept;
    /** After a block through the chain: filter states too small to matter are set to zero once
        the input is silent, and the rest is checked for the next block. */
    void settleAfterBlock (bool silentInput, int numSamples, const BlockSettings& settings, bool hifi, bool modulate) noexcept;
    void publishLevels (const juce::AudioBuffer<float>&, std::atomic<float>& left, std::atomic<float>& right) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessor)
};
