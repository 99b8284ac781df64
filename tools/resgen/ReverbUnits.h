#pragma once

// Models of the units the bank is made of, run offline on an impulse. References:
// Valimaki, Parker and Abel, "Parametric spring reverberation effect", JAES 58(7), 2010
// (spring loops); Bilbao, "Numerical simulation of spring reverberation", DAFx 2013
// (coherent echo under the chirps). Tape and plate figures: docs/impulse-responses.md.

#include "SynthesisBlocks.h"

#include <array>
#include <memory>

namespace resgen
{
/** Character of one spring tank. */
struct SpringSettings
{
    int springs = 0;            ///< 2 or 3 springs; 0 = no tank
    float decaySeconds = 2.0f;  ///< T60 of the low chirps
    float chirpHz = 4300.0f;    ///< transition frequency fc of the stretched allpasses
    float loopMs = 56.0f;       ///< round trip of the longest-mode chirp
    float splash = 0.15f;       ///< level of the metallic high-chirp loop
    float boingDb = 6.0f;       ///< bass resonance ("boing") boost near 95 Hz
    float topHz = 5000.0f;      ///< upper band limit of the tank's output
    float jitter = 3.0f;        ///< deviation of the loop delay's noise modulation, samples
};

/** A tank of two or three springs of slightly different lengths, summed. Each spring is a
    low-chirp loop of stretched allpasses with a high-chirp loop cross-fed into it, and the
    spectral shaping of the parametric model. The springs run side by side as lanes, so
    their allpass chains advance together. */
class SpringTank
{
public:
    static constexpr size_t maxSprings = 4;
    using Lanes = std::array<float, maxSprings>;

    SpringTank (const SpringSettings& s, float channelScale, uint64_t seed)
        : numSprings (std::min (s.springs, (int) maxSprings)),
          lowCascade (100, stretchFor (s.chirpHz), 0.75f),
          highCascade (160, 1, 0.6f)
    {
        static constexpr float lengths[] = { 1.0f, 1.083f, 0.931f, 1.041f };
        static constexpr float levels[] = { 1.0f, -0.85f, 0.75f, -0.7f };
        for (int k = 0; k < numSprings; ++k)
        {
            const float lengthScale = lengths[k] * channelScale;
            const double loopSamples = s.loopMs * lengthScale * sampleRate / 1000.0;
            auto& spring = springs[(size_t) k];
            spring.lowDelay = (float) std::max (8.0, loopSamples - lowCascade.dcGroupDelay());
            spring.highDelay = (float) std::max (8.0, loopSamples / 2.3 - highCascade.dcGroupDelay());
            lowGain[(size_t) k] = -(float) std::pow (10.0, -3.0 * (loopSamples / sampleRate) / s.decaySeconds);
            highGain[(size_t) k] = -(float) std::pow (10.0, -3.0 * (loopSamples / 2.3 / sampleRate) / (0.55 * s.decaySeconds));
            spring.lowDamping.setCutoff (9000.0);
            spring.highDamping.setCutoff (7000.0);
            spring.jitter = std::make_unique<Wander> (seed + uint64_t { 7919 } * (uint64_t) k, 480.0, s.jitter);
            spring.lowShaping.add (Biquad::highpass (40.0, 0.7071))
                             .add (Biquad::peak (95.0 * std::sqrt (lengthScale), 0.75, s.boingDb))
                             .steepLowpass (std::min ((double) s.topHz, 0.97 * s.chirpHz), 3);
            spring.highShaping.add (Biquad::highpass (0.8 * s.chirpHz, 0.7071))
                              .add (Biquad::lowpass (std::min (11000.0, 2.4 * (double) s.topHz), 0.7071));
            spring.level = levels[k];
            spring.splash = s.splash;
        }
    }

    float processed (float x)
    {
        Lanes lowIn {}, highIn {};
        for (int k = 0; k < numSprings; ++k)
        {
            auto& spring = springs[(size_t) k];
            const float lowBack = spring.lowDamping.processed (spring.lowLine.read (spring.lowDelay + spring.jitter->processed()));
            const float highBack = spring.highDamping.processed (spring.highLine.read (spring.highDelay));
            lowIn[(size_t) k] = x + lowGain[(size_t) k] * lowBack + 0.1f * highBack;
            highIn[(size_t) k] = x + highGain[(size_t) k] * highBack;
        }

        const Lanes low = lowCascade.processed (lowIn);
        const Lanes high = highCascade.processed (highIn);

        float sum = 0.0f;
        for (int k = 0; k < numSprings; ++k)
        {
            auto& spring = springs[(size_t) k];
            spring.lowLine.write (low[(size_t) k]);
            spring.highLine.write (high[(size_t) k]);
            // pre-echo tap at a fifth of the loop: the coherent, non-dispersive wave
            const float coherent = 0.1f * spring.lowLine.read (spring.lowDelay * 0.2f + 1.0f);
            sum += spring.level * (spring.lowShaping.processed (low[(size_t) k] + coherent)
                                   + spring.splash * spring.highShaping.processed (high[(size_t) k]));
        }
        return sum;
    }

private:
    struct Spring
    {
        DelayLine lowLine { 4096 }, highLine { 2048 };
        std::unique_ptr<Wander> jitter;
        OnePoleLowpass lowDamping, highDamping;
        FilterChain lowShaping, highShaping;
        float lowDelay = 0, highDelay = 0, level = 0, splash = 0;
    };

    static int stretchFor (float chirpHz) { return std::max (2, (int) std::lround (sampleRate / (2.0 * chirpHz))); }

    int numSprings;
    StretchedAllpassCascade<maxSprings> lowCascade, highCascade;
    std::array<Spring, maxSprings> springs;
    Lanes lowGain {}, highGain {};
};

/** Character of one tape echo. */
struct TapeSettings
{
    int heads = 0;              ///< playback heads in use (1 to 3); 0 = no tape
    float firstHeadMs = 120.0f; ///< delay of the first head; others at 1.9 and 2.75 times it
    float feedback = 0.45f;     ///< gain from the heads back to the record head
    float toneHz = 5000.0f;     ///< high-frequency loss per pass
    float wowMs = 0.25f;        ///< depth of the slow pitch wander
    float wowHz = 4.0f;         ///< its rate
    float smear = 0.55f;        ///< diffusion of each pass
};

/** A tape loop: record head, up to three playback heads, feedback through the tape's
    losses so each repeat is darker, more smeared and a little more compressed. */
class TapeEcho
{
public:
    TapeEcho (const TapeSettings& s, float channelScale, uint64_t seed)
        : settings (s), tape ((int) (s.firstHeadMs * 2.75f * 1.1f * sampleRate / 1000.0) + 64),
          flutter (seed, 12.0, 0.04f * (float) sampleRate / 1000.0f),
          dispersion (4, 2, 0.45f)
    {
        static constexpr float ratios[] = { 1.0f, 1.9f, 2.75f };
        for (int h = 0; h < 3; ++h)
            headDelay[h] = s.firstHeadMs * ratios[h] * channelScale * (float) sampleRate / 1000.0f;

        // diffusers differ per channel so left and right smear differently
        Random r (seed ^ 0x5eedULL);
        for (int k = 0; k < 3; ++k)
        {
            const double ms = (1.7 + 2.3 * k) * (1.0 + 0.25 * r.bipolar());
            diffusers.emplace_back ((int) (ms * sampleRate / 1000.0), s.smear);
        }
        losses.add (Biquad::highpass (70.0, 0.7071))
              .add (Biquad::lowpass (s.toneHz, 0.6))
              .add (Biquad::peak (110.0, 1.0, 1.5));   // head bump
        wowPhase = (float) (r.bipolar() * pi);
        for (int h = 0; h < s.heads; ++h)
            headGainSum += headGain (h);
    }

    float processed (float x)
    {
        const float wow = settings.wowMs * (float) (sampleRate / 1000.0)
                              * std::sin (wowPhase + (float) (2.0 * pi * settings.wowHz / sampleRate) * (float) n++)
                          + flutter.processed();
        float heads = 0.0f;
        for (int h = 0; h < settings.heads; ++h)
            heads += tape.read (headDelay[h] + wow * (1.0f + 0.4f * (float) h)) * headGain (h);

        // feedback is set for the mix of the heads, so the number of heads does not change the decay
        float record = x + settings.feedback * heads / headGainSum;
        record = std::tanh (1.3f * record) / 1.3f;   // tape saturation: louder passes compress
        record = losses.processed (dispersion.processed ({ record })[0]);
        for (auto& d : diffusers)
            record = d.processed (record);
        tape.write (record);
        return heads;
    }

private:
    static float headGain (int head) { return head == 0 ? 1.0f : 0.8f; }

    TapeSettings settings;
    DelayLine tape;
    Wander flutter;
    StretchedAllpassCascade<1> dispersion;
    std::vector<DiffusingAllpass> diffusers;
    FilterChain losses;
    float headDelay[3] {};
    float headGainSum = 0.0f;
    float wowPhase = 0.0f;
    int64_t n = 0;
};

/** A plate: dense noise from the start, decaying faster in the treble than in the bass. */
inline std::vector<float> plateResponse (int length, float decaySeconds, float brightness, uint64_t seed)
{
    Random random (seed);
    FilterChain lowBand, midBand, highBand, body;
    lowBand.add (Biquad::lowpass (500.0, 0.7071)).add (Biquad::lowpass (500.0, 0.7071));
    midBand.add (Biquad::highpass (500.0, 0.7071)).add (Biquad::highpass (500.0, 0.7071))
           .add (Biquad::lowpass (3500.0, 0.7071)).add (Biquad::lowpass (3500.0, 0.7071));
    highBand.add (Biquad::highpass (3500.0, 0.7071)).add (Biquad::highpass (3500.0, 0.7071))
            .add (Biquad::lowpass (5000.0 + 4000.0 * brightness, 0.7071));
    body.add (Biquad::highpass (60.0, 0.7071)).add (Biquad::highShelf (6000.0, -6.0));

    const double decayLow = 1.15 * decaySeconds, decayMid = decaySeconds, decayHigh = 0.55 * decaySeconds;
    const auto envelope = [] (double t, double t60) { return (float) std::exp (-6.9078 * t / t60); };
    std::vector<float> out ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const float attack = (float) (1.0 - std::exp (-t / 0.006));
        const float white = random.gaussian();
        const float mixed = lowBand.processed (white) * envelope (t, decayLow)
                          + midBand.processed (white) * envelope (t, decayMid)
                          + 0.7f * highBand.processed (white) * envelope (t, decayHigh);
        out[(size_t) i] = body.processed (attack * mixed);
    }
    return out;
}
} // namespace resgen
