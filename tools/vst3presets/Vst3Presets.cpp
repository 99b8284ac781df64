// Writes the factory presets as VST3 preset files, so VST3 hosts list them in their own preset
// menus (they read <name>.vstpreset from ~/.vst3/presets/<vendor>/<plug-in>/ and
// /usr/share/vst3/presets/<vendor>/<plug-in>/).
//
//   driftcoil-vst3presets <Driftcoil.vst3> <factory preset folder> <output folder>
//
// Each file is written by the built bundle itself, hosted as a host would: the plug-in's whole
// state (the preset's "op" tree with "SelectedIR" and the preset's name, as the LV2 presets carry
// it) goes into the component, and the host's preset writer saves what the component then
// reports, under the component's class ID.

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstcomponent.h>
#include <public.sdk/source/common/memorystream.h>

#include <iostream>

namespace
{
/** The preset file the hosted bundle writes once `processorState` is its component's state. */
juce::MemoryBlock presetFileFor (juce::AudioPluginInstance& instance, const juce::MemoryBlock& processorState)
{
    struct Writer final : juce::ExtensionsVisitor
    {
        const juce::MemoryBlock& state;
        juce::MemoryBlock file;

        explicit Writer (const juce::MemoryBlock& s) : state (s) {}

        void visitVST3Client (const VST3Client& client) override
        {
            auto* component = client.getIComponentPtr();
            if (component == nullptr)
                return;
            auto copy = state;
            Steinberg::IPtr<Steinberg::MemoryStream> stream (
                new Steinberg::MemoryStream (copy.getData(), (Steinberg::TSize) copy.getSize()), false);
            if (component->setState (stream) == Steinberg::kResultOk)
                file = client.getPreset();
        }
    } writer (processorState);

    instance.getExtensions (writer);
    return writer.file;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: driftcoil-vst3presets <Driftcoil.vst3> <factory preset folder> <output folder>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto bundle = cwd.getChildFile (argv[1]);
    const auto source = cwd.getChildFile (argv[2]);
    const auto output = cwd.getChildFile (argv[3]);

    auto files = source.findChildFiles (juce::File::findFiles, false, "*.preset");
    files.sort();
    if (files.isEmpty())
    {
        std::cerr << "no presets in " << source.getFullPathName() << "\n";
        return 1;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    if (types.size() != 1)
    {
        std::cerr << "cannot load " << bundle.getFullPathName() << "\n";
        return 1;
    }

    // Start from an empty folder so renamed or removed presets leave nothing behind.
    output.deleteRecursively();
    if (! output.createDirectory())
    {
        std::cerr << "cannot create " << output.getFullPathName() << "\n";
        return 1;
    }

    for (const auto& file : files)
    {
        auto preset = juce::XmlDocument::parse (file);
        if (preset == nullptr || preset->getTagName() != "op" || ! preset->hasAttribute ("SelectedIR"))
        {
            std::cerr << "not a Driftcoil preset: " << file.getFullPathName() << "\n";
            return 1;
        }
        const auto name = file.getFileNameWithoutExtension();
        preset->setAttribute ("presetName", name);
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*preset, state);

        // A fresh instance for each, so nothing of one preset reaches the next.
        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        if (instance == nullptr)
        {
            std::cerr << "cannot open the plug-in: " << error << "\n";
            return 1;
        }

        const auto presetFile = presetFileFor (*instance, state);
        const auto target = output.getChildFile (name + ".vstpreset");
        if (presetFile.isEmpty() || ! target.replaceWithData (presetFile.getData(), presetFile.getSize()))
        {
            std::cerr << "cannot write " << target.getFullPathName() << "\n";
            return 1;
        }
    }

    std::cout << "Wrote " << files.size() << " VST3 presets to " << output.getFullPathName() << "\n";
    return 0;
}
