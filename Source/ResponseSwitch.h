#pragma once

#include "engine/ResponseEngines.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore.h>
#include <vector>

/** Changes the playing response without a gap, a click or a stall.

    Two engine sets: the live one plays; the spare is idle, being loaded, ready, or ringing out
    the response that played before. A change is decoded and installed into the idle spare on a
    loading thread of its own; at the next block the audio thread makes it live, sends new input
    to it (over a short complementary fade of the input, so nothing steps) and lets the old set
    ring out on its tail, as a second reverb unit would after the send is moved. A further change
    while the old set still rings fades that tail out over a few tens of milliseconds to free the
    set. Requests only ever name the newest choice, so quick changes end on the last one with at
    most one response being prepared and one waiting.

    Threads: request() from any thread (real-time safe); beginBlock(), processAll() and live()
    on the audio thread; installNow(), prepare() and release() only while no audio runs. */
class ResponseSwitch final : private juce::Thread
{
public:
    /** `bank` (the embedded responses) must outlive the switch and not change once start() runs. */
    explicit ResponseSwitch (const std::vector<RawData>& bank);
    ~ResponseSwitch() override;

    /** Starts the loading thread. `requestSeen`, if given, is called on that thread after each
        request() it wakes for, so work that may not happen on the requesting thread (posting a
        message, say) can follow a request made on the audio thread. */
    void start (std::function<void()> requestSeen = {});

    //==============================================================================
    /** Asks for the bank's response `index`; real-time safe, returns at once. An index outside the
        bank is ignored; the one already live or on its way changes nothing. */
    void request (int index) noexcept;
    /** The bank index last requested or installed (−1 for a response from outside the bank). */
    int requested() const noexcept { return wanted.load(); }
    /** Seconds of the live response, for the tail hosts are told about (any thread). */
    double liveSeconds() const noexcept { return playingSeconds.load(); }

    //==============================================================================
    /** Installs a prepared response into the live set at once, dropping any change in progress.
        `bankIndex` is its place in the bank, or −1. No audio may run meanwhile. */
    void installNow (const PreparedResponse& prepared, const RawData& ir, int bankIndex);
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
    ResponseEngines& live() noexcept { return *sets[(std::size_t) liveSet]; }
    const ResponseEngines& live() const noexcept { return *sets[(std::size_t) liveSet]; }
    /** Runs `count` (at most maxRun) engine samples in place, as ResponseEngines::processAll,
        through the live set and any set still ringing. */
    void processAll (float* headL, float* headR, float* tailL, float* tailR, std::size_t count) noexcept;
    /** Advances the live set over `count` engine samples of silence (ResponseEngines::skipSilence);
        only while no change is in progress. */
    void skipSilence (std::size_t count) noexcept { live().skipSilence (count); }
    /** True while an old response rings or the input fades between two sets. */
    bool isChanging() const noexcept { return ringingSet >= 0; }

    /** Longest run processAll() takes. */
    static constexpr std::size_t maxRun = 128;

private:
    enum class Status : int
    {
        idle,    ///< free for the loading thread
        loading, ///< being written by the loading thread
        ready,   ///< holds the next response; the audio thread will make it live
        live,    ///< plays
        ringing  ///< plays out the previous response's tail on zero input
    };

    void run() override;
    /** Prepares and readies the newest request until nothing is left to do. */
    void serveRequests();
    /** The bank index the sets will play once what is ready is live. */
    int settledIndex() const noexcept;
    /** Frees the ringing set and wakes the loading thread. */
    void endRing() noexcept;
    void wake() noexcept { sem_post (&wakeUp); }

    const std::vector<RawData>& bank;
    std::array<std::unique_ptr<ResponseEngines>, 2> sets;
    std::array<std::atomic<Status>, 2> status;
    /** Index into `sets` of the live one; changed only by the audio thread (or with no audio). */
    std::atomic<int> liveSet { 0 };
    /** The newest choice, the bank index the live set holds and the one the ready set holds. */
    std::atomic<int> wanted { -1 }, liveIndex { -1 }, readyIndex { -1 };
    /** Host rate responses are prepared for; 0 until the first prepare. */
    std::atomic<double> loadingRate { 0.0 };
    std::atomic<double> playingSeconds { 0.0 };
    /** Set by the loading thread when it waits for the ringing set. */
    std::atomic<bool> cutRequested { false };
    /** Set by request(), cleared by the loading thread as it passes the request on. */
    std::atomic<bool> requestPending { false };
    std::function<void()> onRequestSeen;
    /** Held while a set is made or written off the audio thread, so the loader and prepare() never meet. */
    std::mutex writing;
    /** The tails' lookahead for the prepared rate, for a set made later (under `writing`). */
    std::size_t tailLookahead = 0;
    sem_t wakeUp;

    // Audio thread only.
    /** The set ringing out, or −1. */
    int ringingSet = -1;
    /** Engine samples the ringing set still plays; its gain, and the gain's step while cut. */
    std::int64_t ringRemaining = 0;
    float ringGain = 1.0f, ringGainStep = 0.0f;
    /** Engine samples into the input's fade from the old set to the new one. */
    int fadePosition = 0;
    /** Lengths of the input fade and of a cut ring, in engine samples. */
    int fadeLength = 480, cutLength = 960;
    /** False until the live set has been fed a non-zero sample: until then it holds nothing
        and can be replaced outright. */
    bool liveHeard = false;

    JUCE_DECLARE_NON_COPYABLE (ResponseSwitch)
};
