/*
 * Each parameterised test takes an index into expected::responses and looks the bytes up by that
 * entry's identifier. The header test reads raw offsets, the decoding test checks what JUCE's
 * reader reports, and the sound test holds the figures from measure against fixed limits. measure
 * decodes a response, walks its samples and has PinkNoiseWetLevel convolve it with noise. Its
 * results stay in a static cache, so the bank-wide comparison at the end reuses what earlier tests
 * in the same process computed.
 */
#include "resources/ExpectedResources.h"

#include <BinaryData.h>
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <pffft.h>

#include <cmath>
#include <map>
#include <memory>

// The embedded impulse responses: their exact file layout, and what they must sound like
// through the chain: loud enough, never clipping, no DC, a decorrelated stereo tail, and
// silent before the engines cut them.

namespace
{
constexpr double sampleRate = 44100.0;
// About 4.97 s at 44.1 kHz. PinkNoiseWetLevel uses it twice: to cut the response, and to skip the
// start of the output where the convolution is still building up.
constexpr int engineLength = 219136;            // samples the convolution engines hold
// 10^(-24/20), an amplitude factor, so it is squared wherever it scales a power.
constexpr double wetScaling = 0.0630957;        // the chain's -24 dB on the wet path

const expected::Response& responseAt (int index) { return expected::responses[(size_t) index]; }

// Copies the resource. An unknown identifier gives an empty block, which the size check in the
// layout test then rejects.
juce::MemoryBlock bytesOf (int index)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (responseAt (index).identifier, size);
    return data != nullptr ? juce::MemoryBlock (data, (size_t) size) : juce::MemoryBlock();
}

// These readers do no bounds check: the caller must have established the block's size first.
uint32_t le32 (const juce::MemoryBlock& b, size_t at) { return juce::ByteOrder::littleEndianInt (static_cast<const char*> (b.getData()) + at); }
uint16_t le16 (const juce::MemoryBlock& b, size_t at) { return juce::ByteOrder::littleEndianShort (static_cast<const char*> (b.getData()) + at); }
// The explicit length of 4 is needed because chunk tags carry no terminator; it also keeps the
// trailing space of "fmt ".
std::string tagAt (const juce::MemoryBlock& b, size_t at) { return std::string (static_cast<const char*> (b.getData()) + at, 4); }

/** Decoded the way the plug-in decodes it: JUCE's WAV reader over the embedded bytes. */
juce::AudioBuffer<float> decode (int index)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (responseAt (index).identifier, size);
    // The stream refers to the embedded bytes without copying them, which works because they are
    // static data.
    auto stream = std::make_unique<juce::MemoryInputStream> (data, (size_t) size, false);
    // The reader takes ownership of the released stream, and the true flag has JUCE delete it if
    // no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer (2, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

/** Pink noise (Paul Kellet's filter on white noise), fixed seed. */
std::vector<float> pinkNoise (int length)
{
    // The fixed seed makes the measured levels repeatable, so a response near a limit cannot pass
    // on one run and fail on the next.
    juce::Random random (20240611);
    std::vector<float> out ((size_t) length);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (auto& s : out)
    {
        const double white = random.nextFloat() * 2.0 - 1.0;
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        s = (float) (b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362);
        // Updated after the sum on purpose: b6 contributes the previous sample's white noise, a
        // one-sample delay.
        b6 = white * 0.115926;
    }
    return out;
}

/** Wet level of the response (both channels, cut to the engines' length) for pink noise
    at Mix 1, relative to the dry level, in dB: FFT convolution, steady-state part only. */
class PinkNoiseWetLevel
{
public:
    // Prepares the half of the convolution that is common to all responses: the noise spectrum and
    // the noise power. Afterwards the input buffer is free for decibels to overwrite.
    PinkNoiseWetLevel() : setup (pffft_new_setup (fftSize, PFFFT_REAL))
    {
        auto noise = pinkNoise (noiseLength);
        // The dry power is averaged over the same samples as the wet power in decibels, so the
        // ratio compares like with like.
        for (int i = engineLength; i < noiseLength; ++i)
            noisePower += (double) noise[(size_t) i] * noise[(size_t) i];
        noisePower /= noiseLength - engineLength;

        std::copy (noise.begin(), noise.end(), input.get());
        std::fill (input.get() + noiseLength, input.get() + fftSize, 0.0f);
        pffft_transform (setup, input.get(), noiseSpectrum.get(), work.get(), PFFFT_FORWARD);
    }

    ~PinkNoiseWetLevel() { pffft_destroy_setup (setup); }

    // Convolves each channel with the stored noise spectrum and averages both channels' power. A
    // convolved power 63 times the noise power gives 63 * 0.00398 = 0.25, or about -6 dB. Calls
    // overwrite the shared work buffers, so they must not overlap.
    double decibels (const juce::AudioBuffer<float>& ir)
    {
        double wetPower = 0.0;
        for (int ch = 0; ch < 2; ++ch)
        {
            const int n = std::min (ir.getNumSamples(), engineLength);
            std::fill (input.get(), input.get() + fftSize, 0.0f);
            std::copy (ir.getReadPointer (ch), ir.getReadPointer (ch) + n, input.get());
            pffft_transform (setup, input.get(), irSpectrum.get(), work.get(), PFFFT_FORWARD);
            // pffft adds into the product, so without clearing it the right channel would include
            // the left one's result.
            std::fill (product.get(), product.get() + fftSize, 0.0f);
            // pffft's transforms are unscaled, and a forward and backward pair multiplies by
            // fftSize; the factor here cancels that. The spectra stay in pffft's internal order,
            // which this call expects.
            pffft_zconvolve_accumulate (setup, noiseSpectrum.get(), irSpectrum.get(), product.get(), 1.0f / fftSize);
            pffft_transform (setup, product.get(), input.get(), work.get(), PFFFT_BACKWARD);
            // From engineLength on, each output sample has the whole cut response behind it.
            // Stopping at noiseLength leaves out the decay after the noise ends.
            for (int i = engineLength; i < noiseLength; ++i)
                wetPower += (double) input[(size_t) i] * input[(size_t) i];
        }
        wetPower /= 2.0 * (noiseLength - engineLength);
        return 10.0 * std::log10 (wetPower * wetScaling * wetScaling / noisePower);
    }

private:
    struct Free { void operator() (float* p) const { pffft_aligned_free (p); } };
    using Buffer = std::unique_ptr<float[], Free>;
    // pffft needs SIMD-aligned memory, which must go back through its own free function, hence the
    // custom deleter.
    static Buffer allocate() { return Buffer ((float*) pffft_aligned_malloc (fftSize * sizeof (float))); }

    static constexpr int fftSize = 1 << 20;
    // 829440 samples. Noise plus response give at most 829440 + 219136 - 1 = 1048575 output
    // samples, one less than the FFT size, so the circular convolution never wraps its tail onto
    // the start.
    static constexpr int noiseLength = fftSize - engineLength;
    PFFFT_Setup* setup;
    Buffer input = allocate(), noiseSpectrum = allocate(), irSpectrum = allocate(), product = allocate(), work = allocate();
    double noisePower = 0.0;
};

/** What the sound requirements look at, measured once per response. */
struct Measurements
{
    double peak = 0.0;               ///< largest absolute sample
    double dcGain[2] {};             ///< sum of the samples, per channel
    double tailCorrelation = 1.0;    ///< left/right correlation from 0.3 s to 2.5 s
    double loudestLateDb = 0.0;      ///< loudest 10 ms window after 4.4 s, dB relative to the peak
    double wetDb = 0.0;              ///< pink-noise wet level at Mix 1, dB relative to dry
};

// The returned reference stays valid while further responses are measured, because inserting into
// a std::map does not move its existing elements.
const Measurements& measure (int index)
{
    static std::map<int, Measurements> cache;
    static PinkNoiseWetLevel wetLevel;
    if (auto it = cache.find (index); it != cache.end())
        return it->second;

    const auto ir = decode (index);
    Measurements m;
    const int n = ir.getNumSamples();
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double l = ir.getSample (0, i), r = ir.getSample (1, i);
        m.peak = std::max ({ m.peak, std::abs (l), std::abs (r) });
        m.dcGain[0] += l;
        m.dcGain[1] += r;
        // Skips the first 0.3 s so that the early part, which may be alike in both channels, does
        // not count towards the tail's correlation.
        if (i >= (int) (0.3 * sampleRate) && i < (int) (2.5 * sampleRate))
        {
            lr += l * r; ll += l * l; rr += r * r;
        }
    }
    m.tailCorrelation = lr / std::sqrt (ll * rr);

    const int window = (int) (0.01 * sampleRate);
    double loudestLate = 0.0;
    // Windows are 441 samples, starting at about sample 194040; an incomplete last window is
    // ignored.
    for (int start = (int) (4.4 * sampleRate); start + window <= n; start += window)
    {
        double power = 0.0;
        for (int i = start; i < start + window; ++i)
            power += 0.5 * (ir.getSample (0, i) * ir.getSample (0, i) + ir.getSample (1, i) * ir.getSample (1, i));
        loudestLate = std::max (loudestLate, power / window);
    }
    // The tiny offset keeps the logarithm finite: a response with nothing after 4.4 s reads as
    // -300 dB and passes.
    m.loudestLateDb = 10.0 * std::log10 (loudestLate / (m.peak * m.peak) + 1e-30);
    m.wetDb = wetLevel.decibels (ir);
    return cache.emplace (index, m).first->second;
}

class EmbeddedResponse : public ::testing::TestWithParam<int> {};
} // namespace

TEST_P (EmbeddedResponse, IsRiffWaveWithJunkFmtAndDataChunksOf24BitStereoPcm)
{
    const auto bytes = bytesOf (GetParam());
    const auto frames = (uint32_t) responseAt (GetParam()).frames;
    // Two channels of 3 bytes make 6 bytes per frame after an 80-byte header. This must be an
    // ASSERT, since the reads below use fixed offsets: a missing or short resource stops here.
    ASSERT_EQ (bytes.getSize(), 80u + 6u * frames);

    EXPECT_EQ (tagAt (bytes, 0), "RIFF");
    // The RIFF size leaves out its own tag and size field: 100 frames make 680 bytes and a stored
    // value of 672.
    EXPECT_EQ (le32 (bytes, 4), bytes.getSize() - 8);
    EXPECT_EQ (tagAt (bytes, 8), "WAVE");
    EXPECT_EQ (tagAt (bytes, 12), "JUNK");
    // The 28-byte payload starts at 20 and so puts the "fmt " chunk at 48.
    EXPECT_EQ (le32 (bytes, 16), 28u);
    EXPECT_EQ (tagAt (bytes, 48), "fmt ");
    EXPECT_EQ (le32 (bytes, 52), 16u);
    EXPECT_EQ (le16 (bytes, 56), 1u);          // integer PCM
    EXPECT_EQ (le16 (bytes, 58), 2u);          // channels
    EXPECT_EQ (le32 (bytes, 60), 44100u);
    EXPECT_EQ (le32 (bytes, 64), 44100u * 6u); // bytes per second
    EXPECT_EQ (le16 (bytes, 68), 6u);          // block align
    EXPECT_EQ (le16 (bytes, 70), 24u);
    EXPECT_EQ (tagAt (bytes, 72), "data");
    EXPECT_EQ (le32 (bytes, 76), 6u * frames);
}

TEST_P (EmbeddedResponse, DecodesWithJuceToTheTableLength)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (responseAt (GetParam()).identifier, size);
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, responseAt (GetParam()).frames);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
}

TEST_P (EmbeddedResponse, MeetsTheSoundRequirements)
{
    const auto& m = measure (GetParam());
    SCOPED_TRACE (responseAt (GetParam()).fileName);

    EXPECT_GT (m.peak, 0.0);
    // A largest sample of about 0.944 is the most that passes.
    EXPECT_LE (20.0 * std::log10 (m.peak), -0.5) << "clips";
    for (double dc : m.dcGain)
        EXPECT_LT (std::abs (dc) * wetScaling, 0.01) << "DC gain through the wet path above -40 dB";
    EXPECT_LT (std::abs (m.tailCorrelation), 0.3) << "left and right tails not decorrelated";
    EXPECT_LE (m.loudestLateDb, -80.0) << "audible after 4.4 s, where the engines cut";
    EXPECT_GE (m.wetDb, -6.0);
    EXPECT_LE (m.wetDb, 0.0);
}

INSTANTIATE_TEST_SUITE_P (Bank, EmbeddedResponse, ::testing::Range (0, (int) expected::responses.size()));

TEST (EmbeddedResponses, WetLevelsAreMatchedAcrossTheBank)
{
    double lowest = 1e9, highest = -1e9;
    for (int i = 0; i < (int) expected::responses.size(); ++i)
    {
        lowest = std::min (lowest, measure (i).wetDb);
        highest = std::max (highest, measure (i).wetDb);
    }
    // Tighter than the per-response range: levels of -5 dB and -1 dB each pass on their own but
    // fail here, being 4 dB apart.
    EXPECT_LE (highest - lowest, 2.0) << "from " << lowest << " dB to " << highest << " dB";
}
