#pragma once

/** Who runs the plug-in's messages (timers, async updates) in an LV2 host.

    JUCE's LV2 wrapper runs them on a thread of its own while no window is open, and that
    thread looks for work every millisecond: a thousand wake-ups a second per process, even
    with the plug-in idle. While instances exist and no window is open, a thread of ours runs
    them instead, asleep until a message arrives. A window runs them on the host's UI thread,
    as JUCE's wrapper arranges; and around every call of JUCE's that ends an instance or makes
    or ends a window, JUCE's own thread is back where it left it.

    The descriptors call these around JUCE's entry points; each is safe from any host thread. */
namespace Lv2MessageLoop
{
/** After JUCE made an instance. */
void instanceMade();
/** Before JUCE ends an instance, and after. */
void instanceEnding();
void instanceEnded();
/** Before JUCE makes a window; after it ends one, or failed to make it. */
void windowOpening();
void windowClosed();

/** The name of the thread that runs the messages while no window is open. */
constexpr const char* threadName = "Driftcoil msg";
} // namespace Lv2MessageLoop
