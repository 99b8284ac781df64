// A project must sound the same at every session rate: the wet signal, measured in
// seconds, matches what 44.1 or 48 kHz gives for the same input.

#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// Plays one synthetic burst through the processor at many sample rates and compares each result
// with a reference rendered at 44.1 or 48 kHz. Burst supplies the input as a function of time,
// measure renders it and reduces the output to figures that do not depend on the rate, and
// expectSameSound compares two such results within tolerances. Frames line up between rates
// because they are cut in seconds, not samples. A second test checks the engine rate chosen for
// each session rate and the decay position reached at 192 kHz.
constexpr double seconds = 2.3;
constexpr double frameSeconds = 0.05;

/** A 30 ms burst of 120 partials from 60 Hz to 8 kHz, defined in continuous time so that
    every rate samples the same sound. */
struct Burst
{
    std::vector<double> frequencies, phases;

    Burst()
    {
        // The fixed seed gives every run the same phases.
        std::mt19937 random (11);
        std::uniform_real_distribution<double> phase (0.0, 2.0 * juce::MathConstants<double>::pi);
        for (int i = 0; i < 120; ++i)
        {
            // Geometric spacing: i = 0 gives 60 Hz and i = 119 gives 8000 Hz, still below the
            // 11025 Hz that a rate of 22050 can carry.
            frequencies.push_back (60.0 * std::pow (8000.0 / 60.0, i / 119.0));
            phases.push_back (phase (random));
        }
    }

    float at (double t) const
    {
        const double start = 0.3, length = 0.03; // after every glide has settled
        if (t < start || t >= start + length)
            return 0.0f;
        // A Hann window, zero at both ends and one after 15 ms, so the burst starts and stops
        // without a step whose wide spectrum would differ between rates.
        const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (t - start) / length);
        double sum = 0;
        for (size_t i = 0; i < frequencies.size(); ++i)
            sum += std::sin (2.0 * juce::MathConstants<double>::pi * frequencies[i] * t + phases[i]);
        return (float) (0.05 * window * sum);
    }
};

struct WetMeasure
{
    // Stays 0 when the output is silent, as no sample then exceeds the threshold.
    double onsetSeconds = 0;
    std::vector<double> framesDb;
    std::vector<double> bandsDb;
};

WetMeasure measure (double rate, double loadRate)
{
    static const Burst burst;
    ProcessorHarness h;
    h.set ("Mix", 1.0f);
    h.prepare (loadRate);
    h.load (23);
    if (loadRate != rate)
    {
        h->releaseResources();
        h.prepare (rate); // the host changes its rate without a new load
    }

    const int length = (int) (rate * seconds);
    auto out = h.render (length, [&] (int, int n) { return burst.at (n / rate); });

    WetMeasure m;
    const float peak = out.getMagnitude (0, length);
    for (int n = 0; n < length; ++n)
        if (std::abs (out.getSample (0, n)) > 0.01f * peak)
        {
            m.onsetSeconds = n / rate;
            break;
        }

    // Rounded, not truncated: 2.3 / 0.05 may land just under 46 and would lose the last frame.
    for (int i = 0; i < (int) std::lround (seconds / frameSeconds); ++i)
    {
        const int start = (int) std::lround (i * frameSeconds * rate);
        // length is truncated while frame edges are rounded, so the last edge could otherwise lie
        // one sample past the buffer.
        const int end = std::min (length, (int) std::lround ((i + 1) * frameSeconds * rate));
        double e = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int n = start; n < end; ++n)
                e += (double) out.getSample (ch, n) * out.getSample (ch, n);
        // Dividing by the rate turns the sum of squares into an integral over time, so twice as
        // many samples give the same level. The tiny offset keeps silence at -300 dB instead of
        // minus infinity.
        m.framesDb.push_back (10.0 * std::log10 (e / rate + 1e-30));
    }

    // Finds the smallest power of two that holds the render: 110400 samples at 48 kHz need order
    // 17, or 131072. The rest of the buffer stays zero.
    int order = 1;
    while ((1 << order) < length)
        ++order;
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    // JUCE's frequency-only transform works in place and needs room for twice the FFT size.
    std::vector<float> data ((size_t) size * 2, 0.0f);
    for (int n = 0; n < length; ++n)
        data[(size_t) n] = out.getSample (0, n) + out.getSample (1, n);
    fft.performFrequencyOnlyForwardTransform (data.data(), true);

    // Third-octave bands from 125 Hz to 8 kHz; the limit of 8001 keeps the last one despite
    // rounding in the repeated multiplication.
    for (double centre = 125.0; centre <= 8001.0; centre *= std::pow (2.0, 1.0 / 3.0))
    {
        const double low = centre / std::pow (2.0, 1.0 / 6.0), high = centre * std::pow (2.0, 1.0 / 6.0);
        double e = 0;
        for (int k = (int) std::ceil (low * size / rate); k <= (int) std::floor (high * size / rate); ++k)
            e += (double) data[(size_t) k] * data[(size_t) k];
        // Dividing by the FFT size undoes the transform's gain in energy (Parseval), and dividing
        // by the rate gives the same time integral as for the frames.
        m.bandsDb.push_back (10.0 * std::log10 (e / ((double) size * rate) + 1e-30));
    }
    return m;
}

void expectSameSound (const WetMeasure& actual, const WetMeasure& reference)
{
    if (std::getenv ("DRIFTCOIL_PRINT_MEASURES") != nullptr)
    {
        std::printf ("onset %.4f vs %.4f\nframes:", actual.onsetSeconds, reference.onsetSeconds);
        for (size_t i = 0; i < actual.framesDb.size(); ++i)
            std::printf (" %.1f", actual.framesDb[i] - reference.framesDb[i]);
        std::printf ("\nbands:");
        for (size_t i = 0; i < actual.bandsDb.size(); ++i)
            std::printf (" %.1f", actual.bandsDb[i] - reference.bandsDb[i]);
        std::printf ("\n");
    }
    EXPECT_NEAR (actual.onsetSeconds, reference.onsetSeconds, 0.003);

    ASSERT_EQ (actual.framesDb.size(), reference.framesDb.size());
    const double loudest = *std::max_element (reference.framesDb.begin(), reference.framesDb.end());
    // The frames of the first 50 ms after the onset, where the level climbs steeply, move
    // with the onset's fraction of a millisecond; every later one holds the same level.
    const auto onsetFrame = (size_t) (reference.onsetSeconds / frameSeconds) + 1;
    for (size_t i = 0; i < reference.framesDb.size(); ++i)
    {
        // Frames 40 dB or more below the loudest are skipped.
        if (reference.framesDb[i] > loudest - 40.0)
        {
            // With an onset at 0.31 s, onsetFrame is 6 + 1 = 7: frames up to 7 may differ by 1 dB,
            // later ones by 0.5 dB.
            EXPECT_NEAR (actual.framesDb[i], reference.framesDb[i], i <= onsetFrame ? 1.0 : 0.5) << "frame at " << (double) i * frameSeconds << " s";
        }
    }

    ASSERT_EQ (actual.bandsDb.size(), reference.bandsDb.size());
    for (size_t i = 0; i < reference.bandsDb.size(); ++i)
        EXPECT_NEAR (actual.bandsDb[i], reference.bandsDb[i], 1.5) << "band " << i;
}

TEST (SampleRates, TheWetSignalSoundsTheSameAtEveryRate)
{
    const auto at44 = measure (44100.0, 44100.0);
    const auto at48 = measure (48000.0, 48000.0);

    struct Case
    {
        double rate, loadRate;
        // Chosen by the playing rate, not the loading rate.
        const WetMeasure& reference;
    };
    const Case cases[] = {
        { 22050.0, 22050.0, at44 }, { 32000.0, 32000.0, at48 }, { 88200.0, 88200.0, at44 },
        { 96000.0, 96000.0, at48 }, { 176400.0, 176400.0, at44 }, { 192000.0, 192000.0, at48 },
        { 352800.0, 352800.0, at44 }, { 384000.0, 384000.0, at48 },
        { 96000.0, 44100.0, at48 }, // a rate change without a reload
        { 44100.0, 192000.0, at44 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, loaded at " + juce::String (c.loadRate) + " Hz");
        expectSameSound (measure (c.rate, c.loadRate), c.reference);
    }
}

TEST (SampleRates, EnginesRunAtTheSameCostPerSecondAtHighRates)
{
    struct Case
    {
        double rate, engineRate;
    };
    // Each expected value is the session rate times or divided by a power of two, such as 319999 /
    // 4 = 79999.75. That is exact in a double, so the comparison needs no tolerance.
    for (auto c : { Case { 22050.0, 44100.0 }, Case { 32000.0, 64000.0 }, Case { 44100.0, 44100.0 }, Case { 79999.0, 79999.0 },
                    Case { 88200.0, 44100.0 }, Case { 96000.0, 48000.0 }, Case { 176400.0, 44100.0 }, Case { 192000.0, 48000.0 },
                    Case { 319999.0, 79999.75 }, Case { 352800.0, 44100.0 }, Case { 384000.0, 48000.0 } })
        EXPECT_EQ (AudioPluginAudioProcessor::engineRateFor (c.rate), c.engineRate) << c.rate;

    // At 192 kHz the decay rebuild follows the engines: one step per 128 engine samples.
    ProcessorHarness h;
    h.prepare (192000.0);
    h.render (4 * 1000 + 3, [] (int, int) { return 0.0f; }, 2, 97);
    // At 192000 / 48000 = 4 session samples per engine sample, 4003 samples make 1000 full groups
    // and three left over, which count as one more.
    EXPECT_EQ (h->decayPosition(), 1001u);
}
} // namespace
