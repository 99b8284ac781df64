#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/Convolution.h"
#include "TailConvolution.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

/** One embedded impulse response: a view of its WAV bytes in the resource table. */
struct RawData
{
    /** Looks the resource up by name; an unknown name gives no data and size 0. */
    explicit RawData (const char* resourceName);
    RawData (const char* bytes, int numBytes) noexcept : data (bytes), size (numBytes) {}

    /** Start of the WAV file's bytes; owned by the resource table, never freed. */
    const char* data = nullptr;
    /** The file's length in bytes. */
    int size = 0;

    bool operator== (const RawData& other) const noexcept { return data == other.data && size == other.size; }
};

/** A response decoded and resampled for the engines, ready to install. */
struct PreparedResponse
{
    /** The response at the engine rate, levelled; `count` samples of it. Two channels (left to
        left, right to right), or four for true stereo: those two, then right to left and left
        to right. */
    juce::AudioBuffer<float> samples;
    int count = 0;
    /** Host rate it was made for; 0 when no rate was known (then it is empty). */
    double hostRate = 0.0;
    /** Level and fade-exponent factor for engines upsampled above 48 kHz. */
    float rateScale = 1.0f;
    /** The response's own length in seconds, whatever the rate. */
    double seconds = 0.0;
    /** True for a player's response, which plays past maxResponseLength in later parts (up to
        maxPlayedLength); the bank's stop there, as they always have. */
    bool playsLonger = false;

    /** Decodes `ir` and resamples it for `hostRate`; nothing if it does not decode. Allocates,
        so it runs on the loading thread or while no audio plays. */
    static std::optional<PreparedResponse> from (const RawData& ir, double hostRate);
    /** The same for a player's response kept as `audio` (ResponseFile::audio): levelled to the
        bank's reference, and faded out where the engines or the kept length cut it. */
    static std::optional<PreparedResponse> fromFile (const juce::MemoryBlock& audio, double hostRate);

private:
    /** Resamples `length` frames of `decoded` (two or four channels at `fileRate`, as `samples`
        holds them) for the engines at `hostRate`. */
    static PreparedResponse resampled (juce::AudioBuffer<float>& decoded, int length, double fileRate, double hostRate);
};

/** The convolution engines of one response (head and tail of both channels), the store they
    are built from, and what the decay rebuild last wrote into them. A processor keeps two: one
    playing, the other ringing out the previous response or being loaded with the next. */
struct ResponseEngines
{
    /** Samples in one partition of the response. */
    static constexpr std::size_t partitionSize = 512;
    /** Partitions held by the head engines (the response's first 2,048 samples). */
    static constexpr std::size_t headPartitions = 4;
    /** Partitions held by the tail engines. */
    static constexpr std::size_t tailPartitions = 424;
    /** The tail: the response after the head, in partitions of 512, then 2,048, then 16,384 samples. */
    using TailEngine = TailConvolution<float, partitionSize, tailPartitions, 4, 32>;
    /** Longest response the engines hold, in samples at the engine rate. */
    static constexpr std::size_t maxResponseLength = partitionSize * (headPartitions + tailPartitions);
    /** Partitions one decay rebuild step writes. */
    static constexpr std::size_t partitionsPerStep = 4;
    /** Decay rebuild steps in one cycle. */
    static constexpr std::size_t steps = (headPartitions + tailPartitions) / partitionsPerStep;
    /** The right tail answers this many engine samples sooner than the left and waits them
        out behind the engines, so the two finish their blocks in different host calls. */
    static constexpr std::size_t tailStagger = 32;

    ResponseEngines();

    /** The engines are tens of megabytes that every call walks, the large transforms a column
        at a time across many pages: each set lives in memory aligned to, and advised for, the
        kernel's 2 MB pages, so that those walks take a few address-translation entries rather
        than thousands. Where the kernel offers no such pages, ordinary ones serve. */
    static void* operator new (std::size_t size);
    static void operator delete (void* memory, std::size_t size) noexcept;
    /** Alignment of a set's memory: one huge page. */
    static constexpr std::size_t memoryAlignment = std::size_t (2) << 20;
    /** A set's memory: `size` rounded up to whole ordinary pages. Its whole huge pages are
        huge; the part after the last, shorter than one, stays in ordinary pages instead of
        taking a whole huge page for itself. */
    static std::size_t mappedSize (std::size_t size) noexcept;

    /** Silences every engine; every decay step must be written again. */
    void reset() noexcept;
    /** Sets the tail engines' lookahead (0 does a block's work in its completing call). Set after reset. */
    void setTailLookahead (std::size_t lookahead) noexcept;
    /** Writes a prepared response into the store and the engines (unshaped), which must be silent
        or not processing. Transforming the partitions takes tens of milliseconds: `abandon`, if
        given, is asked between partitions, and a true answer leaves the set half written (not
        to be played) and returns false. */
    bool install (const PreparedResponse& prepared, const std::function<bool()>& abandon = nullptr) noexcept;
    /** install() of the response from sample `offset` on (a later part's), with the cross and
        later parts it needs. */
    bool installFrom (const PreparedResponse& prepared, std::size_t offset, const std::function<bool()>& abandon) noexcept;
    /** Writes this set's own engines from channels `first` and `first` + 1 of `prepared`, from
        sample `offset` on. */
    bool installChannels (const PreparedResponse& prepared, int first, std::size_t offset,
                          const std::function<bool()>& abandon) noexcept;
    /** Rewrites the four partitions of decay step `step` from the store, each sample scaled by
        `envelope`, which is multiplied by `factor` after each. Spread tails transform them a slice at a time. */
    void writeDecayStep (std::size_t step, float& envelope, float factor) noexcept;
    /** Runs `samples` samples through the four engines in place: the heads' input and output in
        headL/headR, the tails' in tailL/tailR (unaligned: the right tail answers `tailStagger` early). */
    void processAll (float* headL, float* headR, float* tailL, float* tailR, std::size_t samples) noexcept;

    /** Advances the four engines over `samples` samples of silence, exactly as processAll on
        zeros would, without their per-sample work. Only once the engines have been fed nothing
        but zeros for ringLength samples: then they give zeros. */
    void skipSilence (std::size_t samples) noexcept;
    /** This set's own four engines on a run, in place. */
    void processOwn (float* headL, float* headR, float* tailL, float* tailR, std::size_t samples) noexcept;
    /** processAll() for a true-stereo response: this set and the cross set, their outputs summed. */
    void processTrueStereo (float* headL, float* headR, float* tailL, float* tailR, std::size_t samples) noexcept;
    /** processAll() with a later part: this set's engines, and the later part on the delayed input. */
    void processWithLater (float* headL, float* headR, float* tailL, float* tailR, std::size_t samples) noexcept;

    /** Engine samples of zeros after which the engines give only zeros: the tail's (the head
        rings out long before). */
    static constexpr std::size_t ringLength = TailEngine::ringLength;
    static_assert (ringLength > maxResponseLength + 2 * partitionSize, "the tail rings longest");

    /** A response's two channels at the engine rate, unshaped and padded with zeros to
        maxResponseLength: the source of every rebuild. Never changed once made, and shared by
        every set of the process that holds the same samples, so that instances playing the
        same response keep one copy of it. */
    struct Unshaped
    {
        std::array<float, maxResponseLength> left {}, right {};
    };

    /** The unshaped responses the sets of the process hold. Every set keeps it alive (through
        juce::SharedResourcePointer), so it lasts exactly as long as some set does: not past
        the plug-in's unloading, and not shorter than a loading thread still installing while
        the process exits. */
    class UnshapedResponses
    {
    public:
        UnshapedResponses();

        /** The one held with channels `first` and `first` + 1 of `prepared` from sample
            `offset` on (bit for bit), if some set holds it, else a new one; nullptr without
            the memory. Allocates and compares, so never on the audio thread. */
        std::shared_ptr<const Unshaped> of (const PreparedResponse& prepared, int first, std::size_t offset) noexcept;

        /** All zeros: what a set holds before its first response. */
        const std::shared_ptr<const Unshaped> silence;

    private:
        std::mutex lock;
        std::vector<std::weak_ptr<const Unshaped>> held;
    };

    /** The loaded response at the engine rate, unshaped: the source of every rebuild. */
    const std::array<float, maxResponseLength>& irLeft() const noexcept { return unshaped->left; }
    const std::array<float, maxResponseLength>& irRight() const noexcept { return unshaped->right; }
    /** The process's register, kept alive by this set. */
    juce::SharedResourcePointer<UnshapedResponses> unshapedResponses;
    /** What this set plays, never null. Only the thread that installs a response (never the audio thread) replaces
        it, so the audio thread never lets go of the last hold on one. */
    std::shared_ptr<const Unshaped> unshaped = unshapedResponses->silence;

    /** A true-stereo response's cross paths (right input to left output, left input to right
        output) as a set of their own, fed crosswise; none for any other response. Made by
        whoever installs a true-stereo response, which is never the audio thread. */
    std::unique_ptr<ResponseEngines> cross;
    /** A long response's part past maxResponseLength, as a set of its own (with a later part of
        its own if need be) fed the input that many samples late; none for a response this set
        holds whole. Made as `cross` is. */
    std::unique_ptr<ResponseEngines> later;
    /** The input `later` hears, maxResponseLength samples late; empty without one. */
    std::vector<float> delayLeft, delayRight;
    std::size_t delayPosition = 0;
    /** The tails' lookahead, for a cross or later set made afterwards. */
    std::size_t tailLookahead = 0;
    /** Sets a response may take: the longest plays maxParts × maxResponseLength samples. */
    static constexpr std::size_t maxParts = 3;
    static constexpr std::size_t maxPlayedLength = maxParts * maxResponseLength;
    /** Engine samples of zeros after which the set, its later parts included, gives zeros. */
    std::size_t ringSamples() const noexcept { return later != nullptr ? maxResponseLength + later->ringSamples() : ringLength; }

    /** Engines for partitions 0 … 3 of the response. */
    Convolution<float, partitionSize, headPartitions> headLeft, headRight;
    /** Each head's newest input spectrum, which the tail's first engine copies. */
    SharedInputSpectrum headInputLeft, headInputRight;
    /** Engines for partitions 4 … 427: 7 partitions of 512 samples, 14 of 2,048 and 12 of
        16,384, whose work (the largest's transforms included) is spread over the calls. */
    TailEngine tailLeft, tailRight;

    /** What one rebuild step last wrote into the engines: its factor and the envelope it
        started and ended at. A step that would write exactly the same again is skipped,
        so a steady "Decay" costs no rebuild work. */
    struct BuiltStep
    {
        float factor = 0.0f, envelopeIn = 0.0f, envelopeOut = 0.0f;
        bool valid = false;
    };
    std::array<BuiltStep, steps> builtSteps {};

    /** The response installed, its length in seconds and at the engine rate, and the host rate
        it was resampled for (0 before any). */
    std::optional<RawData> response;
    double seconds = 0.0;
    int count = 0;
    double hostRate = 0.0;
    /** Multiplier on the decay exponent so that "Decay" fades alike in seconds at any engine rate. */
    float rateScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE (ResponseEngines)
};
