#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <semaphore.h>
#include <vector>

/** A counting wake-up for the loading thread, which any thread (the audio thread included)
    posts without locking. */
class LoaderWakeUp final
{
public:
    LoaderWakeUp() noexcept { sem_init (&semaphore, 0, 0); }
    ~LoaderWakeUp() { sem_destroy (&semaphore); }

    /** Wakes the waiting thread, or lets its next wait return at once. */
    void post() noexcept { sem_post (&semaphore); }
    /** Waits for a post; false if a signal broke the wait off first. */
    bool wait() noexcept { return sem_wait (&semaphore) == 0 || errno != EINTR; }
    /** Waits for a post, or until `timeout` has passed. */
    void waitFor (std::chrono::nanoseconds timeout) noexcept
    {
        timespec until {};
        clock_gettime (CLOCK_REALTIME, &until);
        const auto end = std::chrono::seconds (until.tv_sec) + std::chrono::nanoseconds (until.tv_nsec) + timeout;
        until.tv_sec = (time_t) std::chrono::duration_cast<std::chrono::seconds> (end).count();
        until.tv_nsec = (long) (end - std::chrono::seconds (until.tv_sec)).count();
        sem_timedwait (&semaphore, &until);
    }

private:
    sem_t semaphore;

    JUCE_DECLARE_NON_COPYABLE (LoaderWakeUp)
};

/** The one thread of the process that prepares responses, for every instance: each response
    switch is a client, served in turn (one step each, round and round), so an instance loading
    a response never holds another's up for more than a step. It sleeps while no client has
    work, and wakes only for a client that has, or for one waiting on a ring to end.
    Made with the first client and ended with the last (held through juce::SharedResourcePointer). */
class ResponseLoader final : private juce::Thread
{
public:
    /** What a client's step left. */
    enum class Next
    {
        done,     ///< nothing more until it is woken
        again,    ///< more to do: serve it again in its turn
        retryLater ///< it waits for something that wakes it, or for ringPoll to pass
    };

    /** A loader's client: a response switch. */
    class Client
    {
    public:
        virtual ~Client() = default;
        /** Does one step of the client's work, on the loading thread. */
        virtual Next serve() = 0;

    private:
        friend class ResponseLoader;
        /** Set by wake(), cleared as the loader takes the client's turn. */
        std::atomic<bool> pending { false };
        /** When a client waiting on a ring is looked at again (loading thread, under the list's lock). */
        std::chrono::steady_clock::time_point retryAt {};
        bool waiting = false;
    };

    /** How often a client waiting on a ring is looked at again, should its host have stopped calling it. */
    static constexpr std::chrono::milliseconds ringPoll { 20 };

    ResponseLoader();
    ~ResponseLoader() override;

    /** Starts serving `client`. */
    void add (Client& client);
    /** Stops serving `client`, waiting only if its step is running now (which its abandon
        checks cut short). */
    void remove (Client& client);
    /** Gives `client` a turn soon; real-time safe. */
    void wake (Client& client) noexcept
    {
        client.pending.store (true);
        wakeUp.post();
    }
    /** True once the process's loader is ending: a step in progress should stop. */
    bool isEnding() const noexcept { return threadShouldExit(); }

private:
    void run() override;
    /** The next client whose turn it is, or nothing; the time to wait before looking again. */
    Client* nextClient (std::chrono::steady_clock::time_point now, std::chrono::nanoseconds& wait);

    std::mutex lock;
    std::condition_variable stepEnded;
    std::vector<Client*> clients;
    std::size_t turn = 0;
    /** The client whose step runs now (under `lock`). */
    Client* serving = nullptr;
    LoaderWakeUp wakeUp;

    JUCE_DECLARE_NON_COPYABLE (ResponseLoader)
};
