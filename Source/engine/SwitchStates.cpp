#include "SwitchStates.h"

using Action = SwitchStates::Action;
using Status = SwitchStates::Status;

Action SwitchStates::on (Event event, int index) noexcept
{
    switch (event)
    {
        case Event::request:           return requested (index);
        case Event::loadStarted:       return claimSpare (index);
        case Event::loadFinished:      return finished (index);
        case Event::loadFailed:        return failed (index);
        case Event::blockBegins:       return blockBegins (true);
        case Event::blockBeginsSilent: return blockBegins (false);

        case Event::ringEnded:
            if (! ringsOut())
                return Action::none;
            sets[(std::size_t) spare()] = Status::idle;
            return Action::wakeLoader;

        case Event::installNow:
            dropSpare();
            wantedIndex = liveIndex = (std::int16_t) index;
            return Action::none;

        case Event::liveRewritten:
            liveIndex = (std::int16_t) index;
            return Action::none;

        case Event::release:
            dropSpare();
            // A change dropped half-way is made again.
            return wantedIndex != liveIndex ? Action::wakeLoader : Action::none;
    }
    return Action::none;
}

Action SwitchStates::requested (int index) noexcept
{
    if (index == wantedIndex)
        return Action::none;
    wantedIndex = (std::int16_t) index;
    // Back to what plays: a response readied for an earlier choice would only replace it.
    if (index == liveIndex && sets[(std::size_t) spare()] == Status::ready)
        dropSpare();
    // Even a choice already met: the loader passes every new one on.
    return Action::wakeLoader;
}

Action SwitchStates::claimSpare (int index) noexcept
{
    if (index != wantedIndex || index == settled())
        return Action::startOver;

    auto& status = sets[(std::size_t) spare()];
    switch (status)
    {
        case Status::idle:
        case Status::ready: // readied for a choice since replaced
            status = Status::loading;
            readyIndex = noIndex;
            return Action::write;
        case Status::ringing:
            status = Status::cutAsked;
            return Action::awaitSpare;
        case Status::cutAsked:
        case Status::fading:
        case Status::loading:
        case Status::live:
            break;
    }
    return Action::awaitSpare;
}

Action SwitchStates::finished (int index) noexcept
{
    auto& status = sets[(std::size_t) spare()];
    if (status != Status::loading)
        return Action::none;
    if (wantedIndex == liveIndex)
    {
        // What plays was chosen again while this was written.
        status = Status::idle;
        return Action::none;
    }
    status = Status::ready;
    readyIndex = (std::int16_t) index;
    return Action::none;
}

Action SwitchStates::failed (int index) noexcept
{
    auto& status = sets[(std::size_t) spare()];
    if (status == Status::loading)
        status = Status::idle;
    // Stay on what plays (or is ready): asking again would fail again.
    if (wantedIndex == index)
        wantedIndex = (std::int16_t) settled();
    return Action::none;
}

Action SwitchStates::blockBegins (bool liveHeard) noexcept
{
    const int old = liveSet();
    auto& spareStatus = sets[(std::size_t) (1 - old)];
    if (spareStatus == Status::cutAsked)
    {
        spareStatus = Status::fading;
        return Action::fadeRing;
    }
    if (spareStatus != Status::ready)
        return Action::none;

    // A live set that has heard nothing holds nothing to ring out.
    spareStatus = Status::live;
    sets[(std::size_t) old] = liveHeard ? Status::ringing : Status::idle;
    liveIndex = readyIndex;
    readyIndex = noIndex;
    return liveHeard ? Action::ringOld : Action::freeOld;
}

void SwitchStates::dropSpare() noexcept
{
    sets[(std::size_t) spare()] = Status::idle;
    readyIndex = noIndex;
}

//==============================================================================
bool SwitchStates::awaitsLoad() const noexcept
{
    // A ring the loader has not yet asked to fade would play its whole tail first, as long as
    // the loader takes to prepare the choice: a render waits until it asks.
    const auto status = sets[(std::size_t) spare()];
    return wantedIndex != settled() && (status == Status::idle || status == Status::loading || status == Status::ringing);
}

bool SwitchStates::operator== (const SwitchStates& other) const noexcept
{
    return sets == other.sets && wantedIndex == other.wantedIndex && liveIndex == other.liveIndex
           && readyIndex == other.readyIndex;
}
