#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "PresetManager.h"
#include "engine/ResponseEngines.h"
#include "engine/ResponseSwitch.h"
#include "chain/BlockSettings.h"
#include "chain/Chain.h"
#include "dsp/ButterworthLowpass.h"
#include "dsp/StereoSample.h"
#include "pictures/PictureStore.h"
#include "engine/Rates.h"
#include "state/StateKeys.h"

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
    /** The bank index last requested or installed (−1 for a response from outside the bank;
        the held file's index, past the bank, while it is chosen). */
    int requestedResponse() const noexcept { return responses.requested(); }

    /** What choosing a file came to: the one line that says why it was refused, or a note on
        how it plays (empty when it plays whole). */
    struct FileChoice
    {
        juce::String problem, notice;
    };
    /** Reads a player's impulse response from disk and plays it as a built-in plays: the change
        is seamless, and the file's audio goes into the state (so sessions and presets keep it).
        A refused file changes nothing. Message thread; decodes the file before it returns. */
    FileChoice loadResponseFile (const juce::File& file);
    /** loadResponseFile() for a file already read (ResponseFiles::load, which may run on any
        thread but the audio thread, so that the message thread never waits for a disk). */
    FileChoice playLoadedResponse (const ResponseFiles::Loaded& loaded);
    /** Plays the held file again (its entry in the list); false if none is held. Message thread. */
    bool playResponseFile();
    /** The player's response the state holds, if any. Message thread. */
    std::shared_ptr<const ResponseFile> responseFile() const { return heldFile; }
    /** True if the state's player's response plays rather than "SelectedIR". Message thread. */
    bool responseFilePlays() const;
    /** The name of the player's response the state holds, if it holds one. Message thread. */
    std::optional<juce::String> responseFileName() const;
    /** The engines that play (for tests and benchmarks; the audio thread's while audio runs). */
    ResponseEngines& liveEngines() noexcept { return responses.live(); }
    const ResponseEngines& liveEngines() const noexcept { return responses.live(); }

    /** State-tree property holding the index of the selected impulse response. */
    inline static const juce::Identifier selected_ir { StateKeys::selectedIrName };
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
    static constexpr float maxPreDelayMs = rates::maxPreDelayMs;
    /** Samples between two rebuilds of four partitions. */
    static constexpr std::uint64_t decayStepLength = 128;
    /** Length of one full rebuild cycle of all partitions. */
    static constexpr std::uint64_t decayCycleLength = decayStepLength * (headPartitions + tailPartitions) / 4;
    /** The right tail answers this many engine samples sooner than the left and waits them out
        in the tail alignment, so the two finish their blocks in different host calls. */
    static constexpr std::size_t tailStagger = ResponseEngines::tailStagger;

    /** The bank's responses by display name ("HR-12"), in bank order. */
    static juce::StringArray responseNames();
    /** Builds the parameter layout in host index order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // How the plug-in's rates follow the host's (engine/Rates.h says each).
    static int latencySamplesFor (double sampleRate) noexcept { return rates::latencySamplesFor (sampleRate); }
    static double rateFactorFor (double sampleRate) noexcept { return rates::rateFactorFor (sampleRate); }
    static int engineDecimationFor (double sampleRate) noexcept { return rates::engineDecimationFor (sampleRate); }
    static int engineUpsamplingFor (double sampleRate) noexcept { return rates::engineUpsamplingFor (sampleRate); }
    static double engineRateFor (double sampleRate) noexcept { return rates::engineRateFor (sampleRate); }
    static float tailAlignmentFor (double engineRate, bool modulate) noexcept { return rates::tailAlignmentFor (engineRate, modulate); }
    static double tailLengthFor (double responseSeconds, double hostRate) noexcept { return rates::tailLengthFor (responseSeconds, hostRate); }
    static std::size_t tailLookaheadFor (double engineRate) noexcept { return rates::tailLookaheadFor (engineRate); }

    /** Spreads the tail engines' block work over the following samples (same output);
        false does it all in the call that completes a block. Read by prepareToPlay. */
    bool spreadTailWork = true;

    /** Skips the engines and the chain's per-sample work once a silent input has settled
        (same output); false runs them throughout. */
    bool skipWhenIdle = true;

    /** The parameters; its state tree ("op") is what hosts and presets store. */
    juce::AudioProcessorValueTreeState parameters;
    /** The "Response" choice: the bank index as hosts see and automate it. */
    juce::RangedAudioParameter* responseParam = nullptr;

    /** Peak levels in dB (floor −100) published once per block for the meters; dark until
        audio has been measured. */
    std::atomic<float> inputLevelLeft { -100.0f };
    std::atomic<float> inputLevelRight { -100.0f };
    std::atomic<float> outputLevelLeft { -100.0f };
    std::atomic<float> outputLevelRight { -100.0f };

    Utilities::PresetManager presetManager { parameters };

    /** The embedded impulse responses in resource-table order. */
    std::vector<RawData> impulseResponses;
    /** The response chosen last: playing, or prepared to play next (message thread). */
    std::optional<RawData> loadedImpulseResponse;

    /** The face's pictures, shared by every instance of the process. Nothing is decoded until a
        window draws them; held here so that a window opened again finds the frames it showed. */
    juce::SharedResourcePointer<pictures::Store> facePictures;

    /** rateFactorFor() the rate of the last load; 0 before the first load. */
    double rateFactor() const noexcept { return loadRateFactor; }
    /** Position within the decay rebuild cycle, 0 … decayCycleLength − 1. */
    std::uint64_t decayPosition() const noexcept { return decay.position; }
    /** Blocks the idle path has produced since the instance was made (for tests and benchmarks). */
    std::uint64_t idleBlocks() const noexcept { return idle.blocks; }

    /** Follows the "Response" parameter, whoever moves it (any thread, real-time safe). */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

private:
    /** Brings "SelectedIR" up to a response chosen by automation (message thread). */
    void handleAsyncUpdate() override;
    /** Plays the response "SelectedIR" names, whoever set it (message thread). */
    void followRecordedResponse();
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeRedirected (juce::ValueTree&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    /** Holds the state's player's response for the loader, under a new index when its audio is new. */
    void holdResponseFile();
    /** The same for `file`, a "ResponseFile" child (none: nothing is held). */
    void holdResponseFile (const juce::ValueTree& file);
    /** Before the first block: installs the response a restored `tree` plays at once. */
    void installRestoredResponse (const juce::ValueTree& tree);
    /** Sets the "Response" parameter to `index`, telling the host, if it differs. */
    void showResponseToHost (int index);
    /** True while handleAsyncUpdate records the parameter's response: nothing is sent back. */
    bool recordingParameter = false;
    /** False from prepareToPlay until the first block: a restore meanwhile installs at once. */
    std::atomic<bool> playedSincePrepare { false };

    /** The parameters' raw values, read once a block. */
    struct RawParameters
    {
        std::atomic<float>*decay = nullptr, *mix = nullptr, *lowpass = nullptr, *highpass = nullptr, *hifi = nullptr,
        *modulate = nullptr, *bypass = nullptr, *preDelay = nullptr, *drive = nullptr, *inputGain = nullptr,
        *outputGain = nullptr;
    };
    RawParameters raw;

    /** The decay shaping's place in its rebuild cycle. */
    struct DecayShaping
    {
        /** Position within the rebuild cycle, 0 … decayCycleLength − 1. */
        std::uint64_t position = 0;
        /** Running value of the decay envelope; restarts at 1 with every cycle. */
        float envelope = 1.0f;
    };
    DecayShaping decay;

    /** What the idle path knows of the silence so far (audio thread). */
    struct IdleState
    {
        /** Host samples of exact silence (+0.0) at the input. */
        std::uint64_t input = 0;
        /** Engine samples of zeros into the engines, counted again from any response change. */
        chain::ZeroRun engines;
        /** True when the last block ended with every stage at rest under `settings`. */
        bool verified = false;
        BlockSettings settings {};
        /** Blocks produced by the idle path. */
        std::uint64_t blocks = 0;

        /** Every line and engine starts over: silence is counted again (the block count stays). */
        void startOver() noexcept
        {
            input = 0;
            engines.reset();
            verified = false;
            settings = {};
        }
    };
    IdleState idle;

    /** The player's response the loader may be asked for (its index is heldIndex). */
    HeldResponse held;
    std::shared_ptr<const ResponseFile> heldFile;
    int heldIndex = SwitchStates::noIndex;
    /** Counts the files held, for their indices. */
    int heldSerial = 0;
    /** The playing response's engines and the seamless change to another. */
    ResponseSwitch responses { impulseResponses, &held };
    /** Every stage after the engines (and the input gain before them). */
    chain::Chain chain;
    /** Band limits around the engines when they run at another rate than the host: decimation
        and reconstruction at 20 kHz (host rate) above 80 kHz, interpolation and decimation just
        below the host's Nyquist (engine rate) under 40 kHz. Butterworth, so the wet pass band
        stays flat. */
    ButterworthLowpass<StereoSample, 16> inputAntiAlias, outputAntiAlias;
    /** Counts host samples within one engine sample: 0 marks the samples the engines run on. */
    std::uint64_t gateCounter = 0;
    /** Host samples per engine sample, and engine samples per host sample, for the prepared rate. */
    int engineDecimation = 1, engineUpsampling = 1;
    /** rateFactorFor() the rate of the last load; 0 before the first load. */
    double loadRateFactor = 0.0;

    /** The block's settings, read from the parameters once. */
    BlockSettings readSettings (double hostRate) const noexcept;
    /** Makes a response ready since the last block live; a change starts the engines' silence over. */
    void beginResponseBlock() noexcept;
    /** Re-envelopes the response: one step of four partitions every 128 engine samples. */
    void advanceDecay (int engineSamples, float decayFactor) noexcept;
    /** Engine samples this block of host samples runs. */
    int engineSamplesIn (int numSamples) const noexcept;
    /** Every sample through the chain, a chunk at a time and one stage after another. */
    void runChain (juce::AudioBuffer<float>& buffer, bool clearedOnEntry) noexcept;
    /** The engines on a chunk of the gained input, at their own rate, giving the wet signal. */
    void runEngines (StereoSample* in, StereoSample* wet, int count) noexcept;
    /** Longest run of engine samples processEngines takes at once. */
    static constexpr int engineRunLength = 128;
    static_assert ((std::size_t) engineRunLength <= ResponseSwitch::maxRun, "one run of the engines is one run of the switch");
    /** Host samples the chain takes at a time, one stage after another. */
    static constexpr int chunkLength = 64;
    static_assert (2 * chunkLength <= engineRunLength, "an upsampled chunk is one run of the engines");
    /** Runs `count` (at most engineRunLength) engine samples in place: head plus aligned (and
        modulated) tail, −24 dB. */
    void processEngines (StereoSample* samples, int count) noexcept;
    /** True when a block of exact silence may skip the engines and the chain: the last block
        ended at rest, and nothing that would move a state has changed since. */
    bool restsThrough (const BlockSettings& settings) const noexcept;
    /** Produces a block of the settled output (zeros) and moves every schedule, phase and
        delay line on exactly as running the chain on the silent input would. */
    void skipSilentBlock (juce::AudioBuffer<float>& buffer, int engineSamples) noexcept;
    /** After a block through the chain: filter states too small to matter are set to zero once
        the input is silent, and the rest is checked for the next block. */
    void settleAfterBlock (bool silentInput, int numSamples, const BlockSettings& settings) noexcept;
    void publishLevels (const juce::AudioBuffer<float>&, std::atomic<float>& left, std::atomic<float>& right) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessor)
};
