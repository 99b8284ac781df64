/*
 * Renders known signals through the whole processor and checks the output against a computed sine,
 * fixed numbers or a second instance. Where a test sets parameters, it does so before prepare(); a
 * response is loaded after prepare(), and only then is audio rendered. Tests that depend on exact
 * block contents or sizes call processBlock() themselves and read the published levels or the
 * decay position after each call.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// The peak is 0.5, which callers divide out or scale. With the 6 dB input gain of the bypass test
// it reaches about 0.998, still under full scale.
float sine (double rate, double frequency, int n, float phase = 0.0f)
{
    return 0.5f * std::sin (2.0f * pi * (float) (frequency * n / rate) + phase);
}

/** Amplitude of a sine of known frequency in audio[from, to): a least-squares fit of a
    sine and a cosine (normal equations, so partial periods do not bias it). */
double amplitudeOf (const float* audio, int from, int to, double rate, double frequency)
{
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (int n = from; n < to; ++n)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * frequency * n / rate;
        const double s = std::sin (w), c = std::cos (w);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += audio[n] * s;
        yc += audio[n] * c;
    }
    // Determinant of the 2x2 normal equations, solved below by Cramer's rule. It is zero for an
    // empty range, so from must be less than to, and it vanishes at 0 Hz and at Nyquist, where one
    // of the two basis waves is zero throughout.
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    // Combining both parts makes the result independent of phase, so the chain's delay does not
    // affect it.
    return std::sqrt (a * a + b * b);
}

TEST (SignalChain, DryPathAtMixZeroIsTheInputDelayedByTheLatencyAndFlat)
{
    // At every supported rate, a settled Mix 0 passes the gain-applied input, 1.5 ms late,
    // within 0.1 dB up to 20 kHz (or near Nyquist).
    for (double rate : { 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        // Stays clear of Nyquist at low rates: 22050 Hz gives 9922.5 Hz, while 48000 Hz and above
        // give 20000 Hz.
        const double top = std::min (20000.0, 0.45 * rate);
        for (double frequency : { 50.0, 1000.0, 5000.0, top })
        {
            ProcessorHarness h;
            h.set ("Mix", 0.0f);
            h.set ("Input Gain", -6.0f);
            h.set ("Output Gain", 3.0f);
            h.prepare (rate);
            const int length = (int) (0.25 * rate);
            auto out = h.render (length, [&] (int, int n) { return sine (rate, frequency, n); });

            // Only the second half is measured, so start-up and any parameter smoothing have an
            // eighth of a second to settle.
            const int from = length / 2;
            // Both gains apply on the dry path: -6 + 3 = -3 dB, a factor of about 0.708, so the
            // expected amplitude is about 0.354.
            const double gain = std::pow (10.0, (-6.0 + 3.0) / 20.0);
            EXPECT_NEAR (juce::Decibels::gainToDecibels (amplitudeOf (out.getReadPointer (0), from, length, rate, frequency) / (0.5 * gain)),
                         0.0, 0.1) << frequency << " Hz";

            // The delay: the input shifted by the reported latency, 1.5 ms in whole samples.
            const int delay = AudioPluginAudioProcessor::latencySamplesFor (rate);
            // The fitted amplitude cannot see a wrong delay, so this compares sample by sample
            // with the shifted input. It reads channel 1 where the fit read channel 0, which
            // covers both sides.
            double worst = 0;
            for (int n = from; n < length; ++n)
                worst = std::max (worst, (double) std::abs (out.getSample (1, n) - (float) gain * sine (rate, frequency, n - delay)));
            EXPECT_LT (worst, 1e-5) << frequency << " Hz";
        }
    }
}

TEST (SignalChain, BypassFadesToTheGainAppliedInputDelayedByTheLatency)
{
    ProcessorHarness h;
    h.set ("Bypass", 1.0f);
    h.set ("Input Gain", 6.0f);
    h.set ("Output Gain", -12.0f);
    h.prepare (44100.0);
    h.load (23);
    // The channels carry 440 Hz and 540 Hz, so swapped or mixed channels would fail too.
    auto out = h.render (8192, [] (int ch, int n) { return sine (44100.0, 440.0 + 100 * ch, n); });

    // No output gain, and the host's delay compensation still holds: 66 samples late.
    const float gain = std::pow (10.0f, 6.0f / 20.0f);
    // The first 4096 samples are left out because the fade to the bypassed signal may still be
    // running there.
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 4096; n < 8192; ++n)
            ASSERT_NEAR (out.getSample (ch, n), gain * sine (44100.0, 440.0 + 100 * ch, n - 66), 1e-4f) << ch << " " << n;
}

TEST (SignalChain, MonoHoldsTheRightResultOfTheChainFedOnBothSides)
{
    ProcessorHarness mono, stereo;
    for (auto* h : { &mono, &stereo })
    {
        h->set ("Mix", 0.7f);
        h->set ("HiFi", 1.0f);
        h->prepare (48000.0, h == &mono ? 1 : 2);
        h->load (3);
    }
    // Bursts of 200 samples every 4000 leave long gaps in which only the reverb's tail sounds. The
    // channel number is ignored, so both stereo inputs get the same signal as the mono one.
    auto signal = [] (int, int n) { return sine (48000.0, 220.0, n) * (n % 4000 < 200 ? 1.0f : 0.0f); };
    auto monoOut = mono.render (24000, signal, 1, 300);
    auto stereoOut = stereo.render (24000, signal, 2, 300);
    // Equality is exact: mono must take the same arithmetic path as stereo's right channel, not
    // merely come close.
    for (int n = 0; n < 24000; ++n)
        ASSERT_EQ (monoOut.getSample (0, n), stereoOut.getSample (1, n)) << n;
}

TEST (SignalChain, PublishesLevelsAndHandlesEmptyAndClearedBlocks)
{
    ProcessorHarness h;
    h.prepare (44100.0);
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    block.setSample (0, 10, 0.5f);
    block.setSample (1, 20, -0.25f);
    h->processBlock (block, midi);
    // The level is the block's absolute peak in decibels: 0.5 gives -6.02 dB and -0.25 gives
    // -12.04 dB. An RMS over 256 samples would read about -30 dB on the left.
    EXPECT_NEAR (h->inputLevelLeft.load(), -6.0206f, 1e-3f);
    EXPECT_NEAR (h->inputLevelRight.load(), -12.0412f, 1e-3f);
    EXPECT_GT (h->outputLevelLeft.load(), -100.0f);

    const auto position = h->decayPosition();
    juce::AudioBuffer<float> empty (2, 0);
    h->processBlock (empty, midi);
    // A block without samples resets the meters to the -100 dB floor instead of leaving the last
    // reading standing.
    for (auto* level : { &h->inputLevelLeft, &h->inputLevelRight, &h->outputLevelLeft, &h->outputLevelRight })
        EXPECT_EQ (level->load(), -100.0f);
    EXPECT_EQ (h->decayPosition(), position);

    juce::AudioBuffer<float> cleared (2, 64);
    cleared.clear(); // flagged clear: its samples are not measured
    h->processBlock (cleared, midi);
    EXPECT_EQ (h->inputLevelLeft.load(), -100.0f);
    EXPECT_EQ (h->inputLevelRight.load(), -100.0f);
    // The processor has written into the buffer, so JUCE's clear flag must be gone; otherwise
    // later buffer operations could treat the output as silence.
    EXPECT_FALSE (cleared.hasBeenCleared());
}

TEST (SignalChain, DecayPassAdvancesOncePerSampleWhateverTheBlockSize)
{
    ProcessorHarness h;
    h.prepare (44100.0);
    juce::MidiBuffer midi;
    std::uint64_t expected = 0;
    for (int size : { 1, 4096, 100, 8192, 0, 8192, 37 })
    {
        juce::AudioBuffer<float> block (2, size);
        block.clear();
        h->processBlock (block, midi);
        // The position wraps at the cycle length, and the block of 0 samples must leave it where
        // it was. Silent blocks count like others.
        expected = (expected + (std::uint64_t) size) % AudioPluginAudioProcessor::decayCycleLength;
        EXPECT_EQ (h->decayPosition(), expected) << size;
    }
}

TEST (SignalChain, NonFiniteOrAbsurdInputNeverBreaksThePlugIn)
{
    ProcessorHarness poisoned, clean;
    for (auto* h : { &poisoned, &clean })
    {
        h->set ("Mix", 0.5f);
        h->set ("HiFi", 1.0f);
        h->set ("Drive", 20.0f);
        h->prepare (44100.0);
        h->load (23);
    }
    auto music = [] (int ch, int n) { return sine (44100.0, 330.0 + ch, n); };
    // The two finite values are also dangerous: 3.0e38 is close to the largest float, and the
    // square of -1.0e30 overflows.
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 3.0e38f, -1.0e30f };

    auto a = poisoned.render (4096, [&] (int ch, int n) { return n >= 1000 && n < 1005 ? bad[n - 1000] : music (ch, n); });
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < 4096; ++n)
            ASSERT_TRUE (std::isfinite (a.getSample (ch, n))) << n;

    // Once the input is sane again the reverb carries on, finite and alive.
    auto later = poisoned.render (44100 * 6, music);
    double energy = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < later.getNumSamples(); ++n)
        {
            ASSERT_TRUE (std::isfinite (later.getSample (ch, n)));
            energy += later.getSample (ch, n) * later.getSample (ch, n);
        }
    // Finite output alone would also pass if the reverb had gone silent for good. Over 529,200
    // samples this asks for an RMS above roughly 0.0014.
    EXPECT_GT (energy, 1.0);

    // The published levels stay numbers too.
    juce::AudioBuffer<float> nan (2, 64);
    nan.clear();
    // The NaN comes before the real peak, so a running maximum that got stuck on it would miss the
    // 0.5.
    nan.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    nan.setSample (0, 4, 0.5f);
    juce::MidiBuffer midi;
    poisoned->processBlock (nan, midi);
    EXPECT_NEAR (poisoned->inputLevelLeft.load(), -6.02f, 0.01f);
}

TEST (SignalChain, AFreshInstanceReverberatesWithTheDefaultResponse)
{
    // A host may never open the window: the default response plays from the first prepare,
    // exactly as if it had been selected afterwards.
    auto burst = [] (int, int n) { return n < 441 ? sine (44100.0, 1000.0, n) : 0.0f; };
    ProcessorHarness fresh, selected;
    for (auto* h : { &fresh, &selected })
    {
        h->set ("Mix", 1.0f);
        h->set ("Modulate", 0.0f);
        h->prepare (44100.0);
    }
    selected.load (AudioPluginAudioProcessor::defaultImpulseResponse);
    EXPECT_EQ (fresh->liveEngines().irLeft(), selected->liveEngines().irLeft());

    auto wet = fresh.render (44100, burst);
    // The burst ends at sample 441, or 507 with the 66 samples of latency, so whatever sounds from
    // 1000 on is reverberation.
    EXPECT_GT (wet.getMagnitude (1000, 44100 - 1000), 0.05f);
    auto expected = selected.render (44100, burst);
    for (int n = 0; n < 44100; n += 7)
        ASSERT_EQ (wet.getSample (1, n), expected.getSample (1, n)) << n;
}
} // namespace
