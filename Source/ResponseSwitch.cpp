#include "ResponseSwitch.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

ResponseSwitch::ResponseSwitch (const std::vector<RawData>& responses)
    : juce::Thread ("Driftcoil response loader"), bank (responses)
{
    // The second set (25 MB) is made by the loader at the first change: most instances never change.
    sets[0] = std::make_unique<ResponseEngines>();
    status[0].store (Status::live);
    status[1].store (Status::idle);
    sem_init (&wakeUp, 0, 0);
}

ResponseSwitch::~ResponseSwitch()
{
    signalThreadShouldExit();
    wake();
    // The loader checks for exit between its steps; one response takes tens of milliseconds.
    stopThread (-1);
    sem_destroy (&wakeUp);
}

void ResponseSwitch::start (std::function<void()> requestSeen)
{
    onRequestSeen = std::move (requestSeen);
    startThread (juce::Thread::Priority::low);
}

//==============================================================================
void ResponseSwitch::request (int index) noexcept
{
    if (index < 0 || index >= (int) bank.size())
        return;
    if (wanted.exchange (index) != index)
    {
        requestPending.store (true);
        wake();
    }
}

int ResponseSwitch::settledIndex() const noexcept
{
    const int spare = 1 - liveSet.load();
    return status[(std::size_t) spare].load() == Status::ready ? readyIndex.load() : liveIndex.load();
}

void ResponseSwitch::run()
{
    while (! threadShouldExit())
    {
        if (sem_wait (&wakeUp) != 0 && errno == EINTR)
            continue;
        serveRequests();
    }
}

void ResponseSwitch::serveRequests()
{
    while (! threadShouldExit())
    {
        if (requestPending.exchange (false) && onRequestSeen)
            onRequestSeen();
        const int index = wanted.load();
        const double rate = loadingRate.load();
        if (index < 0 || index >= (int) bank.size() || rate <= 0.0 || index == settledIndex())
            return;

        const auto prepared = PreparedResponse::from (bank[(std::size_t) index], rate);
        if (! prepared)
        {
            // Only a damaged resource fails; stay on what plays.
            int expected = index;
            wanted.compare_exchange_strong (expected, settledIndex());
            return;
        }
        if (wanted.load() != index)
            continue; // superseded while it was decoded

        // The spare may still ring out an earlier response, or hold one made ready for a choice
        // that has since been replaced: free it.
        const auto spare = (std::size_t) (1 - liveSet.load());
        for (;;)
        {
            auto expected = Status::ready;
            if (status[spare].compare_exchange_strong (expected, Status::idle) || expected == Status::idle)
                break;
            cutRequested.store (true);
            // Woken when the ring ends; the timeout covers a host that has stopped calling us.
            timespec until {};
            clock_gettime (CLOCK_REALTIME, &until);
            until.tv_nsec += 20'000'000;
            if (until.tv_nsec >= 1'000'000'000)
            {
                until.tv_sec += 1;
                until.tv_nsec -= 1'000'000'000;
            }
            sem_timedwait (&wakeUp, &until);
            if (threadShouldExit() || wanted.load() != index || loadingRate.load() != rate)
                break;
        }
        if (threadShouldExit())
            return;

        {
            const std::lock_guard<std::mutex> lock (writing);
            auto expected = Status::idle;
            // prepare() may have run meanwhile: then the rate or the live set changed, and we start over.
            if (wanted.load() != index || loadingRate.load() != rate || spare != (std::size_t) (1 - liveSet.load())
                || ! status[spare].compare_exchange_strong (expected, Status::loading))
                continue;
            if (sets[spare] == nullptr)
            {
                sets[spare] = std::make_unique<ResponseEngines>();
                sets[spare]->setTailLookahead (tailLookahead);
            }
            // An instance deleted meanwhile should not wait for the rest of the transforms.
            if (! sets[spare]->install (*prepared, [this] { return threadShouldExit(); }))
            {
                status[spare].store (Status::idle);
                return;
            }
            sets[spare]->response = bank[(std::size_t) index];
            readyIndex.store (index);
            status[spare].store (Status::ready);
        }
    }
}

//==============================================================================
void ResponseSwitch::installNow (const PreparedResponse& prepared, const RawData& ir, int bankIndex)
{
    const std::lock_guard<std::mutex> lock (writing);
    const int spare = 1 - liveSet.load();
    status[(std::size_t) spare].store (Status::idle);
    ringingSet = -1;
    cutRequested.store (false);

    auto& set = live();
    set.install (prepared);
    set.response = ir;
    liveHeard = false;
    liveIndex.store (bankIndex);
    wanted.store (bankIndex);
    playingSeconds.store (prepared.seconds);
}

bool ResponseSwitch::prepare (double hostRate, double engineRate, std::size_t lookahead)
{
    const std::lock_guard<std::mutex> lock (writing);
    const int spare = 1 - liveSet.load();
    status[(std::size_t) spare].store (Status::idle);
    ringingSet = -1;
    cutRequested.store (false);
    fadeLength = juce::jmax (1, (int) (engineRate * 0.01));
    cutLength = juce::jmax (fadeLength, (int) (engineRate * 0.02));
    loadingRate.store (hostRate);

    tailLookahead = lookahead;
    for (auto& set : sets)
    {
        if (set == nullptr)
            continue;
        set->reset();
        set->setTailLookahead (lookahead);
    }
    liveHeard = false;

    // The live set must hold the newest choice, resampled for this rate.
    auto& set = live();
    const int index = wanted.load();
    std::optional<RawData> ir = set.response;
    if (index >= 0 && index < (int) bank.size())
        ir = bank[(std::size_t) index];
    if (! ir || (set.response == ir && set.hostRate == hostRate))
        return false;

    const auto prepared = PreparedResponse::from (*ir, hostRate);
    if (! prepared)
        return false;
    set.install (*prepared);
    set.response = ir;
    liveIndex.store (index);
    playingSeconds.store (prepared->seconds);
    return true;
}

void ResponseSwitch::release() noexcept
{
    const std::lock_guard<std::mutex> lock (writing);
    // A response made ready is dropped with the rest; the loader makes it again on request.
    status[(std::size_t) (1 - liveSet.load())].store (Status::idle);
    ringingSet = -1;
    cutRequested.store (false);
    for (auto& set : sets)
        if (set != nullptr)
            set->reset();
    liveHeard = false;
    wake();
}

//==============================================================================
void ResponseSwitch::endRing() noexcept
{
    status[(std::size_t) ringingSet].store (Status::idle);
    ringingSet = -1;
    wake();
}

void ResponseSwitch::beginBlock (bool realtime) noexcept
{
    const auto spare = (std::size_t) (1 - liveSet.load());

    if (! realtime)
    {
        // An offline render waits for the loader, so changes land where they were asked for;
        // never for ever, should the loader be stuck.
        for (int waited = 0; waited < 5000 && wanted.load() != settledIndex() && loadingRate.load() > 0.0; ++waited)
        {
            const auto state = status[spare].load();
            if (state != Status::idle && state != Status::loading)
                break;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    if (ringingSet >= 0 && cutRequested.exchange (false) && ringGainStep == 0.0f)
        ringGainStep = 1.0f / (float) cutLength;

    auto expected = Status::ready;
    if (! status[spare].compare_exchange_strong (expected, Status::live))
        return;

    const auto old = (std::size_t) liveSet.load();
    liveSet.store ((int) spare);
    // A cut asked for an earlier ring, which has ended since; a newer change asks again.
    cutRequested.store (false);
    liveIndex.store (readyIndex.load());
    playingSeconds.store (sets[spare]->seconds);

    if (liveHeard)
    {
        // The old response rings on what it has heard; the engines' own latency and the
        // tail's lookahead come on top of the response's length.
        status[old].store (Status::ringing);
        ringingSet = (int) old;
        ringRemaining = (std::int64_t) sets[old]->count + 4 * (std::int64_t) ResponseEngines::partitionSize * 4;
        ringGain = 1.0f;
        ringGainStep = 0.0f;
        fadePosition = 0;
    }
    else
    {
        status[old].store (Status::idle);
        wake();
    }
    liveHeard = false;
}

void ResponseSwitch::processAll (float* headL, float* headR, float* tailL, float* tailR, std::size_t count) noexcept
{
    if (! liveHeard)
        for (std::size_t i = 0; i < count; ++i)
            liveHeard = liveHeard || headL[i] != 0.0f || headR[i] != 0.0f;

    if (ringingSet < 0)
    {
        live().processAll (headL, headR, tailL, tailR, count);
        return;
    }

    // The input moves from the old set to the new one over fadeLength samples; the two gains
    // add up to one, so an unchanged response would sound exactly as before.
    alignas (16) std::array<float, maxRun> oldHeadL, oldHeadR, oldTailL, oldTailR;
    for (std::size_t i = 0; i < count; ++i)
    {
        const float toNew = fadePosition < fadeLength ? (float) (fadePosition + 1) / (float) fadeLength : 1.0f;
        if (fadePosition < fadeLength)
            ++fadePosition;
        oldHeadL[i] = oldTailL[i] = headL[i] * (1.0f - toNew);
        oldHeadR[i] = oldTailR[i] = headR[i] * (1.0f - toNew);
        headL[i] *= toNew;
        headR[i] *= toNew;
        tailL[i] *= toNew;
        tailR[i] *= toNew;
    }

    live().processAll (headL, headR, tailL, tailR, count);
    sets[(std::size_t) ringingSet]->processAll (oldHeadL.data(), oldHeadR.data(), oldTailL.data(), oldTailR.data(), count);

    for (std::size_t i = 0; i < count; ++i)
    {
        headL[i] += oldHeadL[i] * ringGain;
        headR[i] += oldHeadR[i] * ringGain;
        tailL[i] += oldTailL[i] * ringGain;
        tailR[i] += oldTailR[i] * ringGain;
        ringGain = juce::jmax (0.0f, ringGain - ringGainStep);
    }

    ringRemaining -= (std::int64_t) count;
    if (ringRemaining <= 0 || ringGain == 0.0f)
        endRing();
}
