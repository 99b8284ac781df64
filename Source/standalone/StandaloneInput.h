#pragma once

#include <juce_core/juce_core.h>

namespace Utilities
{
/** Whether the Standalone application leaves its audio input open when it starts for the first
    time. JUCE mutes a fresh Standalone's input so that a machine's own microphone cannot feed its
    speakers; that can only happen when input and output are one device. Under JACK the user
    routes every port, and an input device other than the output (an interface's inputs, the
    machine's speakers) was chosen to be heard, so those play at once. */
inline bool inputStaysOpenAtFirstStart (const juce::String& deviceType, const juce::String& inputDevice,
                                        const juce::String& outputDevice)
{
    if (deviceType == "JACK")
        return true;
    return inputDevice.isNotEmpty() && outputDevice.isNotEmpty() && inputDevice != outputDevice;
}
} // namespace Utilities
