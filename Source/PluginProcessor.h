#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "DriveStage.h"
#include "PresetManager.h"
#include "editor/FilmStrip.h"
#include "dsp/ButterworthLowpass.h"
#include "dsp/Convolution.h"
#include "dsp/FilterSection.h"
#include "dsp/SmoothedDelay.h"
#include "dsp/StereoSample.h"
#include "dsp/StereoWidener.h"
#include "dsp/TailConvolution.h"
#include "dsp/WholeSampleDelay.h"
#include "dsp/Tone.h"
#include "dsp/Vibrato.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

/** One embedded impulse response: a view of its WAV bytes in the resource table. */
struct RawData
{
    /** Looks the resource up by name; an unknown name gives no data and size 0. */
    explicit RawData (const char* resourceName);
    RawData (const char* bytes, int numBytes) noexcept : data (bytes), size (numBytes) {}

    /** Start of the WAV file's bytes; owned by the resource table, never freed. */
    const char* data = nullptr;
    /** The file's length in bytes. */
    int size = 0;
};

/** The Driftcoil processor: parameters, host boundary, signal chain and state. */
class AudioPluginAudioProcessor final : public juce::AudioProcessor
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

    /** Decodes one impulse response, resamples it for the engines and installs it.
        Called on the message thread; processing is suspended while the engines change.
        The response already installed for the current rate is left playing untouched. */
    void load_ir2 (const RawData& ir);

    /** State-tree property holding the index of the selected impulse response. */
    inline static const juce::Identifier selected_ir { "SelectedIR" };
    /** The response a new instance plays ("HR-12") until a state, a preset or the user picks another. */
    static constexpr int defaultImpulseResponse = 23;

    /** Samples in one partition of the response. */
    static constexpr std::size_t partitionSize = 512;
    /** Partitions held by the head engines (the response's first 2,048 samples). */
    static constexpr std::size_t headPartitions = 4;
    /** Partitions held by the tail engines. */
    static constexpr std::size_t tailPartitions = 424;
    /** Longest response the engines hold, in samples at the engine rate. */
    static constexpr std::size_t maxResponseLength = partitionSize * (headPartitions + tailPartitions);
    /** Longest "Pre Delay", in milliseconds. */
    static constexpr float maxPreDelayMs = 80.0f;
    /** Samples between two rebuilds of four partitions. */
    static constexpr std::uint64_t decayStepLength = 128;
    /** Length of one full rebuild cycle of all partitions. */
    static constexpr std::uint64_t decayCycleLength = decayStepLength * (headPartitions + tailPartitions) / 4;

    /** Builds the parameter layout in host index order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** Latency reported to the host: 1.5 ms, truncated to whole samples. */
    static int latencySamplesFor (double sampleRate) noexcept;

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

    /** The eleven parameters; its state tree ("op") is what hosts and presets store. */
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

    /** Position within the decay rebuild cycle, 0 … decayCycleLength − 1. */
    std::uint64_t decayPosition = 0;
    /** Running value of the decay envelope; restarts at 1 with every cycle. */
    float decayEnvelope = 1.0f;
    /** What one rebuild step last wrote into the engines: its factor and the envelope it
        started and ended at. A step that would write exactly the same again is skipped,
        so a steady "Decay" costs no rebuild work. */
    struct BuiltStep
    {
        float factor = 0.0f, envelopeIn = 0.0f, envelopeOut = 0.0f;
        bool valid = false;
    };
    std::array<BuiltStep, (headPartitions + tailPartitions) / 4> builtSteps {};

    /** The loaded response at the engine rate, unshaped: the source of every rebuild. */
    std::array<float, maxResponseLength> irLeft {};
    std::array<float, maxResponseLength> irRight {};

    /** Engines for partitions 0 … 3 of the response. */
    Convolution<float, partitionSize, headPartitions> headLeft, headRight;
    /** Each head's newest input spectrum, which the tail's first engine copies. */
    SharedInputSpectrum headInputLeft, headInputRight;
    /** Engines for partitions 4 … 427, aligned behind the head by `tailDelay`: 512-sample
        partitions first, then 2,048-sample ones, whose work is spread over the calls. */
    TailConvolution<float, partitionSize, tailPartitions, 4> tailLeft, tailRight;
    /** The right tail answers this many engine samples sooner than the left and waits them
        out in `tailRightAlignment`, so the two finish their blocks in different host calls. */
    static constexpr std::size_t tailStagger = 32;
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

    /** The face's pictures, shared by every instance of the process. Nothing is decoded until a
        window draws them; held here so that a window opened again finds the frames it showed. */
    juce::SharedResourcePointer<pictures::Store> facePictures;

    /** Counts host samples within one engine sample: 0 marks the samples the engines run on. */
    std::uint64_t gateCounter = 0;
    /** 2^floor(log2(rate / 40 kHz)) for the rate of the last load; 0 before the first load. */
    double rateFactor = 0.0;

    /** Band limits around the engines when they run at another rate than the host: decimation
        and reconstruction at 20 kHz (host rate) above 80 kHz, interpolation and decimation just
        below the host's Nyquist (engine rate) under 40 kHz. Butterworth, so the wet pass band
        stays flat. */
    ButterworthLowpass<StereoSample, 16> inputAntiAlias, outputAntiAlias;

    /** Host samples per engine sample, and engine samples per host sample, for the prepared rate. */
    int engineDecimation = 1, engineUpsampling = 1;
    /** The response the store was built from, kept to rebuild it for another host rate. */
    std::optional<RawData> loadedImpulseResponse;
    /** Host rate the store was resampled for; 0 while nothing is installed. */
    double storeSampleRate = 0.0;
    /** False until the drive stage's DC blocker has been set at rest for silence. */
    bool driveSettled = false;
    /** Multiplier on the decay exponent so that "Decay" fades alike in seconds at any engine rate. */
    float decayRateScale = 1.0f;

private:
    /** What getTailLengthSeconds reports for the installed response and rate (any thread reads it). */
    std::atomic<double> tailSeconds { 0.0 };

    /** A response decoded and resampled for the engines, ready to install. */
    struct PreparedResponse
    {
        /** Both channels at the engine rate, levelled; `count` samples of them are the response. */
        juce::AudioBuffer<float> samples;
        int count = 0;
        /** Host rate it was made for; 0 when no rate was known (then it is empty). */
        double hostRate = 0.0;
        /** Level and fade-exponent factor for engines upsampled above 48 kHz. */
        float rateScale = 1.0f;
        /** The response's own length in seconds, whatever the rate. */
        double seconds = 0.0;
    };

    /** Decodes `ir` and resamples it for `hostRate`; nothing if it does not decode.
        Allocates and touches no member, so it runs while audio plays. */
    static std::optional<PreparedResponse> prepareResponse (const RawData& ir, double hostRate);
    /** Writes a prepared response into the store and the engines; no processing may run meanwhile. */
    void installResponse (const PreparedResponse& prepared) noexcept;
    /** Rebuilds partitions 4 × step … 4 × step + 3 from the store with the decay factor. */
    void rebuildDecayStep (std::uint64_t step, float decayFactor) noexcept;
    /** Longest run of engine samples processEngines takes at once. */
    static constexpr int engineRunLength = 128;
    /** Runs `count` (at most engineRunLength) engine samples in place: head plus aligned (and
        modulated) tail, −24 dB. */
    void processEngines (StereoSample* samples, int count, bool modulate) noexcept;
    void resetEngines() noexcept;
    void publishLevels (const juce::AudioBuffer<float>&, std::atomic<float>& left, std::atomic<float>& right) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessor)
};
