#pragma once

// The switch's members, for the files that make one: ResponseSwitch.cpp for the product's
// engines, the tests for their stand-ins.

#include "ResponseSwitch.h"

#include <optional>
#include <thread>

template <typename Engines>
BasicResponseSwitch<Engines>::BasicResponseSwitch (const std::vector<RawData>& responses, const HeldResponse* heldResponse)
    : bank (responses), held (heldResponse)
{
    jassert (bank.size() + HeldResponse::slots <= (std::size_t) SwitchStates::maxIndex + 1);
    // The second set is made by the loader for a change: most instances never change.
    sets[0] = std::make_unique<Engines>();
}

template <typename Engines>
BasicResponseSwitch<Engines>::~BasicResponseSwitch()
{
    // A step of this switch's in progress notices between partitions and returns.
    closing.store (true);
    loader->remove (*this);
}

template <typename Engines>
void BasicResponseSwitch<Engines>::start (std::function<void()> requestSeen)
{
    onRequestSeen = std::move (requestSeen);
    loader->add (*this);
}

template <typename Engines>
typename BasicResponseSwitch<Engines>::Step BasicResponseSwitch<Engines>::apply (Event event, int index) noexcept
{
    auto before = states.load();
    for (;;)
    {
        auto after = before;
        const auto action = after.on (event, index);
        // Most blocks change nothing, and then write nothing.
        if (after == before || states.compare_exchange_weak (before, after))
            return { action, after };
    }
}

template <typename Engines>
std::optional<typename BasicResponseSwitch<Engines>::Source> BasicResponseSwitch<Engines>::sourceFor (int index) const
{
    if (index >= 0 && index < (int) bank.size())
        return Source { bank[(std::size_t) index], nullptr };
    if (! names (index))
        return std::nullopt;
    auto file = held->find (index);
    if (file == nullptr)
        return std::nullopt;
    return Source { RawData (static_cast<const char*> (file->audio.getData()), (int) file->audio.getSize()), std::move (file) };
}

template <typename Engines>
std::optional<PreparedResponse> BasicResponseSwitch<Engines>::prepared (const Source& source, double hostRate)
{
    return source.file != nullptr ? PreparedResponse::fromFile (source.file->audio, hostRate)
                                  : PreparedResponse::from (source.ir, hostRate);
}

//==============================================================================
template <typename Engines>
void BasicResponseSwitch<Engines>::request (int index) noexcept
{
    if (! names (index))
        return;
    if (apply (Event::request, index).action == Action::wakeLoader)
    {
        requestPending.store (true);
        wake();
    }
}

template <typename Engines>
ResponseLoader::Next BasicResponseSwitch<Engines>::serve()
{
    if (stopping())
        return ResponseLoader::Next::done;
    if (requestPending.exchange (false) && onRequestSeen)
        onRequestSeen();
    const auto now = states.load();
    const int index = now.wanted();
    const double rate = loadingRate.load();
    if (! names (index) || rate <= 0.0 || index == now.settled())
    {
        waiting.reset();
        releaseIdleSpare();
        return ResponseLoader::Next::done;
    }

    // A response prepared while the spare rang is kept for as long as it is still the one wanted.
    if (! (waiting && waiting->index == index && waiting->rate == rate))
    {
        waiting.reset();
        auto source = sourceFor (index);
        auto response = source ? prepared (*source, rate) : std::nullopt;
        if (! response)
        {
            // A damaged resource, or a held file since replaced by a newer one: stay on what plays.
            apply (Event::loadFailed, index);
            return ResponseLoader::Next::again;
        }
        waiting = Waiting { index, rate, std::move (*response), std::move (*source) };
    }

    const std::lock_guard<std::mutex> lock (writing);
    // prepare() may have run meanwhile: then the rate changed, and we start over.
    if (loadingRate.load() != rate)
        return ResponseLoader::Next::again;
    const auto step = apply (Event::loadStarted, index);
    if (step.action == Action::awaitSpare)
        return ResponseLoader::Next::retryLater; // the ring, asked to fade, wakes us as it ends
    if (step.action != Action::write)
        return ResponseLoader::Next::again;
    const auto ready = std::move (*waiting);
    waiting.reset();
    if (! install ((std::size_t) step.after.spare(), ready.response, index, ready.source))
        return ResponseLoader::Next::done;
    return ResponseLoader::Next::again;
}

template <typename Engines>
void BasicResponseSwitch<Engines>::releaseIdleSpare()
{
    const std::lock_guard<std::mutex> lock (writing);
    // Only this thread moves an idle set on, and the audio thread never touches one.
    const auto now = states.load();
    const auto spare = (std::size_t) now.spare();
    if (now.status ((int) spare) == SwitchStates::Status::idle && sets[spare] != nullptr)
    {
        sets[spare].reset();
        setFiles[spare].reset();
    }
}

template <typename Engines>
bool BasicResponseSwitch<Engines>::install (std::size_t spare, const PreparedResponse& prepared, int index, const Source& source)
{
    auto& set = sets[spare];
    if (set == nullptr)
    {
        set = std::make_unique<Engines>();
        set->setTailLookahead (tailLookahead);
    }
    // An instance deleted meanwhile should not wait for the rest of the transforms.
    if (! set->install (prepared, [this] { return stopping(); }))
    {
        apply (Event::loadFailed, index);
        return false;
    }
    set->response = source.ir;
    setFiles[spare] = source.file;
    apply (Event::loadFinished, index);
    return true;
}

//==============================================================================
template <typename Engines>
void BasicResponseSwitch<Engines>::installNow (const PreparedResponse& prepared, const RawData& ir, int bankIndex,
                                               std::shared_ptr<const ResponseFile> file)
{
    const std::lock_guard<std::mutex> lock (writing);
    auto& set = live();
    set.install (prepared);
    set.response = ir;
    setFiles[(std::size_t) states.load().liveSet()] = std::move (file);
    liveHeard = false;
    apply (Event::installNow, bankIndex);
    playingSeconds.store (prepared.seconds);
}

template <typename Engines>
bool BasicResponseSwitch<Engines>::prepare (double hostRate, double engineRate, std::size_t lookahead)
{
    const std::lock_guard<std::mutex> lock (writing);
    const auto released = apply (Event::release);
    fadeLength = juce::jmax (1, (int) (engineRate * fadeSeconds));
    cutLength = juce::jmax (fadeLength, (int) (engineRate * cutSeconds));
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

    const bool installed = installNewest (hostRate);
    // Only now: the loader finds the newest choice live and nothing left to do.
    if (released.action == Action::wakeLoader)
        wake();
    return installed;
}

template <typename Engines>
bool BasicResponseSwitch<Engines>::installNewest (double hostRate)
{
    // The live set must hold the newest choice, resampled for this rate.
    auto& set = live();
    const auto liveSet = (std::size_t) states.load().liveSet();
    const int index = states.load().wanted();
    auto source = sourceFor (index);
    if (! source && set.response)
        source = Source { *set.response, setFiles[liveSet] };
    if (! source || (set.response == source->ir && set.hostRate == hostRate))
        return false;

    const auto response = prepared (*source, hostRate);
    if (! response)
        return false;
    const auto& prepared = *response;
    set.install (prepared);
    set.response = source->ir;
    setFiles[liveSet] = source->file;
    apply (Event::liveRewritten, index);
    playingSeconds.store (prepared.seconds);
    return true;
}

template <typename Engines>
void BasicResponseSwitch<Engines>::release() noexcept
{
    const std::lock_guard<std::mutex> lock (writing);
    // A response made ready is dropped with the rest; the loader makes it again.
    const auto released = apply (Event::release);
    for (auto& set : sets)
        if (set != nullptr)
            set->reset();
    liveHeard = false;
    if (released.action == Action::wakeLoader)
        wake();
}

//==============================================================================
template <typename Engines>
void BasicResponseSwitch<Engines>::beginBlock (bool realtime) noexcept
{
    if (! realtime)
    {
        // An offline render waits for the loader, so changes land where they were asked for;
        // never for ever, should the loader be stuck.
        for (int waited = 0; waited < offlineWaitSteps && loadingRate.load() > 0.0 && states.load().awaitsLoad(); ++waited)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    const auto step = apply (liveHeard ? Event::blockBegins : Event::blockBeginsSilent);
    if (step.action == Action::fadeRing)
        ring.gainStep = 1.0f / (float) cutLength;
    else if (step.action == Action::ringOld || step.action == Action::freeOld)
        swapped (step.after, step.action == Action::ringOld);
}

template <typename Engines>
void BasicResponseSwitch<Engines>::swapped (const SwitchStates& after, bool ringOld) noexcept
{
    playingSeconds.store (sets[(std::size_t) after.liveSet()]->seconds);
    if (ringOld)
    {
        // The old response rings on what it has heard.
        ring = { (std::int64_t) sets[(std::size_t) after.spare()]->count + ringMargin, 1.0f, 0.0f, 0 };
    }
    else
    {
        wake();
    }
    liveHeard = false;
}

template <typename Engines>
void BasicResponseSwitch<Engines>::endRing() noexcept
{
    // Always: a loader waiting for the set takes it now, and an idle one gives it back.
    apply (Event::ringEnded);
    wake();
}

template <typename Engines>
void BasicResponseSwitch<Engines>::processAll (float* headL, float* headR, float* tailL, float* tailR, std::size_t count) noexcept
{
    if (! liveHeard)
        for (std::size_t i = 0; i < count; ++i)
            liveHeard = liveHeard || headL[i] != 0.0f || headR[i] != 0.0f;

    const auto now = states.load();
    if (now.ringsOut())
        processBoth (now, headL, headR, tailL, tailR, count);
    else
        sets[(std::size_t) now.liveSet()]->processAll (headL, headR, tailL, tailR, count);
}

template <typename Engines>
void BasicResponseSwitch<Engines>::processBoth (const SwitchStates& now, float* headL, float* headR, float* tailL,
                                                float* tailR, std::size_t count) noexcept
{
    // The input moves from the old set to the new one over fadeLength samples; the two gains
    // add up to one, so an unchanged response would sound exactly as before.
    alignas (16) std::array<float, maxRun> oldHeadL, oldHeadR, oldTailL, oldTailR;
    for (std::size_t i = 0; i < count; ++i)
    {
        const float toNew = ring.fadePosition < fadeLength ? (float) (ring.fadePosition + 1) / (float) fadeLength : 1.0f;
        if (ring.fadePosition < fadeLength)
            ++ring.fadePosition;
        oldHeadL[i] = oldTailL[i] = headL[i] * (1.0f - toNew);
        oldHeadR[i] = oldTailR[i] = headR[i] * (1.0f - toNew);
        headL[i] *= toNew;
        headR[i] *= toNew;
        tailL[i] *= toNew;
        tailR[i] *= toNew;
    }

    sets[(std::size_t) now.liveSet()]->processAll (headL, headR, tailL, tailR, count);
    sets[(std::size_t) now.spare()]->processAll (oldHeadL.data(), oldHeadR.data(), oldTailL.data(), oldTailR.data(), count);

    for (std::size_t i = 0; i < count; ++i)
    {
        headL[i] += oldHeadL[i] * ring.gain;
        headR[i] += oldHeadR[i] * ring.gain;
        tailL[i] += oldTailL[i] * ring.gain;
        tailR[i] += oldTailR[i] * ring.gain;
        ring.gain = juce::jmax (0.0f, ring.gain - ring.gainStep);
    }

    ring.remaining -= (std::int64_t) count;
    if (ring.remaining <= 0 || ring.gain == 0.0f)
        endRing();
}
