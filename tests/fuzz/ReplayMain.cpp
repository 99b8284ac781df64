// Runs a fuzz target once on every file of the given corpus folders: the seed corpus as a
// test in every build, without libFuzzer. A crash or an abort fails the test.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <iostream>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

int main (int argc, char** argv)
{
    int inputs = 0;
    for (int i = 1; i < argc; ++i)
    {
        const juce::File folder (juce::String::fromUTF8 (argv[i], (int) std::strlen (argv[i])));
        auto files = folder.findChildFiles (juce::File::findFiles, false);
        files.sort();
        for (const auto& file : files)
        {
            juce::MemoryBlock bytes;
            if (! file.loadFileAsData (bytes))
            {
                std::cerr << "cannot read " << file.getFullPathName() << "\n";
                return 1;
            }
            LLVMFuzzerTestOneInput (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize());
            ++inputs;
        }
    }
    std::cout << inputs << " passed, 0 failed\n";
    return inputs > 0 ? 0 : 1;
}
