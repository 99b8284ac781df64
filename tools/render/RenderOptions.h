#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <stdexcept>
#include <vector>

/** A command-line mistake, reported to the user as one line. */
struct UsageError : std::runtime_error
{
    explicit UsageError (const juce::String& message) : std::runtime_error (message.toStdString()) {}
};

/** What one run of driftcoil-render does, as parsed from its arguments. */
struct RenderOptions
{
    /** One "--set ID=value" pair, the value in the parameter's own units. */
    struct ParameterSetting
    {
        juce::String id;
        juce::String value;
    };

    juce::File plugin;                       ///< the .vst3 bundle to host
    std::optional<juce::File> input;         ///< WAV to process; none renders the built-in demo
    juce::File output;                       ///< WAV to write
    std::vector<ParameterSetting> settings;  ///< parameter values applied before rendering
    std::optional<juce::File> state;         ///< host-state or preset file restored before rendering
    std::optional<juce::String> impulseResponse; ///< bank index or name to select
    std::optional<juce::File> impulseResponseFile; ///< a player's own response to play
    std::optional<double> sampleRate;        ///< processing rate; default: the input's rate
    int blockSize = 512;                     ///< host block size
    double tailSeconds = 3.0;                ///< extra time rendered after the input ends
    bool quiet = false;                      ///< no progress output

    /** The installed bundle that a plain run uses. */
    static juce::File defaultPlugin();

    /** Parses argv; throws UsageError with a one-line message on any mistake. */
    static RenderOptions parse (const juce::StringArray& args);

    /** True for an option that takes the next argument as its value, as parse() reads them. */
    static bool takesValue (const char* option);

    /** True for an option whose value is a file path. */
    static bool takesPath (const char* option);

    /** The help text. */
    static juce::String usage();
};
