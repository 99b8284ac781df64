// Writes the factory presets as an LV2 preset bundle, so LV2 hosts list them beside the plug-in.
//
//   driftcoil-lv2presets <plug-in URI> <factory preset folder> <bundle folder>
//
// Each preset carries the plug-in's whole state (the "op" tree with "SelectedIR" and the
// preset's name) in the property the LV2 wrapper restores with setStateInformation, so a
// preset selects its impulse response as well as setting the parameters.

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

namespace
{
juce::String turtleString (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

// A file-name and URI safe form of a preset name: "Twang Tank" -> "twang-tank".
juce::String slugOf (const juce::String& name)
{
    juce::String slug;
    for (auto c : name.toLowerCase())
        slug << (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128 ? juce::String::charToString (c) : "-");
    while (slug.contains ("--"))
        slug = slug.replace ("--", "-");
    return slug.trimCharactersAtStart ("-").trimCharactersAtEnd ("-");
}

// The state as the wrapper's store() writes it: the processor's binary XML, in JUCE's base-64 form.
juce::String stateStringOf (juce::XmlElement preset, const juce::String& name)
{
    preset.setAttribute ("presetName", name);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (preset, block);
    return block.toBase64Encoding();
}

const char* const prefixes = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: driftcoil-lv2presets <plug-in URI> <factory preset folder> <bundle folder>\n";
        return 2;
    }

    const juce::String uri (argv[1]);
    const juce::File source (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));

    auto files = source.findChildFiles (juce::File::findFiles, true, "*.preset");
    files.sort();
    if (files.isEmpty())
    {
        std::cerr << "no presets in " << source.getFullPathName() << "\n";
        return 1;
    }

    // Start from an empty bundle so renamed or removed presets leave nothing behind.
    bundle.deleteRecursively();
    if (! bundle.createDirectory())
    {
        std::cerr << "cannot create " << bundle.getFullPathName() << "\n";
        return 1;
    }

    juce::String manifest (prefixes);
    juce::StringArray slugs;
    for (const auto& file : files)
    {
        const auto preset = juce::XmlDocument::parse (file);
        if (preset == nullptr || preset->getTagName() != "op" || ! preset->hasAttribute ("SelectedIR"))
        {
            std::cerr << "not a Driftcoil preset: " << file.getFullPathName() << "\n";
            return 1;
        }

        const auto name = file.getFileNameWithoutExtension();
        const auto slug = slugOf (name);
        if (slug.isEmpty() || slugs.contains (slug))
        {
            std::cerr << "preset name clashes or is empty: " << file.getFullPathName() << "\n";
            return 1;
        }
        slugs.add (slug);

        const auto presetUri = "<" + uri + "/presets/" + slug + ">";
        const auto ttl = slug + ".ttl";

        manifest << presetUri << "\n"
                 << "\ta pset:Preset ;\n"
                 << "\tlv2:appliesTo <" << uri << "> ;\n"
                 << "\trdfs:seeAlso <" << ttl << "> .\n\n";

        juce::String body (prefixes);
        body << presetUri << "\n"
             << "\ta pset:Preset ;\n"
             << "\tlv2:appliesTo <" << uri << "> ;\n"
             << "\trdfs:label " << turtleString (name) << " ;\n"
             << "\tstate:state [\n"
             << "\t\t<" << uri << ":StateString> " << turtleString (stateStringOf (*preset, name)) << "\n"
             << "\t] .\n";

        if (! bundle.getChildFile (ttl).replaceWithText (body))
        {
            std::cerr << "cannot write " << ttl << "\n";
            return 1;
        }
    }

    if (! bundle.getChildFile ("manifest.ttl").replaceWithText (manifest))
    {
        std::cerr << "cannot write manifest.ttl\n";
        return 1;
    }

    std::cout << "Wrote " << files.size() << " LV2 presets to " << bundle.getFullPathName() << "\n";
    return 0;
}
