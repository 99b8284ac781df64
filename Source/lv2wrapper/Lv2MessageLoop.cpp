#include "Lv2MessageLoop.h"

// JUCE's plug-in message thread is declared with the X11 window system it starts.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include <memory>
#include <mutex>

namespace
{
/** Runs the messages, waiting in the event loop's poll until one arrives (or two seconds pass). */
class SleepingMessageThread final : public juce::Thread
{
public:
    SleepingMessageThread() : Thread (Lv2MessageLoop::threadName) {}

    /** Ends the loop: a message of nothing wakes its wait, and it sees it should exit. */
    ~SleepingMessageThread() override
    {
        signalThreadShouldExit();
        juce::MessageManager::callAsync ([] {});
        stopThread (-1);
    }

    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        while (! threadShouldExit())
            juce::dispatchNextMessageOnSystemQueue (false);
    }

    JUCE_DECLARE_NON_COPYABLE (SleepingMessageThread)
};

/** Instances, windows, and who runs the messages now. */
struct Loop
{
    Loop() = default;
    /** At unloading, after every instance has ended, there is no thread; a host that exits
        without ending its instances leaves ours running, and it is left to the exit. */
    ~Loop() { (void) sleeping.release(); }

    std::mutex lock;
    int instances = 0, windows = 0;
    /** Instances JUCE is ending: its own thread runs until it is done. */
    int ending = 0;
    std::unique_ptr<SleepingMessageThread> sleeping;

    JUCE_DECLARE_NON_COPYABLE (Loop)

    /** JUCE's thread back, running as JUCE started it. */
    void handBack()
    {
        if (sleeping == nullptr)
            return;
        sleeping.reset(); // joined as it is deleted
        juce::SharedResourcePointer<juce::MessageThread>()->start();
    }

    /** Ours instead of JUCE's, when instances exist and nothing of JUCE's is in progress. The
        instances hold JUCE's thread, so the pointer finds it rather than making one. */
    void settle()
    {
        if (sleeping != nullptr || instances == 0 || windows > 0 || ending > 0)
            return;
        juce::SharedResourcePointer<juce::MessageThread>()->stop();
        sleeping = std::make_unique<SleepingMessageThread>();
        sleeping->startThread (juce::Thread::Priority::high);
    }
};

/** The process's one loop. */
Loop& theLoop()
{
    static Loop loop;
    return loop;
}

/** Makes `change` to the loop, one host thread at a time. */
template <typename Change>
void changeLoop (Change&& change)
{
    auto& loop = theLoop();
    const std::lock_guard<std::mutex> guard (loop.lock);
    change (loop);
}
} // namespace

void Lv2MessageLoop::instanceMade()
{
    changeLoop ([] (Loop& l) { ++l.instances; l.settle(); });
}

void Lv2MessageLoop::instanceEnding()
{
    changeLoop ([] (Loop& l) { ++l.ending; l.handBack(); });
}

void Lv2MessageLoop::instanceEnded()
{
    changeLoop ([] (Loop& l) { --l.ending; l.instances = juce::jmax (0, l.instances - 1); l.settle(); });
}

void Lv2MessageLoop::windowOpening()
{
    changeLoop ([] (Loop& l) { ++l.windows; l.handBack(); });
}

void Lv2MessageLoop::windowClosed()
{
    changeLoop ([] (Loop& l) { l.windows = juce::jmax (0, l.windows - 1); l.settle(); });
}
