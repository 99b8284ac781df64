/*
 * Turns the command line into one RenderOptions value, or throws UsageError at the first mistake
 * met. parse() starts from the defaults, walks the arguments once from left to right, and checks
 * the rules that span several options after the walk. takesValue() and takesPath() answer from
 * their own lists of names, so a new option has to be entered in parse(), in the lists it belongs
 * to, and in the help text.
 */
#include "RenderOptions.h"

#include "state/Numbers.h"
#include "state/SafeXml.h"

#include <cstring>

namespace
{
double parseNumber (const juce::String& text, const juce::String& option)
{
    // The whole text must be one number: reading only its head would take "512-1" as 512.
    if (const auto value = Numbers::read (text))
        return *value;
    throw UsageError ("'" + text.substring (0, 64) + (text.length() > 64 ? "..." : "") + "' is not a number (" + option + ")");
}
} // namespace

juce::File RenderOptions::defaultPlugin()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile (".vst3/Driftcoil.vst3");
}

bool RenderOptions::takesValue (const char* option)
{
    // Has to name the same options whose branches in parse() call value() or file(); --quiet is
    // absent because it consumes no second argument.
    for (const auto* named : { "--plugin", "--input", "--output", "--state", "--set", "--ir", "--ir-file", "--rate", "--block", "--tail" })
        if (std::strcmp (option, named) == 0)
            return true;
    return false;
}

bool RenderOptions::takesPath (const char* option)
{
    // These are the options parse() reads through file(). --ir stays out, as its value is a bank
    // index or a name.
    for (const auto* named : { "--plugin", "--input", "--output", "--state", "--ir-file" })
        if (std::strcmp (option, named) == 0)
            return true;
    return false;
}

juce::String RenderOptions::usage()
{
    // The figures here are plain text: 512 and 3 repeat defaults from the header, and 1 to 8192
    // repeats a check in parse(), so they have to change together.
    return "usage: driftcoil-render [options] [--input IN.wav] --output OUT.wav\n"
           "  --plugin PATH      VST3 bundle to host (default ~/.vst3/Driftcoil.vst3)\n"
           "  --input FILE       audio file to process (default: a built-in demo phrase)\n"
           "  --output FILE      WAV file to write (required)\n"
           "  --set \"ID=value\"   set a parameter in its own units, e.g. --set \"Mix=0.5\" (repeatable);\n"
           "                     a choice takes a name or a step number, e.g. --set \"Response=hr-12\"\n"
           "  --state FILE       restore a saved host state or a .preset file first\n"
           "  --ir INDEX|NAME    select an impulse response by bank index or name\n"
           "  --ir-file FILE     play your own impulse response (WAV, AIFF or FLAC)\n"
           "  --rate HZ          processing sample rate (default: the input's rate, 48000 for the demo)\n"
           "  --block N          host block size, 1 to 8192 (default 512)\n"
           "  --tail SECONDS     time rendered after the input ends (default 3)\n"
           "  --quiet            no progress output\n";
}

RenderOptions RenderOptions::parse (const juce::StringArray& args)
{
    RenderOptions options;
    options.plugin = defaultPlugin();
    bool haveOutput = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Advances i itself, so the loop's own step then moves past the value: for "--rate 48000"
        // at i = 0 it returns argument 1 and leaves i at 1. The next argument is taken as it
        // stands, even if it begins with dashes.
        auto value = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
                throw UsageError (arg + " needs a value");
            return args[++i];
        };
        auto file = [&]
        {
            auto path = value();
            // An empty path would resolve to the working directory itself. Relative paths are
            // resolved against that directory, absolute ones are kept.
            if (path.isEmpty())
                throw UsageError (arg + " needs a file path");
            return juce::File::getCurrentWorkingDirectory().getChildFile (path);
        };

        if (arg == "--plugin")       options.plugin = file();
        else if (arg == "--input")   options.input = file();
        else if (arg == "--output")  { options.output = file(); haveOutput = true; }
        else if (arg == "--state")   options.state = file();
        else if (arg == "--ir")      options.impulseResponse = value();
        else if (arg == "--ir-file") options.impulseResponseFile = file();
        else if (arg == "--quiet")   options.quiet = true;
        else if (arg == "--set")
        {
            auto pair = value();
            auto id = pair.upToFirstOccurrenceOf ("=", false, false).trim();
            // Without a "=" the whole text would come back as the id, hence the separate test.
            // Only the first "=" splits: "A=b=c" gives id "A" and value "b=c". An empty value is
            // accepted.
            if (! pair.contains ("=") || id.isEmpty())
                throw UsageError ("--set takes \"ID=value\", got '" + pair + "'");
            options.settings.push_back ({ id, pair.fromFirstOccurrenceOf ("=", false, false).trim() });
        }
        else if (arg == "--rate")
        {
            auto rate = parseNumber (value(), arg);
            if (rate < 8000.0 || rate > 384000.0)
                throw UsageError ("--rate must lie between 8000 and 384000 Hz");
            options.sampleRate = rate;
        }
        else if (arg == "--block")
        {
            auto block = parseNumber (value(), arg);
            // The range is tested before the cast below, so the conversion to int is exact; 512.5
            // is refused, not rounded.
            if (block < 1.0 || block > 8192.0 || block != std::floor (block))
                throw UsageError ("--block must be a whole number from 1 to 8192");
            options.blockSize = (int) block;
        }
        else if (arg == "--tail")
        {
            auto tail = parseNumber (value(), arg);
            if (tail < 0.0 || tail > 60.0)
                throw UsageError ("--tail must lie between 0 and 60 seconds");
            options.tailSeconds = tail;
        }
        else
            throw UsageError ("unknown option '" + arg + "' (see --help)");
    }

    // Tested after the loop, so the order in which the two options were given does not matter.
    if (options.impulseResponse && options.impulseResponseFile)
        throw UsageError ("--ir and --ir-file each choose the response: give one of them");
    if (! haveOutput)
        throw UsageError ("no output file given (--output OUT.wav)");
    return options;
}
