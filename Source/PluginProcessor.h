#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "PresetManager.h"

#include <atomic>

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

    /** State-tree property holding the index of the selected impulse response. */
    inline static const juce::Identifier selected_ir { "SelectedIR" };

    /** The eleven parameters; its state tree ("op") is what hosts and presets store. */
    juce::AudioProcessorValueTreeState parameters;

    /** Cached raw values of the parameters read every block. */
    std::atomic<float>* decayParam = nullptr;
    std::atomic<float>* mixParam = nullptr;
    std::atomic<float>* lowpassParam = nullptr;
    std::atomic<float>* highpassParam = nullptr;

    /** Peak levels in dB (floor −100) published once per block for the meters. */
    std::atomic<float> inputLevelLeft { 0.0f };
    std::atomic<float> inputLevelRight { 0.0f };
    std::atomic<float> outputLevelLeft { 0.0f };
    std::atomic<float> outputLevelRight { 0.0f };

    /** Preset files and the current preset name, on the parameter state. */
    Utilities::PresetManager presetManager { parameters };

    /** Builds the parameter layout in host index order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** Latency reported to the host: 1.5 ms, truncated to whole samples. */
    static int latencySamplesFor (double sampleRate) noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessor)
};
