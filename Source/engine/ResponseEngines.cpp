#include "ResponseEngines.h"

#include "Rates.h"
#include "ResponseFile.h"
#include "dsp/ButterworthLowpass.h"
#include "dsp/StereoSample.h"

#include "ResourceTable.h"
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
 #include <sys/mman.h>
 #include <unistd.h>
#endif

// Under AddressSanitizer, whose leak checker must be shown the engine sets' mappings.
#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define DRIFTCOIL_LEAK_CHECKED 1
 #endif
#endif
#if ! defined(DRIFTCOIL_LEAK_CHECKED) && defined(__SANITIZE_ADDRESS__)
 #define DRIFTCOIL_LEAK_CHECKED 1
#endif
#if defined(DRIFTCOIL_LEAK_CHECKED)
 #include <sanitizer/lsan_interface.h>
#else
 #define DRIFTCOIL_LEAK_CHECKED 0
#endif

RawData::RawData (const char* resourceName)
{
    data = BinaryData::getNamedResource (resourceName, size);
    if (data == nullptr)
        size = 0;
}

std::optional<PreparedResponse> PreparedResponse::from (const RawData& ir, double hostRate)
{
    if (ir.data == nullptr || ir.size <= 0)
        return std::nullopt;

    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::MemoryInputStream> (ir.data, (size_t) ir.size, false);
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.get(), false));
    if (reader == nullptr)
        return std::nullopt;
    stream.release(); // the reader owns it now

    const int length = (int) juce::jlimit<juce::int64> (0, 1 << 24, reader->lengthInSamples);
    if (length == 0 || ! (reader->sampleRate > 0.0))
        return std::nullopt;

    PreparedResponse prepared;
    prepared.seconds = (double) length / reader->sampleRate;
    prepared.hostRate = hostRate > 0.0 ? hostRate : 0.0;
    if (prepared.hostRate == 0.0)
        return prepared; // valid, resampled once the rate is known

    juce::AudioBuffer<float> decoded (2, length);
    decoded.clear();
    reader->read (&decoded, 0, length, 0, true, true);
    auto resampledResponse = resampled (decoded, length, reader->sampleRate, prepared.hostRate);
    resampledResponse.seconds = prepared.seconds;
    return resampledResponse;
}

std::optional<PreparedResponse> PreparedResponse::fromFile (const juce::MemoryBlock& audio, double hostRate)
{
    auto decoded = ResponseFiles::decode (audio);
    if (! decoded)
        return std::nullopt;
    const double fileRate = decoded->sampleRate;
    auto& samples = decoded->samples;
    const int length = samples.getNumSamples();
    if (samples.getNumChannels() == 4)
    {
        // A true-stereo file's L→L, L→R, R→L, R→R as the engines take them: L→L, R→R (this
        // set), then R→L, L→R (the cross set, fed crosswise).
        juce::AudioBuffer<float> ordered (4, length);
        for (const auto& [to, from] : { std::pair { 0, 0 }, std::pair { 1, 3 }, std::pair { 2, 2 }, std::pair { 3, 1 } })
            ordered.copyFrom (to, 0, samples, from, 0, length);
        samples = std::move (ordered);
    }
    const double seconds = (double) length / fileRate;
    if (! (hostRate > 0.0))
    {
        PreparedResponse prepared;
        prepared.seconds = seconds;
        return prepared;
    }

    // What the engines hold of it, at the file's rate: levelled on that part, since that is
    // what is heard, and faded out where it is cut (by the engines, or at the kept length).
    const double engineRate = rates::engineRateFor (hostRate);
    const int played = juce::jmin (length, (int) std::floor ((double) ResponseEngines::maxPlayedLength * fileRate / engineRate));
    const bool cut = played < length || (double) length >= std::floor (ResponseFiles::maxSeconds * fileRate);
    samples.applyGain (0, played, ResponseFiles::levelFor (samples, played, fileRate));
    if (cut)
    {
        const int fade = juce::jmin (played, juce::jmax (1, (int) (ResponseFiles::cutFadeSeconds * fileRate)));
        for (int channel = 0; channel < samples.getNumChannels(); ++channel)
            samples.applyGainRamp (channel, played - fade, fade, 1.0f, 0.0f);
    }
    auto prepared = resampled (samples, played, fileRate, hostRate);
    prepared.seconds = (double) played / fileRate;
    prepared.playsLonger = true;
    return prepared;
}

PreparedResponse PreparedResponse::resampled (juce::AudioBuffer<float>& decoded, int length, double fileRate, double hostRate)
{
    PreparedResponse prepared;
    prepared.hostRate = hostRate;

    // The engines run at engineRateFor (hostRate). Upsampled engines above 48 kHz would sound
    // louder and fade faster than a 48 kHz session: their response is levelled and its fade
    // exponent scaled to match one.
    const double engineRate = rates::engineRateFor (hostRate);
    const double ratio = fileRate / engineRate;
    const int count = (int) ((double) length / ratio);
    prepared.rateScale = rates::engineUpsamplingFor (hostRate) > 1 && engineRate > 48000.0 ? (float) (48000.0 / engineRate) : 1.0f;
    const int channels = decoded.getNumChannels() >= 4 ? 4 : 2;

    if (ratio > 1.0)
    {
        // Lagrange interpolation does not band-limit: keep what the lower rate cannot
        // carry from folding back into the audible band.
        for (int pair = 0; pair < channels; pair += 2)
        {
            ButterworthLowpass<StereoSample, 16> antiAlias;
            antiAlias.prepare (fileRate, 0.45 * engineRate);
            for (int n = 0; n < length; ++n)
            {
                const auto y = antiAlias.processed ({ decoded.getSample (pair, n), decoded.getSample (pair + 1, n) });
                decoded.setSample (pair, n, y.left);
                decoded.setSample (pair + 1, n, y.right);
            }
        }
    }

    prepared.samples.setSize (channels, juce::jmax (1, count));
    prepared.samples.clear();
    for (int channel = 0; channel < channels; ++channel)
    {
        juce::LagrangeInterpolator interpolator;
        interpolator.reset();
        interpolator.process (ratio, decoded.getReadPointer (channel), prepared.samples.getWritePointer (channel), count);
    }
    prepared.samples.applyGain (prepared.rateScale);
    prepared.count = count;
    return prepared;
}

namespace
{
/** True when `store` holds exactly `count` samples of `left` and `right` (bit for bit), and zeros after them. */
bool holds (const ResponseEngines::Unshaped& store, const float* left, const float* right, std::size_t count) noexcept
{
    const auto bytes = count * sizeof (float);
    if (std::memcmp (store.left.data(), left, bytes) != 0 || std::memcmp (store.right.data(), right, bytes) != 0)
        return false;
    const auto positiveZero = [] (float sample) { return sample == 0.0f && ! std::signbit (sample); };
    return std::all_of (store.left.begin() + (std::ptrdiff_t) count, store.left.end(), positiveZero)
           && std::all_of (store.right.begin() + (std::ptrdiff_t) count, store.right.end(), positiveZero);
}
} // namespace

ResponseEngines::UnshapedResponses::UnshapedResponses() : silence (new Unshaped()) {}

std::shared_ptr<const ResponseEngines::Unshaped> ResponseEngines::UnshapedResponses::of (const PreparedResponse& prepared, int first,
                                                                                          std::size_t offset) noexcept
{
    const auto available = (std::size_t) juce::jmax (0, prepared.count);
    const auto count = available > offset ? std::min (available - offset, maxResponseLength) : std::size_t (0);
    if (first + 1 >= prepared.samples.getNumChannels() || count == 0)
        return silence;
    const float* left = prepared.samples.getReadPointer (first, (int) offset);
    const float* right = prepared.samples.getReadPointer (first + 1, (int) offset);

    try
    {
        const std::lock_guard<std::mutex> guard (lock);
        held.erase (std::remove_if (held.begin(), held.end(), [] (const auto& entry) { return entry.expired(); }), held.end());
        for (const auto& entry : held)
            if (auto store = entry.lock(); store != nullptr && holds (*store, left, right, count))
                return store;

        // Made apart from its count, so that its memory goes with the last set that holds it.
        std::shared_ptr<Unshaped> made (new Unshaped());
        std::copy_n (left, count, made->left.begin());
        std::copy_n (right, count, made->right.begin());
        held.push_back (made);
        return made;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void* ResponseEngines::operator new (std::size_t size)
{
   #if defined(__linux__)
    // Mapped for the set alone, so that deleting it gives the memory back to the system at once:
    // from the allocator, a freed set would stay in the loading thread's arena, and an instance
    // that changed its response once would keep a second set's worth for good.
    const auto rounded = mappedSize (size);
    void* mapped = mmap (nullptr, rounded + memoryAlignment, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    // Aligned to a huge page: the part before the boundary and after the set is given back.
    const auto start = reinterpret_cast<std::uintptr_t> (mapped);
    const auto aligned = (start + memoryAlignment - 1) / memoryAlignment * memoryAlignment;
    if (aligned > start)
        munmap (mapped, aligned - start);
    if (const auto after = start + rounded + memoryAlignment - (aligned + rounded); after > 0)
        munmap (reinterpret_cast<void*> (aligned + rounded), after);
    auto* memory = reinterpret_cast<void*> (aligned);
    // Advice, given before the constructor first touches the pages; a kernel without
    // transparent huge pages refuses it and maps ordinary pages.
    madvise (memory, rounded, MADV_HUGEPAGE);
   #if DRIFTCOIL_LEAK_CHECKED
    // The leak checker looks for pointers in the heap, not in mappings of our own: the set's
    // transform setups would look lost.
    __lsan_register_root_region (memory, rounded);
   #endif
    return memory;
   #else
    return ::operator new (size);
   #endif
}

void ResponseEngines::operator delete (void* memory, std::size_t size) noexcept
{
   #if defined(__linux__)
   #if DRIFTCOIL_LEAK_CHECKED
    __lsan_unregister_root_region (memory, mappedSize (size));
   #endif
    munmap (memory, mappedSize (size));
   #else
    ::operator delete (memory);
    juce::ignoreUnused (size);
   #endif
}

std::size_t ResponseEngines::mappedSize (std::size_t size) noexcept
{
   #if defined(__linux__)
    static const auto page = (std::size_t) juce::jmax (4096L, sysconf (_SC_PAGESIZE));
   #else
    constexpr std::size_t page = 4096;
   #endif
    return (size + page - 1) / page * page;
}

ResponseEngines::ResponseEngines()
{
    // The head and the tail's first engine take the same blocks: one transform serves both.
    headLeft.publishInputTo (&headInputLeft);
    headRight.publishInputTo (&headInputRight);
    tailLeft.shareInputFrom (&headInputLeft);
    tailRight.shareInputFrom (&headInputRight);
    // The two channels transform their large partitions in different calls.
    tailLeft.setPhase (0);
    tailRight.setPhase (1);
}

void ResponseEngines::reset() noexcept
{
    if (cross != nullptr)
        cross->reset();
    if (later != nullptr)
        later->reset();
    std::fill (delayLeft.begin(), delayLeft.end(), 0.0f);
    std::fill (delayRight.begin(), delayRight.end(), 0.0f);
    delayPosition = 0;
    headLeft.reset();
    headRight.reset();
    tailLeft.reset();
    tailRight.reset();
    // Silent engines: every step must be written again.
    builtSteps.fill ({});
}

void ResponseEngines::setTailLookahead (std::size_t lookahead) noexcept
{
    tailLookahead = lookahead;
    if (cross != nullptr)
        cross->setTailLookahead (lookahead);
    if (later != nullptr)
        later->setTailLookahead (lookahead);
    tailLeft.setLookahead (lookahead);
    tailRight.setLookahead (lookahead > tailStagger ? lookahead - tailStagger : 0);
}

bool ResponseEngines::install (const PreparedResponse& prepared, const std::function<bool()>& abandon) noexcept
{
    return installFrom (prepared, 0, abandon);
}

bool ResponseEngines::installFrom (const PreparedResponse& prepared, std::size_t offset, const std::function<bool()>& abandon) noexcept
{
    // Made or given back as the response needs them, never on the audio thread.
    const bool trueStereo = prepared.samples.getNumChannels() >= 4;
    const bool longer = prepared.playsLonger && (std::size_t) juce::jmax (0, prepared.count) > offset + maxResponseLength;
    try
    {
        if (trueStereo && cross == nullptr)
        {
            cross = std::make_unique<ResponseEngines>();
            cross->setTailLookahead (tailLookahead);
        }
        if (longer && later == nullptr)
        {
            later = std::make_unique<ResponseEngines>();
            later->setTailLookahead (tailLookahead);
            delayLeft.assign (maxResponseLength, 0.0f);
            delayRight.assign (maxResponseLength, 0.0f);
        }
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    if (! trueStereo)
        cross.reset();
    if (! longer)
    {
        later.reset();
        delayLeft = {};
        delayRight = {};
    }

    return installChannels (prepared, 0, offset, abandon)
           && (cross == nullptr || cross->installChannels (prepared, 2, offset, abandon))
           && (later == nullptr || later->installFrom (prepared, offset + maxResponseLength, abandon));
}

bool ResponseEngines::installChannels (const PreparedResponse& prepared, int first, std::size_t offset,
                                       const std::function<bool()>& abandon) noexcept
{
    reset();
    auto store = unshapedResponses->of (prepared, first, offset);
    if (store == nullptr)
        return false;
    unshaped = std::move (store);
    for (std::size_t p = 0; p < headPartitions + tailPartitions; ++p)
    {
        if (abandon != nullptr && abandon())
            return false;
        const auto* left = unshaped->left.data() + p * partitionSize;
        const auto* right = unshaped->right.data() + p * partitionSize;
        if (p < headPartitions)
        {
            headLeft.loadPartition (p, left);
            headRight.loadPartition (p, right);
        }
        else
        {
            tailLeft.loadPartition (p - headPartitions, left);
            tailRight.loadPartition (p - headPartitions, right);
        }
    }

    // The engines now hold the response unshaped, which is what a rebuild with a factor of 1
    // (envelope 1 throughout) writes.
    builtSteps.fill ({ 1.0f, 1.0f, 1.0f, true });
    seconds = prepared.seconds;
    count = prepared.count;
    hostRate = prepared.hostRate;
    rateScale = prepared.rateScale;
    return true;
}

void ResponseEngines::writeDecayStep (std::size_t step, float& envelope, float factor) noexcept
{
    // The cross paths take the same envelope; the later part the envelope it has that many samples on.
    if (cross != nullptr)
    {
        auto crossEnvelope = envelope;
        cross->writeDecayStep (step, crossEnvelope, factor);
    }
    if (later != nullptr)
    {
        auto laterEnvelope = (float) ((double) envelope * std::pow ((double) factor, (double) maxResponseLength));
        later->writeDecayStep (step, laterEnvelope, factor);
    }
    const bool spread = tailLeft.getLookahead() > 0;
    auto& built = builtSteps[step];
    if (built.valid && built.factor == factor && built.envelopeIn == envelope)
    {
        envelope = built.envelopeOut;
        return;
    }
    built = { factor, envelope, 0.0f, true };

    alignas (16) std::array<float, partitionSize> left, right;
    const auto& source = *unshaped;
    for (auto p = step * partitionsPerStep; p < (step + 1) * partitionsPerStep; ++p)
    {
        const auto offset = p * partitionSize;
        for (std::size_t s = 0; s < partitionSize; ++s)
        {
            left[s] = envelope * source.left[offset + s];
            right[s] = envelope * source.right[offset + s];
            envelope *= factor;
        }

        if (p < headPartitions)
        {
            headRight.loadPartition (p, right.data());
            headLeft.loadPartition (p, left.data());
        }
        else if (spread)
        {
            // Spread engines transform their partitions a slice at a time, before any block uses them.
            tailRight.queuePartition (p - headPartitions, right.data());
            tailLeft.queuePartition (p - headPartitions, left.data());
        }
        else
        {
            tailRight.loadPartition (p - headPartitions, right.data());
            tailLeft.loadPartition (p - headPartitions, left.data());
        }
    }
    built.envelopeOut = envelope;
}

namespace
{
/** One run of a part's four signals (heads' and tails' inputs, then outputs), added into the
    outputs of the set it belongs to. */
struct PartRun
{
    static constexpr std::size_t maxLength = 128;
    alignas (16) std::array<float, maxLength> headL, headR, tailL, tailR;

    void addInto (float* toHeadL, float* toHeadR, float* toTailL, float* toTailR, std::size_t length) const noexcept
    {
        for (std::size_t i = 0; i < length; ++i)
        {
            toHeadL[i] += headL[i];
            toHeadR[i] += headR[i];
            toTailL[i] += tailL[i];
            toTailR[i] += tailR[i];
        }
    }
};
} // namespace

void ResponseEngines::processAll (float* headL, float* headR, float* tailL, float* tailR, std::size_t samples) noexcept
{
    if (later != nullptr)
        processWithLater (headL, headR, tailL, tailR, samples);
    else if (cross != nullptr)
        processTrueStereo (headL, headR, tailL, tailR, samples);
    else
        processOwn (headL, headR, tailL, tailR, samples);
}

void ResponseEngines::processOwn (float* headL, float* headR, float* tailL, float* tailR, std::size_t samples) noexcept
{
    headLeft.processAll (headL, samples);
    headRight.processAll (headR, samples);
    tailLeft.processAll (tailL, samples);
    tailRight.processAll (tailR, samples);
}

void ResponseEngines::processTrueStereo (float* headL, float* headR, float* tailL, float* tailR, std::size_t samples) noexcept
{
    // The cross set hears the inputs swapped (its left engines hold right to left, its right
    // ones left to right) and adds into the same outputs, its right tail as early as ours.
    PartRun crossed;
    for (std::size_t done = 0; done < samples; done += PartRun::maxLength)
    {
        const auto length = std::min (PartRun::maxLength, samples - done);
        std::copy_n (headR + done, length, crossed.headL.data());
        std::copy_n (headL + done, length, crossed.headR.data());
        std::copy_n (tailR + done, length, crossed.tailL.data());
        std::copy_n (tailL + done, length, crossed.tailR.data());
        processOwn (headL + done, headR + done, tailL + done, tailR + done, length);
        cross->processAll (crossed.headL.data(), crossed.headR.data(), crossed.tailL.data(), crossed.tailR.data(), length);
        crossed.addInto (headL + done, headR + done, tailL + done, tailR + done, length);
    }
}

void ResponseEngines::processWithLater (float* headL, float* headR, float* tailL, float* tailR, std::size_t samples) noexcept
{
    // The later part hears the input maxResponseLength samples late, through the delay line
    // (the heads' and the tails' inputs are the same samples), and adds into the same outputs.
    PartRun delayed;
    for (std::size_t done = 0; done < samples; done += PartRun::maxLength)
    {
        const auto length = std::min (PartRun::maxLength, samples - done);
        for (std::size_t i = 0; i < length; ++i)
        {
            delayed.headL[i] = delayed.tailL[i] = delayLeft[delayPosition];
            delayed.headR[i] = delayed.tailR[i] = delayRight[delayPosition];
            delayLeft[delayPosition] = headL[done + i];
            delayRight[delayPosition] = headR[done + i];
            if (++delayPosition == delayLeft.size())
                delayPosition = 0;
        }
        if (cross != nullptr)
            processTrueStereo (headL + done, headR + done, tailL + done, tailR + done, length);
        else
            processOwn (headL + done, headR + done, tailL + done, tailR + done, length);
        later->processAll (delayed.headL.data(), delayed.headR.data(), delayed.tailL.data(), delayed.tailR.data(), length);
        delayed.addInto (headL + done, headR + done, tailL + done, tailR + done, length);
    }
}

void ResponseEngines::skipSilence (std::size_t samples) noexcept
{
    // Only after ringSamples() of zeros: the delay line holds nothing but zeros.
    if (later != nullptr)
    {
        later->skipSilence (samples);
        delayPosition = (delayPosition + samples) % delayLeft.size();
    }
    if (cross != nullptr)
        cross->skipSilence (samples);
    headLeft.skipSilence (samples);
    headRight.skipSilence (samples);
    tailLeft.skipSilence (samples);
    tailRight.skipSilence (samples);
}
