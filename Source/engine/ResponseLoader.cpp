/*
 * Runs one low-priority thread that serves registered clients a step at a time. The lock guards
 * the list, the turn and the client being served, but is not held during a step. Wake-ups set a
 * client's flag and post the semaphore; a surplus post costs only one empty pass.
 */
#include "ResponseLoader.h"

#include <algorithm>

// Named within Linux's 15 characters, which a longer name would not get at all.
ResponseLoader::ResponseLoader() : juce::Thread ("Driftcoil load")
{
    startThread (juce::Thread::Priority::low);
}

ResponseLoader::~ResponseLoader()
{
    // The flag goes up before the post, so the woken loop sees it and leaves instead of sleeping
    // again. The post is needed because the loop sleeps on its own semaphore.
    signalThreadShouldExit();
    wakeUp.post();
    stopThread (-1);
}

void ResponseLoader::add (Client& client)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        clients.push_back (&client);
    }
    wakeUp.post();
}

void ResponseLoader::remove (Client& client)
{
    std::unique_lock<std::mutex> guard (lock);
    clients.erase (std::remove (clients.begin(), clients.end(), &client), clients.end());
    // Once this returns, the caller may destroy the client. Calling it from within that client's
    // own step would wait forever.
    stepEnded.wait (guard, [&] { return serving != &client; });
}

ResponseLoader::Client* ResponseLoader::nextClient (std::chrono::steady_clock::time_point now, std::chrono::nanoseconds& wait)
{
    // Round and round from the one after the last served: each client with work gets a step in turn.
    wait = std::chrono::nanoseconds::max();
    for (std::size_t i = 0; i < clients.size(); ++i)
    {
        auto* client = clients[(turn + i) % clients.size()];
        const bool due = client->waiting && now >= client->retryAt;
        // Cleared before the step runs, so a wake during the step earns another turn.
        if (client->pending.exchange (false) || due)
        {
            client->waiting = false;
            // With three clients and turn at 1, the order is 1, 2, 0; serving 2 sets turn to 0.
            turn = (turn + i + 1) % clients.size();
            return client;
        }
    }
    for (const auto* client : clients)
        if (client->waiting)
            wait = std::min (wait, std::chrono::duration_cast<std::chrono::nanoseconds> (client->retryAt - now));
    return nullptr;
}

void ResponseLoader::run()
{
    while (! threadShouldExit())
    {
        Client* client = nullptr;
        std::chrono::nanoseconds wait {};
        {
            const std::lock_guard<std::mutex> guard (lock);
            client = nextClient (std::chrono::steady_clock::now(), wait);
            serving = client;
        }
        if (client == nullptr)
        {
            // Asleep until a client has work, or one waiting on a ring is due.
            if (wait == std::chrono::nanoseconds::max())
                wakeUp.wait();
            else
                wakeUp.waitFor (std::max (wait, std::chrono::nanoseconds (0)));
            continue;
        }

        const auto next = client->serve();

        {
            const std::lock_guard<std::mutex> guard (lock);
            serving = nullptr;
            // A client removed during its step must not be scheduled again.
            if (std::find (clients.begin(), clients.end(), client) != clients.end())
            {
                // No post is needed, as the loop looks for work again before it sleeps.
                if (next == Next::again)
                    client->pending.store (true);
                else if (next == Next::retryLater)
                {
                    client->waiting = true;
                    client->retryAt = std::chrono::steady_clock::now() + ringPoll;
                }
            }
        }
        stepEnded.notify_all();
    }
}
