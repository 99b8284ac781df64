#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

/** The names a state document holds besides the parameters' own. */
namespace StateKeys
{
/** The state-tree property holding the index of the selected impulse response, in bank order. */
inline constexpr const char* selectedIrName = "SelectedIR";
inline const juce::Identifier selectedIr { selectedIrName };
/** Id of the parameter that shows hosts the response "SelectedIR" names. */
inline const juce::String responseParameterId { "Response" };

/** The child element of the state that holds a player's own response, and its properties: the
    file's name and original path (shown only), whether it plays (else "SelectedIR" does), and
    its audio (ResponseFile::audio; JUCE writes it into XML as the attribute "base64:audio"). */
inline const juce::Identifier responseFile { "ResponseFile" };
inline const juce::Identifier fileName { "name" }, filePath { "path" }, filePlays { "plays" }, fileAudio { "audio" };
/** The attribute the audio takes in XML, and most characters it may have there. */
inline constexpr const char* fileAudioAttribute = "base64:audio";
} // namespace StateKeys
