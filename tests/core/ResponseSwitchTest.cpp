// The response switch: its states event by event, then the real switch and its loading thread
// around small stand-in engines whose loading the test holds and lets go.

#include "engine/ResponseSwitchImpl.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <ostream>
#include <thread>
#include <vector>

using Event = SwitchStates::Event;
using Action = SwitchStates::Action;
using Status = SwitchStates::Status;

// Names in failure messages rather than numbers.
static void PrintTo (Action action, std::ostream* out)
{
    static const char* const names[] = { "none", "wakeLoader", "write", "awaitSpare", "startOver", "ringOld", "freeOld", "fadeRing" };
    *out << names[(int) action];
}

static void PrintTo (Status status, std::ostream* out)
{
    static const char* const names[] = { "idle", "loading", "ready", "live", "ringing", "cutAsked", "fading" };
    *out << names[(int) status];
}

namespace
{
//==============================================================================
/** One event and what the states must answer. */
struct Step
{
    Event event;
    int index;
    Action expected;
};

using Steps = std::vector<Step>;

Steps operator+ (Steps first, const Steps& then)
{
    first.insert (first.end(), then.begin(), then.end());
    return first;
}

/** Response 0 plays. */
const Steps zeroPlays { { Event::installNow, 0, Action::none } };
/** Response 1 has been written into the spare and waits for the next block. */
const Steps oneReady = zeroPlays + Steps {
    { Event::request, 1, Action::wakeLoader },
    { Event::loadStarted, 1, Action::write },
    { Event::loadFinished, 1, Action::none },
};
/** Response 1 plays and 0, which had heard input, rings out. */
const Steps zeroRings = oneReady + Steps { { Event::blockBegins, -1, Action::ringOld } };

/** Events from a fresh start, and where they must leave the states. */
struct Sequence
{
    const char* what;
    Steps steps;
    int wanted, playing, settled;
    Status spare;
};

const Sequence sequences[] = {
    { "quick successive requests end on the last",
      zeroPlays + Steps { { Event::request, 1, Action::wakeLoader }, { Event::request, 2, Action::wakeLoader },
                          { Event::request, 3, Action::wakeLoader },
                          { Event::loadStarted, 1, Action::startOver }, // decoded, but superseded
                          { Event::loadStarted, 3, Action::write }, { Event::loadFinished, 3, Action::none },
                          { Event::blockBegins, -1, Action::ringOld } },
      3, 3, 3, Status::ringing },
    { "a request while loading: the spare is written again once the stale response is ready",
      zeroPlays + Steps { { Event::request, 1, Action::wakeLoader }, { Event::loadStarted, 1, Action::write },
                          { Event::request, 2, Action::wakeLoader }, { Event::loadFinished, 1, Action::none },
                          { Event::loadStarted, 2, Action::write }, { Event::loadFinished, 2, Action::none },
                          { Event::blockBegins, -1, Action::ringOld } },
      2, 2, 2, Status::ringing },
    { "a request for what plays changes nothing", zeroPlays + Steps { { Event::request, 0, Action::none } },
      0, 0, 0, Status::idle },
    { "a request for what is ready changes nothing",
      oneReady + Steps { { Event::request, 1, Action::none }, { Event::loadStarted, 1, Action::startOver } },
      1, 0, 1, Status::ready },
    { "back to what plays while another is ready drops that one",
      oneReady + Steps { { Event::request, 0, Action::wakeLoader }, { Event::loadStarted, 0, Action::startOver },
                         { Event::blockBegins, -1, Action::none } },
      0, 0, 0, Status::idle },
    { "back to what plays while another is written drops it once written",
      zeroPlays + Steps { { Event::request, 1, Action::wakeLoader }, { Event::loadStarted, 1, Action::write },
                          { Event::request, 0, Action::wakeLoader }, { Event::loadFinished, 1, Action::none },
                          { Event::blockBegins, -1, Action::none } },
      0, 0, 0, Status::idle },
    { "a response that does not decode stays on what plays",
      zeroPlays + Steps { { Event::request, 4, Action::wakeLoader }, { Event::loadFailed, 4, Action::none } },
      0, 0, 0, Status::idle },
    { "a failure after a newer request keeps the newer one",
      zeroPlays + Steps { { Event::request, 4, Action::wakeLoader }, { Event::request, 5, Action::wakeLoader },
                          { Event::loadFailed, 4, Action::none } },
      5, 0, 0, Status::idle },
    { "an abandoned write frees the spare and falls back on what is ready or plays",
      oneReady + Steps { { Event::request, 2, Action::wakeLoader }, { Event::loadStarted, 2, Action::write },
                         { Event::loadFailed, 2, Action::none } },
      0, 0, 0, Status::idle },
    { "a live set that heard nothing is replaced outright",
      oneReady + Steps { { Event::blockBeginsSilent, -1, Action::freeOld } }, 1, 1, 1, Status::idle },
    { "a change while the old set rings cuts the ring, once, and waits for it",
      zeroRings + Steps { { Event::request, 2, Action::wakeLoader }, { Event::loadStarted, 2, Action::awaitSpare },
                          { Event::loadStarted, 2, Action::awaitSpare }, { Event::blockBegins, -1, Action::fadeRing },
                          { Event::blockBegins, -1, Action::none }, { Event::loadStarted, 2, Action::awaitSpare },
                          { Event::ringEnded, -1, Action::wakeLoader }, { Event::loadStarted, 2, Action::write },
                          { Event::loadFinished, 2, Action::none }, { Event::blockBegins, -1, Action::ringOld },
                          // The cut was for the earlier ring: this one plays out.
                          { Event::blockBegins, -1, Action::none } },
      2, 2, 2, Status::ringing },
    { "a ring that ends on its own frees the spare",
      zeroRings + Steps { { Event::ringEnded, -1, Action::wakeLoader }, { Event::ringEnded, -1, Action::none } },
      1, 1, 1, Status::idle },
    { "release drops a ready response and has the loader make it again",
      oneReady + Steps { { Event::release, -1, Action::wakeLoader }, { Event::blockBegins, -1, Action::none } },
      1, 0, 0, Status::idle },
    { "release drops a ring",
      zeroRings + Steps { { Event::release, -1, Action::none } }, 1, 1, 1, Status::idle },
    { "installNow drops a ready response and becomes the choice",
      oneReady + Steps { { Event::installNow, 5, Action::none }, { Event::loadStarted, 1, Action::startOver },
                         { Event::blockBegins, -1, Action::none } },
      5, 5, 5, Status::idle },
    { "installNow drops a ring whose cut was asked",
      zeroRings + Steps { { Event::request, 2, Action::wakeLoader }, { Event::loadStarted, 2, Action::awaitSpare },
                          { Event::installNow, 7, Action::none }, { Event::loadStarted, 2, Action::startOver },
                          { Event::blockBegins, -1, Action::none } },
      7, 7, 7, Status::idle },
    { "a response from outside the bank plays until the bank is asked again",
      zeroPlays + Steps { { Event::installNow, -1, Action::none }, { Event::request, 0, Action::wakeLoader },
                          { Event::loadStarted, 0, Action::write } },
      0, -1, -1, Status::loading },
    { "a new rate rewrites the live set and keeps a request made meanwhile",
      oneReady + Steps { { Event::release, -1, Action::wakeLoader }, { Event::request, 3, Action::wakeLoader },
                         { Event::liveRewritten, 1, Action::none } },
      3, 1, 1, Status::idle },
};

TEST (SwitchStates, SequencesOfEventsEndWhereTheyShould)
{
    for (const auto& c : sequences)
    {
        SCOPED_TRACE (c.what);
        SwitchStates states;
        for (std::size_t n = 0; n < c.steps.size(); ++n)
        {
            SCOPED_TRACE (testing::Message() << "step " << n);
            const auto& step = c.steps[n];
            EXPECT_EQ (states.on (step.event, step.index), step.expected);
            // Exactly one set plays, whatever happened.
            EXPECT_EQ (states.status (states.liveSet()), Status::live);
            EXPECT_NE (states.status (states.spare()), Status::live);
        }
        EXPECT_EQ (states.wanted(), c.wanted);
        EXPECT_EQ (states.playing(), c.playing);
        EXPECT_EQ (states.settled(), c.settled);
        EXPECT_EQ (states.status (states.spare()), c.spare);
    }
}

// What a render waits for, and what counts as a change in progress.
TEST (SwitchStates, OfflineWaitsOnlyForAResponseOnItsWay)
{
    const struct
    {
        const char* what;
        Steps steps;
        bool awaitsLoad, ringsOut;
    } cases[] = {
        { "nothing asked", zeroPlays, false, false },
        { "asked, not yet loading", zeroPlays + Steps { { Event::request, 1, Action::wakeLoader } }, true, false },
        { "loading", zeroPlays + Steps { { Event::request, 1, Action::wakeLoader }, { Event::loadStarted, 1, Action::write } },
          true, false },
        { "ready", oneReady, false, false },
        { "ringing", zeroRings, false, true },
        // A change waiting for a ring holds a render up until the loader has asked the ring to
        // fade (else the ring would play out whole, for as long as the loader takes); the fade
        // then needs blocks to end.
        { "a change waits for a ring", zeroRings + Steps { { Event::request, 2, Action::wakeLoader } }, true, true },
        { "cut asked", zeroRings + Steps { { Event::request, 2, Action::wakeLoader }, { Event::loadStarted, 2, Action::awaitSpare } },
          false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SwitchStates states;
        for (const auto& step : c.steps)
            states.on (step.event, step.index);
        EXPECT_EQ (states.awaitsLoad(), c.awaitsLoad);
        EXPECT_EQ (states.ringsOut(), c.ringsOut);
    }
}

//==============================================================================
/** Holds the stand-ins' installs until the test opens it, and counts what passes. */
class LoadGate
{
public:
    void close()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        isOpen = false;
    }

    void open()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            isOpen = true;
        }
        changed.notify_all();
    }

    /** Waits until an install is held at the closed gate; false if none came. */
    bool awaitHeld()
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::seconds (60), [this] { return held > 0; });
    }

    /** An install going through: waits while the gate is closed unless abandoned first. */
    bool pass (const std::function<bool()>& abandon)
    {
        std::unique_lock<std::mutex> lock (mutex);
        ++held;
        changed.notify_all();
        while (! isOpen)
        {
            if (abandon != nullptr && abandon())
            {
                --held;
                ++abandoned;
                return false;
            }
            changed.wait_for (lock, std::chrono::milliseconds (1));
        }
        --held;
        ++passed;
        return true;
    }

    int passedCount()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return passed;
    }

    int abandonedCount()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return abandoned;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool isOpen = true;
    int held = 0, passed = 0, abandoned = 0;
};

/** Engines that pass their input through unchanged, for the switch around them. Installs go
    through `gate`. */
struct StandInEngines
{
    static constexpr std::size_t partitionSize = 8;
    static inline LoadGate* gate = nullptr;

    void reset() noexcept {}
    void setTailLookahead (std::size_t) noexcept {}
    void skipSilence (std::size_t) noexcept {}
    void processAll (float*, float*, float*, float*, std::size_t) noexcept {}

    bool install (const PreparedResponse& prepared, const std::function<bool()>& abandon = nullptr) noexcept
    {
        if (gate != nullptr && ! gate->pass (abandon))
            return false;
        seconds = prepared.seconds;
        count = prepared.count;
        hostRate = prepared.hostRate;
        return true;
    }

    std::optional<RawData> response;
    double seconds = 0.0;
    int count = 0;
    double hostRate = 0.0;
};

using StandInSwitch = BasicResponseSwitch<StandInEngines>;

/** A switch over stand-in engines at 48 kHz, playing response 0 of a bank of responses 1 … 5 s
    long, and a damaged one last. Its loader runs; the gate is open. */
class ResponseSwitchThreads : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int block = 128;

    void SetUp() override
    {
        for (int k = 0; k < 5; ++k)
        {
            juce::AudioBuffer<float> response (2, (int) rate * (k + 1));
            response.clear();
            response.setSample (0, 0, 0.5f);
            response.setSample (1, 0, 0.5f);
            files.push_back (std::make_unique<SyntheticResponse> (response, rate));
            bank.push_back (files.back()->raw());
        }
        bank.push_back (RawData (damaged, (int) sizeof (damaged)));

        switcher = std::make_unique<StandInSwitch> (bank);
        switcher->prepare (rate, rate, 0);
        const auto first = PreparedResponse::from (bank[0], rate);
        ASSERT_TRUE (first.has_value());
        switcher->installNow (*first, bank[0], 0);
        // Only the loader's installs go through the gate.
        StandInEngines::gate = &gate;
        switcher->start();
    }

    void TearDown() override
    {
        gate.open();
        switcher.reset();
        StandInEngines::gate = nullptr;
    }

    bool plays (int index) const { return switcher->live().response == bank[(std::size_t) index]; }

    /** Runs one block of `level` through the switch's engines, as the audio thread does after beginBlock(). */
    void process (float level)
    {
        std::array<float, block> headL, headR, tailL, tailR;
        headL.fill (level);
        headR = tailL = tailR = headL;
        switcher->processAll (headL.data(), headR.data(), tailL.data(), tailR.data(), block);
    }

    /** Plays blocks of `level` in real time, a millisecond apart, until `done` holds at the start
        of a block (after beginBlock); returns the engine samples played before that block. */
    template <typename Done>
    std::int64_t playUntil (Done done, float level = 0.5f)
    {
        for (std::int64_t played = 0; played < (std::int64_t) rate * 120; played += block)
        {
            switcher->beginBlock (true);
            if (done())
                return played;
            process (level);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        ADD_FAILURE() << "never happened";
        return -1;
    }

    static constexpr char damaged[] = "RIFF, but no WAV file";
    std::vector<std::unique_ptr<SyntheticResponse>> files;
    std::vector<RawData> bank;
    LoadGate gate;
    std::unique_ptr<StandInSwitch> switcher;
};

TEST_F (ResponseSwitchThreads, DestructionWhileLoadingReturnsAndLeavesTheLoadUnfinished)
{
    gate.close();
    switcher->request (3);
    ASSERT_TRUE (gate.awaitHeld());

    // The gate stays closed: only abandoning the install lets the loader end.
    auto destroyed = std::async (std::launch::async, [this] { switcher.reset(); });
    if (destroyed.wait_for (std::chrono::seconds (60)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the switch waited for the load to finish";
        gate.open();
    }
    destroyed.wait();
    EXPECT_EQ (gate.abandonedCount(), 1);
    EXPECT_EQ (gate.passedCount(), 0);
}

TEST_F (ResponseSwitchThreads, OfflineBlocksWaitForTheResponseBeingPrepared)
{
    gate.close();
    switcher->request (2);
    ASSERT_TRUE (gate.awaitHeld());

    // In real time a block never waits: the old response plays on.
    switcher->beginBlock (true);
    EXPECT_TRUE (plays (0));

    // Offline, the block that follows the request plays the new response, however long it takes.
    std::thread opener ([this]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        gate.open();
    });
    switcher->beginBlock (false);
    EXPECT_TRUE (plays (2));
    opener.join();
    EXPECT_EQ (switcher->requested(), 2);
}

TEST_F (ResponseSwitchThreads, TheLastOfManyQuickRequestsEndsLiveWithOneLoadBetween)
{
    // One load is under way while the others arrive.
    gate.close();
    switcher->request (1);
    ASSERT_TRUE (gate.awaitHeld());

    std::atomic<bool> stop { false }, lastPlays { false };
    constexpr int last = 4;
    std::thread audio ([&]
    {
        while (! stop)
        {
            switcher->beginBlock (true);
            lastPlays = plays (last) && ! switcher->isChanging();
            process (0.5f);
            std::this_thread::yield();
        }
    });
    juce::Random random (5);
    for (int i = 0; i < 2000; ++i)
        switcher->request (i == 1999 ? last : random.nextInt (5));
    gate.open();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (! lastPlays && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    stop = true;
    audio.join();

    EXPECT_TRUE (plays (last));
    EXPECT_EQ (switcher->requested(), last);
    EXPECT_EQ (gate.passedCount(), 2); // the one under way, then the last
}

TEST_F (ResponseSwitchThreads, AChangeWhileTheOldSetRingsCutsTheRingThenTheNextRingPlaysOut)
{
    // Heard input, so the set it hands over from rings out.
    switcher->beginBlock (true);
    process (0.5f);
    switcher->request (1);
    ASSERT_GE (playUntil ([this] { return plays (1); }), 0);
    EXPECT_TRUE (switcher->isChanging());

    // Response 0 rings for a second and more; the next change cuts it short.
    switcher->request (2);
    const auto untilChange = playUntil ([this] { return plays (2); });
    EXPECT_GE (untilChange, 0);
    EXPECT_LT (untilChange, (std::int64_t) rate);
    EXPECT_EQ (switcher->liveSeconds(), 3.0);

    // Response 1 (two seconds) rings out in full on silence: its length and the engines' margin.
    const auto ring = (std::int64_t) (2.0 * rate) + StandInSwitch::ringMargin;
    EXPECT_TRUE (switcher->isChanging());
    EXPECT_EQ (playUntil ([this] { return ! switcher->isChanging(); }, 0.0f), (ring + block - 1) / block * block);
}

TEST_F (ResponseSwitchThreads, AResponseThatDoesNotDecodeLeavesTheOneThatPlays)
{
    const int broken = (int) bank.size() - 1;
    switcher->request (broken);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (switcher->requested() == broken && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    EXPECT_EQ (switcher->requested(), 0);
    EXPECT_TRUE (plays (0));
    EXPECT_EQ (gate.passedCount(), 0);

    // Outside the bank: ignored.
    switcher->request ((int) bank.size());
    switcher->request (-2);
    EXPECT_EQ (switcher->requested(), 0);
}
} // namespace

namespace
{
/** Threads of this process named as the loading thread is. */
int loadingThreads()
{
    // Read as a stream: /proc reports its files as empty, and JUCE reads no further than that.
    int count = 0;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        std::ifstream comm (task.getChildFile ("comm").getFullPathName().toStdString());
        std::string name;
        std::getline (comm, name);
        if (name == "Driftcoil load")
            ++count;
    }
    return count;
}
} // namespace

/* One loading thread serves every instance of the process, and ends with the last of them. */
TEST (ResponseLoading, AProcessWithSeveralInstancesHasOneLoadingThread)
{
    ASSERT_EQ (loadingThreads(), 0);
    {
        std::vector<std::unique_ptr<AudioPluginAudioProcessor>> instances;
        for (int i = 0; i < 4; ++i)
        {
            instances.push_back (std::make_unique<AudioPluginAudioProcessor>());
            instances.back()->setPlayConfigDetails (2, 2, 48000.0, 512);
            instances.back()->prepareToPlay (48000.0, 512);
        }
        for (int i = 0; i < 4; ++i)
            instances[(size_t) i]->selectResponse (5 + i);
        // Each instance's change is served by that one thread, and plays from a block on.
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        bool allPlay = false;
        for (int waited = 0; waited < 500 && ! allPlay; ++waited)
        {
            allPlay = true;
            for (int i = 0; i < 4; ++i)
            {
                block.clear();
                instances[(size_t) i]->processBlock (block, midi);
                allPlay = allPlay && instances[(size_t) i]->liveEngines().response == instances[(size_t) i]->impulseResponses[(size_t) (5 + i)];
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        EXPECT_TRUE (allPlay);
        EXPECT_EQ (loadingThreads(), 1);
    }
    EXPECT_EQ (loadingThreads(), 0);
}
