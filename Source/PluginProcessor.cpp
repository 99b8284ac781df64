#include "PluginProcessor.h"
#include "PluginEditor.h"

namespace
{
using Range = juce::NormalisableRange<float>;

/** Skew that puts 1000 Hz at mid-travel of a 20 Hz – 20 kHz control. */
constexpr float frequencySkew = 0.229904994f;

juce::String withDecimals (float value, const char* unit) { return juce::String (value, 2) + unit; }
juce::String wholeNumber (double value, const char* unit) { return juce::String ((int) value) + unit; }

std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, Range range, float defaultValue,
                                                      std::function<juce::String (float)> toText)
{
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, id, range, defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (
            [toText = std::move (toText)] (float value, int) { return toText (value); }));
}

std::unique_ptr<juce::AudioParameterBool> makeSwitch (const char* id, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, id, defaultValue);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout AudioPluginAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto decibels = [] (float v) { return withDecimals (v, "dB"); };

    layout.add (makeSwitch ("Bypass", false));
    layout.add (makeFloat ("Input Gain", Range (-18.0f, 18.0f, 0.0f, 1.0f), 0.0f, decibels));
    layout.add (makeFloat ("Output Gain", Range (-18.0f, 18.0f, 0.0f, 1.0f), 0.0f, decibels));
    layout.add (makeFloat ("Decay", Range (0.0f, 1.0f, 0.0f, 1.0f), 1.0f,
                           [] (float v) { return wholeNumber ((1.0f - v) * 100.0f, "%"); }));
    layout.add (makeFloat ("Mix", Range (0.0f, 1.0f, 0.0f, 1.0f), 0.33f,
                           [] (float v) { return wholeNumber (v * 100.0f, "%"); }));
    layout.add (makeFloat ("Pre Delay", Range (0.0f, 80.0f, 0.0f, 0.2f), 0.0f,
                           [] (float v) { return withDecimals (v, "ms"); }));
    layout.add (makeFloat ("Lowpass", Range (20.0f, 20000.0f, 0.0f, frequencySkew), 20000.0f,
                           [] (float v) { return v == 20000.0f ? juce::String ("Off") : wholeNumber (v, "Hz"); }));
    layout.add (makeFloat ("Highpass", Range (20.0f, 20000.0f, 0.0f, frequencySkew), 20.0f,
                           [] (float v) { return v == 20.0f ? juce::String ("Off") : wholeNumber (v, "Hz"); }));
    layout.add (makeSwitch ("Modulate", true));
    layout.add (makeSwitch ("HiFi", false));
    layout.add (makeFloat ("Drive", Range (1.0f, 50.0f, 0.0f, 1.0f), 1.0f,
                           [] (float v) { return wholeNumber ((v - 1.0f) * 2.0408163265306123, "%"); }));
    return layout;
}

int AudioPluginAudioProcessor::latencySamplesFor (double sampleRate) noexcept
{
    return (int) (0.001 * sampleRate * 1.5);
}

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
}

AudioPluginAudioProcessor::~AudioPluginAudioProcessor() = default;

const juce::String AudioPluginAudioProcessor::getName() const { return "Driftcoil"; }

void AudioPluginAudioProcessor::prepareToPlay (double sampleRate, int)
{
    setLatencySamples (latencySamplesFor (sampleRate));
}

void AudioPluginAudioProcessor::releaseResources() {}

void AudioPluginAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    // Audio passes through unchanged until the signal chain is in place.
}

double AudioPluginAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool AudioPluginAudioProcessor::acceptsMidi() const { return false; }
bool AudioPluginAudioProcessor::producesMidi() const { return false; }
bool AudioPluginAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* AudioPluginAudioProcessor::createEditor()
{
    return new AudioPluginAudioProcessorEditor (*this);
}

bool AudioPluginAudioProcessor::hasEditor() const { return true; }

int AudioPluginAudioProcessor::getNumPrograms() { return 1; }
int AudioPluginAudioProcessor::getCurrentProgram() { return 0; }
void AudioPluginAudioProcessor::setCurrentProgram (int) {}

// VST3 hosts list the single program by name, and validators reject a nameless one.
const juce::String AudioPluginAudioProcessor::getProgramName (int) { return "Default"; }
void AudioPluginAudioProcessor::changeProgramName (int, const juce::String&) {}

void AudioPluginAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void AudioPluginAudioProcessor::setStateInformation (const void*, int) {}

bool AudioPluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new AudioPluginAudioProcessor();
}
