#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include "state/AudioFileGuard.h"

#include <stdexcept>

/** A failure the renderer reports as one line and a non-zero exit. */
struct RenderError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** The sample rates the plug-in is made for, as --rate allows. */
using AudioFileGuard::lowestRate, AudioFileGuard::highestRate;

/** A short number for messages: up to six significant digits, no trailing zeros. */
juce::String shortNumber (double value);

/** Reads an audio file to render, both channels (a mono file fills both), and its rate into
    fileRate. Only a regular file is opened, and its header must describe what the file holds
    at a rate the plug-in is made for; anything else throws RenderError before it allocates. */
juce::AudioBuffer<float> readInput (const juce::File& file, double& fileRate);
