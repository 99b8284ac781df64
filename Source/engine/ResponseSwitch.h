#pragma once

#include "ResponseEngines.h"
#include "ResponseFile.h"
#include "ResponseLoader.h"
#include "SwitchStates.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore.h>
#include <vector>

/** Changes the playing response without a gap, a click or a stall.

    Two engine sets: the live one plays; the spare is idle, being loaded, ready, or ringing out
    the response that played before (SwitchStates keeps track). A change is decoded and installed
    into the idle spare on the process's loading thread (ResponseLoader); at the next block the audio thread makes
    it live, sends new input to it (over a short complementary fade of the input, so nothing
    steps) and lets the old set ring out on its tail, as a second reverb unit would after the
    send is moved. A further change while the old set still rings fades that tail out over a few
    tens of milliseconds to free the set. Requests only ever name the newest choice, so quick
    changes end on the last one with at most one response being prepared and one waiting.

    `Engines` is ResponseEngines in the product; tests put small stand-ins in its place.

    Threads: request() from any thread (real-time safe); beginBlock(), processAll() and live()
    on the audio thread; installNow(), prepare() and release() only while no audio runs. */
template <typename Engines>
class BasicResponseSwitch final : private ResponseLoader::Client
{
public:
    /** `bank` (the embedded responses) must outlive the switch and not change once start() runs;
        so must `held`, if given: the player's response, asked for by the indices past the bank. */
    explicit BasicResponseSwitch (const std::vector<RawData>& bank, const HeldResponse* held = nullptr);
    ~BasicResponseSwitch() override;

    /** Starts being served by the loading thread. `requestSeen`, if given, is called on that
        thread after each request() it wakes for, so work that may not happen on the requesting
        thread (posting a message, say) can follow a request made on the audio thread. */
    void start (std::function<void()> requestSeen = {});

    //==============================================================================
    /** Asks for the bank's response `index`, or the held one under its index; real-time safe,
        returns at once. Any other index is ignored; the one already live or on its way changes nothing. */
    void request (int index) noexcept;
    /** The bank index last requested or installed (−1 for a response from outside the bank). */
    int requested() const noexcept { return states.load().wanted(); }
    /** Seconds of the live response, for the tail hosts are told about (any thread). */
    double liveSeconds() const noexcept { return playingSeconds.load(); }

    //==============================================================================
    /** Installs a prepared response into the live set at once, dropping any change in progress.
        `bankIndex` is its place in the bank (or the held index of `file`, whose audio `ir`
        views), or −1. No audio may run meanwhile. */
    void installNow (const PreparedResponse& prepared, const RawData& ir, int bankIndex,
                     std::shared_ptr<const ResponseFile> file = nullptr);
    /** Readies both sets for a host rate: silences them, sets the tails' lookahead and the fade
        lengths, and installs the newest choice for the rate if the live set does not hold it.
        No audio may run meanwhile. False if there was nothing to install or it did not decode. */
    bool prepare (double hostRate, double engineRate, std::size_t lookahead);
    /** Silences both sets and ends any change in progress. No audio may run meanwhile. */
    void release() noexcept;

    //==============================================================================
    /** At the start of a block: makes a ready response live and starts or ends the old one's
        ring. Not `realtime` (an offline render), it first waits for a response being prepared,
        so a render hears every change at the same sample whatever the machine's speed. */
    void beginBlock (bool realtime) noexcept;
    /** The set that plays (audio thread, or while no audio runs). */
    Engines& live() noexcept { return *sets[(std::size_t) states.load().liveSet()]; }
    /** The set that plays, to read. */
    const Engines& live() const noexcept { return *sets[(std::size_t) states.load().liveSet()]; }
    /** Runs `count` (at most maxRun) engine samples in place, as ResponseEngines::processAll,
        through the live set and any set still ringing. */
    void processAll (float* headL, float* headR, float* tailL, float* tailR, std::size_t count) noexcept;
    /** Advances the live set over `count` engine samples of silence (ResponseEngines::skipSilence);
        only while no change is in progress. */
    void skipSilence (std::size_t count) noexcept { live().skipSilence (count); }
    /** True while an old response rings or the input fades between two sets. */
    bool isChanging() const noexcept { return states.load().ringsOut(); }

    /** Longest run processAll() takes. */
    static constexpr std::size_t maxRun = 128;
    /** The input's fade from the old set to the new one, and the fade of a ring cut short, in seconds. */
    static constexpr double fadeSeconds = 0.01, cutSeconds = 0.02;
    /** Engine samples a ring plays beyond the response: the engines' own latency and the
        tail's lookahead come on top of its length. */
    static constexpr std::int64_t ringMargin = 16 * (std::int64_t) Engines::partitionSize;
    /** Longest an offline render waits for the loader, in steps of a millisecond, should it be stuck. */
    static constexpr int offlineWaitSteps = 5000;

private:
    using Event = SwitchStates::Event;
    using Action = SwitchStates::Action;

    /** What a transition asked for, and the states it left. */
    struct Step
    {
        Action action;
        SwitchStates after;
    };

    /** The ringing set's progress (audio thread only). */
    struct Ring
    {
        /** Engine samples it still plays. */
        std::int64_t remaining = 0;
        /** Its gain, and the gain's step per sample while it is cut. */
        float gain = 1.0f, gainStep = 0.0f;
        /** Engine samples into the input's fade from the old set to the new one. */
        int fadePosition = 0;
    };

    /** Applies `event` to the shared states in one atomic step. */
    Step apply (Event event, int index = SwitchStates::noIndex) noexcept;
    /** True if `index` names a response of the bank, or one the player may hold. */
    bool names (int index) const noexcept
    {
        return index >= 0 && (index < (int) bank.size() || (held != nullptr && index < (int) bank.size() + HeldResponse::slots));
    }

    /** Where a response comes from: the bank's bytes, or a held file (kept alive while a set plays it). */
    struct Source
    {
        RawData ir;
        std::shared_ptr<const ResponseFile> file;
    };
    /** The response `index` names, if the bank or the held response has it (not on the audio thread). */
    std::optional<Source> sourceFor (int index) const;
    /** The source decoded and resampled for `hostRate`. */
    static std::optional<PreparedResponse> prepared (const Source& source, double hostRate);

    /** One step on the loading thread: prepares the newest request and writes it into the
        spare, or asks the spare's ring to make way; gives back a spare that is no longer needed. */
    ResponseLoader::Next serve() override;
    /** Writes into the spare the loader has just claimed; false if the write was abandoned. */
    bool install (std::size_t spare, const PreparedResponse& prepared, int index, const Source& source);
    /** Frees the spare set while nothing needs it (loading thread): it is made again at the next change. */
    void releaseIdleSpare();
    /** True once the switch is going away or the loader is ending: a step in progress stops. */
    bool stopping() const noexcept { return closing.load() || loader->isEnding(); }
    /** prepare()'s last step: writes the newest choice, resampled for `hostRate`, into the live
        set unless it holds it already; false if there was nothing to write or it did not decode. */
    bool installNewest (double hostRate);
    /** Wakes the loading thread for this switch (real-time safe). */
    void wake() noexcept { loader->wake (*this); }

    /** The audio thread's side of a set going live: the old one rings out, or is freed. */
    void swapped (const SwitchStates& after, bool ringOld) noexcept;
    /** Frees the ringing set and wakes the loading thread. */
    void endRing() noexcept;
    /** processAll() while the old set rings: the input fades over to the live set. */
    void processBoth (const SwitchStates& now, float* headL, float* headR, float* tailL, float* tailR,
                      std::size_t count) noexcept;

    /** The responses a request may name. */
    const std::vector<RawData>& bank;
    /** The player's response, if the owner offers one. */
    const HeldResponse* held = nullptr;
    /** The engine sets; the second is made by the loader for a change and freed once the change has rung out. */
    std::array<std::unique_ptr<Engines>, 2> sets;
    /** The held file each set was written from, kept while the set holds it (under `writing`). */
    std::array<std::shared_ptr<const ResponseFile>, 2> setFiles;
    /** Both sets' states and the indices involved. Every thread reads and moves them. */
    std::atomic<SwitchStates> states { SwitchStates {} };
    static_assert (std::atomic<SwitchStates>::is_always_lock_free, "the audio thread moves the states");
    /** Host rate responses are prepared for; 0 until the first prepare (written under `writing`). */
    std::atomic<double> loadingRate { 0.0 };
    /** Seconds of the live response, written where the live set changes. */
    std::atomic<double> playingSeconds { 0.0 };
    /** Set by request(), cleared by the loading thread as it passes the request on. */
    std::atomic<bool> requestPending { false };
    /** Called on the loading thread for each request it wakes for (start()'s `requestSeen`). */
    std::function<void()> onRequestSeen;
    /** Held while a set is made or written off the audio thread, so the loader and prepare() never meet. */
    std::mutex writing;
    /** The tails' lookahead for the prepared rate, for a set made later (under `writing`). */
    std::size_t tailLookahead = 0;
    /** The process's loading thread. */
    juce::SharedResourcePointer<ResponseLoader> loader;
    /** Set as the switch goes away. */
    std::atomic<bool> closing { false };
    /** A response prepared while the spare still rang out, kept for the next step (loading thread). */
    struct Waiting
    {
        int index;
        double rate;
        PreparedResponse response;
        Source source;
    };
    std::optional<Waiting> waiting;

    // Audio thread only.
    /** The old set's ring, while the states say it rings. */
    Ring ring;
    /** Lengths of the input fade and of a cut ring, in engine samples (48 kHz ones until prepared). */
    int fadeLength = (int) (fadeSeconds * 48000.0), cutLength = (int) (cutSeconds * 48000.0);
    /** False until the live set has been fed a non-zero sample: until then it holds nothing
        and can be replaced outright. */
    bool liveHeard = false;

    JUCE_DECLARE_NON_COPYABLE (BasicResponseSwitch)
};

/** The switch the processor plays through. */
using ResponseSwitch = BasicResponseSwitch<ResponseEngines>;
extern template class BasicResponseSwitch<ResponseEngines>;
