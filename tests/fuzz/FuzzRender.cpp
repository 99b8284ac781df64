// libFuzzer target: the renderer's command line and its input files. The first byte picks
// which: an even one hands the rest, split at NUL bytes, to the argument parser; an odd one
// writes the rest to a file and reads it as the input to render. Either must end in a result
// or in the one-line error the renderer reports, never in a crash, a hang or a runaway
// allocation (libFuzzer's memory limit catches those).

#include "InputFile.h"
#include "RenderOptions.h"
#include "state/SafeXml.h"
#include "ScratchFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
constexpr char inputName[] = "input.wav";
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto* bytes = reinterpret_cast<const char*> (data + 1);
    const auto count = size - 1;

    if ((data[0] & 1) == 0)
    {
        // The renderer refuses an argument that is not well-formed UTF-8 before parsing.
        juce::StringArray args;
        for (std::size_t start = 0; start <= count;)
        {
            std::size_t end = start;
            while (end < count && bytes[end] != '\0')
                ++end;
            if (! SafeXml::isWellFormedUtf8 (bytes + start, end - start))
                return 0;
            args.add (juce::String::fromUTF8 (bytes + start, (int) (end - start)));
            start = end + 1;
        }
        try
        {
            RenderOptions::parse (args);
        }
        catch (const UsageError&)
        {
        }
        return 0;
    }

    const auto& input = scratchFile<inputName>();
    if (! input.replaceWithData (bytes, count))
        std::abort();
    try
    {
        double rate = 0.0;
        const auto audio = readInput (input, rate);
        if (! (rate >= lowestRate && rate <= highestRate) || audio.getNumChannels() != 2)
            std::abort();
    }
    catch (const RenderError&)
    {
    }
    return 0;
}
