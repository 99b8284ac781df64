#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/** Where the response switch stands: what each of its two engine sets is doing, which one
    plays, and the bank indices involved. A small value that only on() changes, so the threads
    around it move it in one atomic step and a test can walk it event by event. It holds no
    engines, buffers or threads: what an event asks of them comes back as an Action.

    One set is always live; the other, the spare, is idle, loading, ready or ringing out.
    Aligned as the one word it fills, so that compilers move it with single instructions
    rather than calls into an atomics library (which, for one, ThreadSanitizer cannot see). */
class alignas (8) SwitchStates
{
public:
    /** What one engine set is doing. */
    enum class Status : std::uint8_t
    {
        idle,     ///< free for the loader
        loading,  ///< being written by the loader
        ready,    ///< holds the next response; the audio thread will make it live
        live,     ///< plays
        ringing,  ///< plays out the previous response's tail on zero input
        cutAsked, ///< rings, and the loader waits for it: to be faded out at the next block
        fading    ///< rings, fading out to free the set
    };

    /** What happened, and on which thread. */
    enum class Event : std::uint8_t
    {
        request,           ///< `index` is the newest choice (any thread)
        loadStarted,       ///< the loader has decoded `index` and asks for the spare to write it into
        loadFinished,      ///< the loader has written `index` into the spare
        loadFailed,        ///< `index` did not decode, or writing it was abandoned
        blockBegins,       ///< a block begins and the live set has heard input (audio thread)
        blockBeginsSilent, ///< a block begins and the live set has heard only zeros (audio thread)
        ringEnded,         ///< the ringing set has played its tail out or faded away (audio thread)
        installNow,        ///< `index` was written straight into the live set and is the newest choice
        liveRewritten,     ///< the live set was written again with `index`, for a new rate
        release            ///< the engines were silenced: any ring and any readied response are dropped
    };

    /** What the caller must do after a transition. */
    enum class Action : std::uint8_t
    {
        none,       ///< nothing
        wakeLoader, ///< wake the loader: it has work, or the spare it waits for came free
        write,      ///< loader: the spare is now loading; write the response into it
        awaitSpare, ///< loader: the spare still rings and is asked to fade; wait, then ask again
        startOver,  ///< loader: the choice moved on or is already met; look again
        ringOld,    ///< audio: the ready set went live; ring the old one out
        freeOld,    ///< audio: the ready set went live; the old one held nothing and is free, wake the loader
        fadeRing    ///< audio: fade the ringing set out over the cut length
    };

    /** The index of no bank response: none requested yet, or one from outside the bank. */
    static constexpr int noIndex = -1;
    /** Largest bank index the states can name. */
    static constexpr int maxIndex = INT16_MAX;

    /** Applies `event`, with the bank index it names if any, and says what the caller must do. */
    Action on (Event event, int index = noIndex) noexcept;

    /** The newest choice. */
    int wanted() const noexcept { return wantedIndex; }
    /** The bank index the live set holds. */
    int playing() const noexcept { return liveIndex; }
    /** The bank index the sets will play once what is ready is live. */
    int settled() const noexcept { return sets[(std::size_t) spare()] == Status::ready ? readyIndex : liveIndex; }
    /** Index of the live set (0 or 1). */
    int liveSet() const noexcept { return sets[0] == Status::live ? 0 : 1; }
    /** Index of the other set. */
    int spare() const noexcept { return 1 - liveSet(); }
    /** What set `set` is doing. */
    Status status (int set) const noexcept { return sets[(std::size_t) set]; }
    /** True while the spare rings out the previous response (asked every run of the engines). */
    bool ringsOut() const noexcept
    {
        const auto status = sets[(std::size_t) spare()];
        return status == Status::ringing || status == Status::cutAsked || status == Status::fading;
    }
    /** True while the newest choice is neither live nor ready and the spare is free for it,
        being written, or ringing with no fade asked yet: an offline render waits for the
        loader then, so a change lands at the same block however long the loader takes. */
    bool awaitsLoad() const noexcept;

    bool operator== (const SwitchStates& other) const noexcept;
    bool operator!= (const SwitchStates& other) const noexcept { return ! operator== (other); }

private:
    /** A new choice; a readied response it makes pointless is dropped. */
    Action requested (int index) noexcept;
    /** Hands the spare to the loader for `index`, or asks its ring to make way. */
    Action claimSpare (int index) noexcept;
    /** The spare holds `index`: ready, unless what plays was chosen meanwhile. */
    Action finished (int index) noexcept;
    /** Frees a spare being written and falls back on what is settled. */
    Action failed (int index) noexcept;
    /** Starts a cut that was asked for, or makes the ready set live. */
    Action blockBegins (bool liveHeard) noexcept;
    /** Frees the spare, whatever it holds. */
    void dropSpare() noexcept;

    // Small enough for one lock-free atomic word: a status per set, then three indices.
    std::array<Status, 2> sets { Status::live, Status::idle };
    std::int16_t wantedIndex = noIndex, liveIndex = noIndex, readyIndex = noIndex;
};

static_assert (sizeof (SwitchStates) == 8, "one word, with no padding for a compare-exchange to trip on");
