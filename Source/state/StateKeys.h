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
} // namespace StateKeys
