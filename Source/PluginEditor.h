#pragma once

#include "PluginProcessor.h"

/** The plug-in window. Shows the host-independent parameter view for now. */
class AudioPluginAudioProcessorEditor final : public juce::GenericAudioProcessorEditor
{
public:
    explicit AudioPluginAudioProcessorEditor (AudioPluginAudioProcessor&);
};
