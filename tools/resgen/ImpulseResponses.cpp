/*
 * Synthesises a bank of stereo reverb and echo responses and writes them as 24-bit wave files. An
 * index selects both a file name with its length and a recipe; the recipe drives an impulse
 * through tape echo, spring tank and plate for each channel. The result is then filtered,
 * modulated, driven, faded, brought to a common loudness and freed of DC, in that order, since
 * later stages measure what earlier ones left. Worker threads share only an index counter, a
 * success flag and a report with one slot per response. Seeds depend on index and channel alone,
 * so thread scheduling does not alter the output.
 */
#include "ImpulseResponses.h"

#include "ReverbUnits.h"

#include <pffft.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace resgen
{
namespace
{
/** Post-processing that a name announces. */
struct Variant
{
    float lowCutHz = 30.0f;     ///< high-pass of the whole response
    float highCutHz = 0.0f;     ///< steep low-pass (0 = none): "Limited", "Dark"
    float drive = 0.0f;         ///< 0 = clean; "Overdriven" 1, "Over-Overdriven" 2
    float chorus = 0.0f;        ///< stereo chorus depth in ms: "Wide Chorus"
    float flange = 0.0f;        ///< flanger mix: "Flanged"
    bool reversed = false;      ///< swelling envelope: "Reversed"
};

/** The recipe of one response. */
struct Design
{
    SpringSettings spring;
    TapeSettings tape;
    float plateSeconds = 0.0f;  ///< plate T60; 0 = no plate
    float plateLevel = 0.0f;    ///< plate level against the rest
    float tapeLevel = 1.0f;     ///< echoes heard directly (the spring hears them too)
    float predelayMs = 4.0f;    ///< transducer delay before the first sound
    Variant variant;
};

// Names the fields once so that the recipes below can be single lines. Six of the arguments are
// floats in a row, so two swapped values still compile; keep to the order springs, decay, chirp,
// loop, splash, boing, top.
SpringSettings spring (int springs, float decay, float chirpHz, float loopMs, float splash, float boingDb, float topHz)
{
    SpringSettings s;
    s.springs = springs; s.decaySeconds = decay; s.chirpHz = chirpHz; s.loopMs = loopMs;
    s.splash = splash; s.boingDb = boingDb; s.topHz = topHz;
    return s;
}

TapeSettings tape (int heads, float firstHeadMs, float feedback, float toneHz, float wowMs = 0.25f, float wowHz = 4.0f)
{
    TapeSettings t;
    t.heads = heads; t.firstHeadMs = firstHeadMs; t.feedback = feedback; t.toneHz = toneHz;
    t.wowMs = wowMs; t.wowHz = wowHz;
    return t;
}

// The part that is not given stays at its defaults. renderChannel decides from the head and spring
// counts and the plate time which stages run.
Design springOnly (SpringSettings s, Variant v = {}) { Design d; d.spring = s; d.variant = v; return d; }
Design tapeOnly (TapeSettings t, Variant v = {}) { Design d; d.tape = t; d.variant = v; return d; }
// tapeLevel scales just the echoes heard directly. The spring is fed the unscaled echoes, so
// lowering it shifts the balance towards the spring without weakening what drives the tank.
Design tapeAndSpring (TapeSettings t, SpringSettings s, float tapeLevel, Variant v = {})
{
    Design d; d.tape = t; d.spring = s; d.tapeLevel = tapeLevel; d.variant = v; return d;
}
Design plate (float seconds, SpringSettings s = {}, Variant v = {})
{
    Design d; d.plateSeconds = seconds; d.plateLevel = 1.0f; d.spring = s; d.variant = v; return d;
}

// A highCut of 0 means no low-pass and a single low cut. Any value above 0 also doubles the low
// cut, so limited (25, 0) and limited (25, 5000) differ at the bottom end too.
Variant limited (float lowCut, float highCut) { Variant v; v.lowCutHz = lowCut; v.highCutHz = highCut; return v; }
Variant driven (float amount) { Variant v; v.drive = amount; return v; }

// The tanks and tape units the bank is built from (see docs/impulse-responses.md).
const SpringSettings rv1Tank        = spring (2, 2.4f, 4300.0f, 56.0f, 0.16f, 6.0f, 5200.0f);
const SpringSettings greatBritish   = spring (3, 2.9f, 4700.0f, 61.0f, 0.20f, 5.0f, 6000.0f);
const SpringSettings surfyTank      = spring (3, 3.0f, 5200.0f, 48.0f, 0.30f, 4.0f, 7000.0f);
const SpringSettings darkTank       = spring (2, 2.5f, 3300.0f, 58.0f, 0.08f, 7.0f, 3300.0f);
const SpringSettings superTank      = spring (2, 2.2f, 4000.0f, 52.0f, 0.12f, 6.5f, 4500.0f);
const SpringSettings expanderTank   = spring (3, 1.9f, 4500.0f, 44.0f, 0.18f, 5.0f, 6500.0f);
const SpringSettings tr2Tank        = spring (2, 2.0f, 4400.0f, 50.0f, 0.18f, 5.5f, 5500.0f);
const SpringSettings echoUnitTank   = spring (2, 1.6f, 4200.0f, 40.0f, 0.12f, 4.0f, 5000.0f);

// The case numbers are positions in impulseResponseFiles(), and nothing but the order ties the two
// together. Inserting or moving a file there means renumbering here, or names and sounds drift
// apart. The index also enters the seed, so a moved recipe comes out with different random detail.
Design designFor (int index)
{
    switch (index)
    {
        case 0:  return tapeAndSpring (tape (3, 95.0f, 0.62f, 4800.0f), echoUnitTank, 0.9f);                       // 202W
        case 1:  return tapeOnly (tape (1, 290.0f, 0.55f, 5200.0f));                                              // EP-250
        case 2:  return springOnly (spring (3, 2.2f, 4900.0f, 47.0f, 0.22f, 4.5f, 6500.0f));                      // MX-6
        case 3:  return tapeAndSpring (tape (2, 140.0f, 0.58f, 4500.0f), echoUnitTank, 1.0f);                     // RA-500
        case 4:  return tapeAndSpring (tape (1, 180.0f, 0.50f, 4600.0f), spring (2, 1.8f, 4300.0f, 42.0f, 0.12f, 5.0f, 5000.0f), 0.9f); // Space Echo I
        case 5:  return tapeAndSpring (tape (3, 75.0f, 0.62f, 4800.0f), spring (3, 2.0f, 4300.0f, 45.0f, 0.14f, 5.0f, 5200.0f), 0.9f); // Space Echo II
        case 6:  return springOnly (spring (3, 3.2f, 4100.0f, 66.0f, 0.18f, 8.0f, 5500.0f));                      // Spring King
        case 7:  return springOnly (spring (2, 2.7f, 5000.0f, 57.0f, 0.26f, 4.0f, 6800.0f));                      // Great British Hawk
        case 8:  return springOnly (greatBritish);                                                                // Great British Spring
        case 9:  return springOnly (rv1Tank, limited (25.0f, 0.0f));                                              // RV-1 (Full)
        case 10: { auto d = springOnly (rv1Tank, limited (220.0f, 3200.0f)); d.variant.drive = 0.5f; return d; }  // RV-1 (Limited)
        case 11: return tapeAndSpring (tape (3, 85.0f, 0.55f, 5000.0f), rv1Tank, 0.8f);                            // RV-1 H-12
        case 12: return springOnly (rv1Tank, limited (40.0f, 5000.0f));                                           // RV-1
        case 13: return springOnly (spring (2, 1.6f, 4500.0f, 42.0f, 0.15f, 5.0f, 5500.0f));                      // RV-100
        case 14: return springOnly (expanderTank, limited (25.0f, 0.0f));                                         // SpacExpander (Full)
        case 15: return springOnly (surfyTank);                                                                   // Surfy
        case 16: return springOnly (tr2Tank, driven (2.0f));                                                      // TR-2 (Over-Overdriven)
        case 17: return springOnly (spring (3, 2.7f, 3200.0f, 60.0f, 0.07f, 7.5f, 3200.0f), limited (60.0f, 3400.0f)); // '63 Dark Spring II
        case 18: return springOnly (darkTank, limited (60.0f, 3000.0f));                                          // '63 Dark Spring
        case 19: return springOnly (superTank, limited (25.0f, 0.0f));                                            // '68 Super Reverb (Full)
        case 20: return springOnly (superTank, limited (90.0f, 3800.0f));                                         // '68 Super Reverb
        case 21: return springOnly (expanderTank, limited (80.0f, 4500.0f));                                      // SpacExpander
        case 22: { auto d = tapeAndSpring (tape (3, 70.0f, 0.64f, 5000.0f), echoUnitTank, 1.0f); d.variant.chorus = 3.0f; return d; } // HR-12 (Wide Chorus)
        case 23: return tapeAndSpring (tape (3, 70.0f, 0.64f, 5000.0f), echoUnitTank, 1.0f);                       // HR-12
        case 24: return tapeOnly (tape (2, 60.0f, 0.62f, 4200.0f));                                               // O-11
        case 25: return tapeAndSpring (tape (3, 120.0f, 0.58f, 4500.0f), spring (3, 2.4f, 4300.0f, 52.0f, 0.16f, 6.0f, 5200.0f), 0.8f); // RA-500TS
        case 26: return springOnly (tr2Tank, driven (1.0f));                                                      // TR-2 (Overdriven)
        case 27: return springOnly (tr2Tank);                                                                     // TR-2
        case 28: return plate (3.0f);                                                                             // TrueVerb (Long)
        case 29: return plate (1.3f);                                                                             // TrueVerb (Short)
        case 30: { auto d = plate (2.1f, spring (2, 2.1f, 4300.0f, 50.0f, 0.15f, 6.0f, 5000.0f)); d.plateLevel = 0.7f; return d; } // TrueVerb (Tank)
        case 31: return tapeOnly (tape (1, 290.0f, 0.55f, 5200.0f, 2.2f, 0.8f));                                  // EP-250 (Mod Delay)
        case 32: { auto d = springOnly (greatBritish); d.variant.flange = 0.8f; return d; }                        // Great British Spring (Flanged)
        case 33:                                                                                                  // Kitchen Sink
        {
            auto d = tapeAndSpring (tape (3, 90.0f, 0.6f, 5000.0f, 0.8f, 1.5f), greatBritish, 0.9f);
            d.plateSeconds = 2.6f; d.plateLevel = 0.5f;
            d.variant.chorus = 2.0f; d.variant.drive = 0.7f;
            return d;
        }
        case 34: return tapeAndSpring (tape (2, 270.0f, 0.55f, 3200.0f, 0.6f, 2.0f), echoUnitTank, 1.0f);          // RA-500 (Slow)
        case 35: { auto d = springOnly (rv1Tank); d.variant.reversed = true; return d; }                          // RV-1 (Reversed)
        case 36: return springOnly (spring (3, 3.2f, 4200.0f, 70.0f, 0.26f, 5.0f, 6000.0f));                      // Surfy (Slow)
        case 37: return tapeAndSpring (tape (2, 110.0f, 0.58f, 4800.0f, 1.8f, 0.7f), tr2Tank, 1.0f);               // TR-2 (Mod Delay)
        default: return {};
    }
}

// Everything audible is over by this time; later samples are silence (the engines cut
// at 4.97 s at 44.1 kHz and at 4.57 s of the original at 48 kHz).
constexpr double renderSeconds = 4.8;
// The fade is a Gaussian with a sigma of 0.3 s. By 4.8 s it has run for 1.1 s and reached exp
// (-6.72), about -58 dB, so the cut to silence there is not heard as a step.
constexpr double fadeStartSeconds = 3.7;
constexpr double reverseSwellSeconds = 2.3;

/** Target power gain for pink noise: -3 dB wet level after the chain's -24 dB scaling. */
constexpr double targetPinkPowerGain = 125.89;   // 10^((24 - 3) / 10)
constexpr float peakLimit = 0.89f;               // -1 dBFS

// Feeds a single unit impulse through the stages and records what comes out; the impulse itself is
// not added to the output. Processors are created afresh for each call, so no state passes from
// one channel or response to the next.
std::vector<float> renderChannel (const Design& d, int length, int channel, uint64_t seed)
{
    const float channelScale = channel == 0 ? 1.0f : 1.047f;   // decorrelates left and right
    std::vector<float> out ((size_t) length, 0.0f);
    // At 44.1 kHz a predelay of 4 ms gives sample 176 on the left and 179 on the right. Samples
    // before it stay zero.
    const int start = (int) (d.predelayMs * sampleRate / 1000.0) + 3 * channel;

    std::unique_ptr<TapeEcho> echo;
    std::unique_ptr<SpringTank> tank;
    if (d.tape.heads > 0)
        echo = std::make_unique<TapeEcho> (d.tape, channel == 0 ? 1.0f : 1.011f, seed + 11);
    if (d.spring.springs > 0)
        tank = std::make_unique<SpringTank> (d.spring, channelScale, seed + 23);

    for (int i = start; i < length; ++i)
    {
        const float x = i == start ? 1.0f : 0.0f;
        float y = 0.0f;
        // Without tape the spring gets the bare impulse. With tape it gets half the impulse plus
        // the echoes, so that each repeat sets the tank ringing again.
        float toSpring = x;
        if (echo != nullptr)
        {
            const float echoes = echo->processed (x);
            y += d.tapeLevel * echoes;
            toSpring = 0.5f * x + echoes;
        }
        // the balances below set tape, spring and plate against each other; the whole
        // response is scaled to its loudness afterwards
        if (tank != nullptr)
            y += 0.25f * tank->processed (toSpring);
        out[(size_t) i] = y;
    }

    if (d.plateSeconds > 0.0f)
    {
        // Only length - start samples are asked for, because the plate is added from start onwards
        // and must end within out.
        const auto p = plateResponse (length - start, d.plateSeconds, 0.7f, seed + 31);
        for (size_t i = 0; i < p.size(); ++i)
            out[(size_t) start + i] += 0.02f * d.plateLevel * p[i];
    }
    return out;
}

// Adds a delayed copy whose delay swings sinusoidally between baseMs - depthMs and baseMs +
// depthMs. The depth must stay below the base, or the delay would turn negative. Feedback goes
// back into the line and reaches the output one pass later; with feedback 0 this is a chorus, with
// some feedback a flanger.
void applyModulatedDelay (std::vector<float>& x, float baseMs, float depthMs, float rateHz, float phase, float wet, float feedback)
{
    // Sized for the longest delay of the swing plus a few spare samples: 9 + 3 ms at 44.1 kHz
    // makes 529 + 8 = 537.
    DelayLine line ((int) ((baseMs + depthMs) * sampleRate / 1000.0) + 8);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double lfo = std::sin (phase + 2.0 * pi * rateHz * (double) i / sampleRate);
        const float delayed = line.read ((float) ((baseMs + depthMs * lfo) * sampleRate / 1000.0));
        line.write (x[i] + feedback * delayed);
        x[i] = x[i] + wet * delayed;
    }
}

/** Drive: envelope compression above -20 dB, a brighter top and a soft saturation. */
void applyDrive (std::vector<float>& x, float amount, float reference)
{
    FilterChain bright;
    bright.add (Biquad::highShelf (2500.0, 3.0 * amount)).add (Biquad::peak (1200.0, 0.8, 1.5 * amount));
    float envelope = 0.0f;
    // The envelope jumps up at once with a louder sample and falls back with a time constant of 50
    // ms.
    const float release = (float) std::exp (-1.0 / (0.05 * sampleRate));
    const float threshold = 0.1f * reference;
    const float ratio = 0.25f * amount;
    for (auto& s : x)
    {
        envelope = std::max (std::abs (s), envelope * release);
        // The gain depends on how far the envelope exceeds the threshold. With the envelope at the
        // reference, threshold / envelope is 0.1; amount 1 gives 0.1^0.25 = 0.56, about -5 dB, and
        // amount 2 gives 0.1^0.5 = 0.32, -10 dB. Loud onsets shrink against the tail, which makes
        // the decay seem longer.
        const float gain = envelope > threshold ? std::pow (threshold / envelope, ratio) : 1.0f;
        const float v = bright.processed (s * gain) / (0.6f * reference);
        // Dividing by 1 + amount keeps small signals at unity gain while the ceiling drops: amount
        // 1 limits the output to 0.3 of the reference. The reference must be above zero, as it is
        // a divisor above.
        s = std::tanh ((1.0f + amount) * v) / (1.0f + amount) * 0.6f * reference;
    }
}

/** Mirror the first part of the response in time: the sound swells and stops, followed
    by a short natural release so the stop is not a click. */
std::vector<float> reversed (const std::vector<float>& forward, int length)
{
    // forward must hold at least this many samples, and length must not be smaller either. The
    // caller renders exactly this much for reversed designs, so the mirrored sound begins
    // mid-decay and builds up to the onset.
    const int swell = (int) (reverseSwellSeconds * sampleRate);
    const int release = (int) (0.12 * sampleRate);
    std::vector<float> out ((size_t) length, 0.0f);
    for (int i = 0; i < swell; ++i)
        out[(size_t) i] = forward[(size_t) (swell - 1 - i)];
    for (int i = 0; i < swell && swell + i < length; ++i)   // the forward onset, quickly damped, after the peak
    {
        // 6.9078 is ln (1000), so the envelope is down 60 dB after release samples, here 0.12 s.
        const float env = (float) std::exp (-6.9078 * i / (double) release);
        out[(size_t) (swell + i)] += 0.5f * forward[(size_t) i] * env;
    }
    return out;
}

/** The drive and the closing fade leave a little DC behind. Cancel it exactly with a
    smooth, sub-audible correction spread over the first second and a half. */
void removeDc (StereoResponse& r)
{
    const int span = std::min ((int) r.left.size(), (int) (1.5 * sampleRate));
    for (auto* ch : { &r.left, &r.right })
    {
        double sum = 0.0;
        for (auto s : *ch)
            sum += s;
        // Subtracting the window scaled by this value removes exactly the sum. With a span of
        // 66150 samples and a sum of 33.075, the unit is 33.075 / 33075 = 0.001, so no sample
        // moves by more than that.
        const double perWindowUnit = sum / (0.5 * span);   // a Hann window sums to span / 2
        for (int i = 0; i < span; ++i)
            (*ch)[(size_t) i] -= (float) (perWindowUnit * 0.5 * (1.0 - std::cos (2.0 * pi * i / span)));
    }
}

float peakOf (const StereoResponse& r)
{
    float peak = 0.0f;
    for (auto* ch : { &r.left, &r.right })
        for (auto s : *ch)
            peak = std::max (peak, std::abs (s));
    return peak;
}

/** Power spectrum of a channel, zero-padded to a power of two: bins k = 0 … n/2 - 1. */
std::vector<double> powerSpectrum (const std::vector<float>& x)
{
    // The padding only makes the bins finer and leaves the gain at a given frequency unchanged, so
    // responses of different lengths can be compared.
    int n = 1024;
    while (n < (int) x.size())
        n <<= 1;
    auto* setup = pffft_new_setup (n, PFFFT_REAL);
    auto* in = (float*) pffft_aligned_malloc ((size_t) n * sizeof (float));
    auto* out = (float*) pffft_aligned_malloc ((size_t) n * sizeof (float));
    std::fill (in, in + n, 0.0f);
    std::copy (x.begin(), x.end(), in);
    pffft_transform_ordered (setup, in, out, nullptr, PFFFT_FORWARD);

    // pffft packs the ordered real spectrum as DC in out[0] and Nyquist in out[1], followed by
    // real and imaginary pairs from bin 1. That is why bin 0 takes out[0] alone and Nyquist is
    // left out.
    std::vector<double> power ((size_t) n / 2);
    power[0] = (double) out[0] * out[0];
    for (int k = 1; k < n / 2; ++k)
        power[(size_t) k] = (double) out[2 * k] * out[2 * k] + (double) out[2 * k + 1] * out[2 * k + 1];
    pffft_aligned_free (in);
    pffft_aligned_free (out);
    pffft_destroy_setup (setup);
    return power;
}

// bins is half the transform size, hence the factor 2. With 131072 bins at 44.1 kHz the spacing is
// about 0.17 Hz.
double binHz (size_t k, size_t bins) { return (double) k * sampleRate / (2.0 * (double) bins); }

// Pink noise has power proportional to 1 / f, so its gain through the response is the mean of the
// power spectrum weighted by 1 / f, here from 20 Hz to 20 kHz. The forward transform is unscaled,
// so a lone unit impulse gives exactly 1. DC is skipped, which also avoids a division by zero.
double channelPinkGain (const std::vector<float>& x)
{
    const auto power = powerSpectrum (x);
    double weighted = 0.0, weights = 0.0;
    for (size_t k = 1; k < power.size(); ++k)
    {
        const double hz = binHz (k, power.size());
        if (hz >= 20.0 && hz <= 20000.0)
        {
            weighted += power[k] / hz;
            weights += 1.0 / hz;
        }
    }
    return weighted / weights;
}

/** T60 from Schroeder's backward integration, fitted between -5 and -35 dB. */
double decayTime (const StereoResponse& r)
{
    std::vector<double> remaining (r.left.size() + 1, 0.0);
    // Runs backwards so that remaining[i] is the energy from sample i to the end. It never rises
    // with i, which lets timeAt stop at the first sample that has reached the level.
    for (size_t i = r.left.size(); i-- > 0;)
        remaining[i] = remaining[i + 1] + (double) r.left[i] * r.left[i] + (double) r.right[i] * r.right[i];
    const auto timeAt = [&] (double dB)
    {
        const double level = remaining[0] * std::pow (10.0, dB / 10.0);
        size_t i = 0;
        while (i < r.left.size() && remaining[i] > level)
            ++i;
        return (double) i / sampleRate;
    };
    // The two crossings alone decide the result, and the 30 dB between them are doubled to 60.
    // Crossings at 0.2 s and 1.4 s give 2.4 s. Starting at -5 dB keeps the first onset out of the
    // slope.
    return 2.0 * (timeAt (-35.0) - timeAt (-5.0));
}

// Builds the report line of measurements for one response; nothing here changes the sound.
juce::String describe (const StereoResponse& r)
{
    double centroid = 0.0, total = 0.0;
    for (auto* ch : { &r.left, &r.right })
    {
        const auto power = powerSpectrum (*ch);
        for (size_t k = 1; k < power.size(); ++k)
        {
            centroid += power[k] * binHz (k, power.size());
            total += power[k];
        }
    }

    double lr = 0.0, ll = 0.0, rr = 0.0, tail = 0.0;
    // Correlation is taken from 0.3 to 2.5 s, which leaves out the onset and the faded end and so
    // compares the reverberant part of both channels.
    const auto from = (size_t) (0.3 * sampleRate), to = (size_t) (2.5 * sampleRate);
    for (size_t i = from; i < to && i < r.left.size(); ++i)
    {
        lr += (double) r.left[i] * r.right[i];
        ll += (double) r.left[i] * r.left[i];
        rr += (double) r.right[i] * r.right[i];
    }
    // Expects a response longer than 4.4 s. The shortest in the table has 196589 frames, 4.46 s at
    // 44.1 kHz.
    const auto tailStart = (size_t) (4.4 * sampleRate);
    for (size_t i = tailStart; i < r.left.size(); ++i)
        tail += 0.5 * ((double) r.left[i] * r.left[i] + (double) r.right[i] * r.right[i]);
    tail /= (double) std::max<size_t> (1, r.left.size() - tailStart);
    const double peak = peakOf (r);

    // The 24 dB taken off the pink gain are the chain's scaling, so a response that meets the
    // target reads -3.00 here. The 1e-30 keeps the logarithm finite for a silent tail, which then
    // shows as -300 dB.
    return juce::String::formatted ("peak %6.2f dBFS  pink wet %6.2f dB  T60 %4.2f s  centroid %5.0f Hz  L/R corr %5.2f  after 4.4 s %6.1f dB",
                                    20.0 * std::log10 (peak), 10.0 * std::log10 (pinkNoisePowerGain (r)) - 24.0,
                                    decayTime (r), centroid / total, lr / std::sqrt (ll * rr),
                                    10.0 * std::log10 (tail / (peak * peak) + 1e-30));
}
} // namespace

const std::vector<ImpulseResponseFile>& impulseResponseFiles()
{
    // Built on first use and shared afterwards. Initialisation of a local static is thread-safe,
    // so the workers may call this at the same time.
    static const std::vector<ImpulseResponseFile> files {
        { "202W.wav", 255085 }, { "EP-250.wav", 232398 }, { "MX-6.wav", 266214 }, { "RA-500.wav", 246500 },
        { "Space Echo I.wav", 229598 }, { "Space Echo II.wav", 232610 }, { "Spring King.wav", 263159 },
        { "Great British Hawk.wav", 313429 }, { "Great British Spring.wav", 309045 }, { "RV-1 (Full).wav", 246500 },
        { "RV-1 (Limited).wav", 335448 }, { "RV-1 H-12.wav", 335448 }, { "RV-1.wav", 246500 }, { "RV-100.wav", 241595 },
        { "SpacExpander (Full).wav", 218832 }, { "Surfy.wav", 305366 }, { "TR-2 (Over-Overdriven).wav", 304156 },
        { "'63 Dark Spring II.wav", 240908 }, { "'63 Dark Spring.wav", 240908 }, { "'68 Super Reverb (Full).wav", 196589 },
        { "'68 Super Reverb.wav", 196589 }, { "SpacExpander.wav", 230610 }, { "HR-12 (Wide Chorus).wav", 245222 },
        { "HR-12.wav", 306592 }, { "O-11.wav", 265441 }, { "RA-500TS.wav", 322702 }, { "TR-2 (Overdriven).wav", 304156 },
        { "TR-2.wav", 302301 }, { "TrueVerb (Long).wav", 263945 }, { "TrueVerb (Short).wav", 263945 },
        { "TrueVerb (Tank).wav", 263945 }, { "EP-250 (Mod Delay).wav", 232398 },
        { "Great British Spring (Flanged).wav", 290179 }, { "Kitchen Sink.wav", 239965 }, { "RA-500 (Slow).wav", 322581 },
        { "RV-1 (Reversed).wav", 322834 }, { "Surfy (Slow).wav", 292223 }, { "TR-2 (Mod Delay).wav", 247976 },
    };
    return files;
}

// Averages power, not level, over the two channels, so a louder side counts for more.
double pinkNoisePowerGain (const StereoResponse& response)
{
    return 0.5 * (channelPinkGain (response.left) + channelPinkGain (response.right));
}

StereoResponse synthesiseImpulseResponse (int index)
{
    const auto& file = impulseResponseFiles()[(size_t) index];
    const Design d = designFor (index);
    // Spreads the seeds so that responses, channels and the offsets added in renderChannel start
    // from different values.
    const uint64_t seed = uint64_t { 0xD1F7C0110000 } + uint64_t { 1000003 } * (uint64_t) index;
    // Rendering stops at 4.8 s, 211680 frames at 44.1 kHz, or at the file's end if that is sooner.
    // A file of 255085 frames gets silence after that point, while one of 196589 is rendered to
    // its last frame.
    const int rendered = std::min (file.frames, (int) (renderSeconds * sampleRate));
    const int synthesised = d.variant.reversed ? (int) (reverseSwellSeconds * sampleRate) : rendered;

    StereoResponse r;
    for (int channel = 0; channel < 2; ++channel)
    {
        auto x = renderChannel (d, synthesised, channel, seed + uint64_t { 1000 } * (uint64_t) channel);
        if (d.variant.reversed)
            x = reversed (x, rendered);

        // Created inside the loop so that the right channel starts with cleared filter state.
        FilterChain band;
        band.add (Biquad::highpass (d.variant.lowCutHz, 0.7071));
        if (d.variant.highCutHz > 0.0f)   // band-limited units: a steeper low cut as well
            band.add (Biquad::highpass (d.variant.lowCutHz, 0.7071)).steepLowpass (d.variant.highCutHz, 2);
        band.process (x);

        // The right channel has a longer base delay and an LFO a quarter cycle ahead, which makes
        // the width: the left delay sweeps 9 ± 3 ms and the right 11 ± 3 ms at a depth of 3.
        if (d.variant.chorus > 0.0f)
            applyModulatedDelay (x, 9.0f + 2.0f * channel, d.variant.chorus, 0.45f, channel * (float) pi * 0.5f, 0.8f, 0.0f);
        // The delay sweeps from 0.4 to 4.8 ms, and the half-cycle offset moves the notches of the
        // two channels in opposite directions.
        if (d.variant.flange > 0.0f)
            applyModulatedDelay (x, 2.6f, 2.2f, 0.17f, channel * (float) pi, d.variant.flange, 0.45f);
        (channel == 0 ? r.left : r.right) = std::move (x);
    }

    if (d.variant.drive > 0.0f)
    {
        // One peak serves both channels, so they get the same threshold and ceiling. It can only
        // be taken once both have been rendered, hence this step lies outside the loop.
        const float reference = peakOf (r);
        applyDrive (r.left, d.variant.drive, reference);
        applyDrive (r.right, d.variant.drive, reference);
    }

    // a gentle extra fade towards the end of the rendered part, then silence
    const int fadeStart = (int) (fadeStartSeconds * sampleRate);
    for (auto* ch : { &r.left, &r.right })
    {
        ch->resize ((size_t) file.frames, 0.0f);
        for (int i = fadeStart; i < rendered; ++i)
        {
            const double t = (i - fadeStart) / sampleRate;
            (*ch)[(size_t) i] *= (float) std::exp (-t * t / (2.0 * 0.3 * 0.3));
        }
        std::fill (ch->begin() + rendered, ch->end(), 0.0f);
    }

    // loudness first; where that would clip, a soft knee on the few highest peaks
    for (int pass = 0; pass < 4; ++pass)
    {
        // The target is a power ratio, so the sample gain is its square root: a measured gain of
        // 31.47 is a quarter of 125.89 and doubles the samples. Both channels share the gain,
        // which keeps the stereo balance.
        const float gain = (float) std::sqrt (targetPinkPowerGain / pinkNoisePowerGain (r));
        for (auto* ch : { &r.left, &r.right })
            for (auto& s : *ch)
                s *= gain;
        if (peakOf (r) <= peakLimit)
            break;
        // Samples up to the knee, 0.534, pass unchanged and the rest bend towards 0.89. A sample
        // at 0.89 becomes 0.534 + 0.356 * tanh (1) = 0.805. This costs some loudness, so the next
        // pass measures and scales again; if the fourth pass still ends here, the peak limit takes
        // precedence over exact loudness.
        const float knee = 0.6f * peakLimit;
        for (auto* ch : { &r.left, &r.right })
            for (auto& s : *ch)
                if (std::abs (s) > knee)
                {
                    const float over = (std::abs (s) - knee) / (peakLimit - knee);
                    s = std::copysign (knee + (peakLimit - knee) * std::tanh (over), s);
                }
    }
    // Comes last because the fade, the gain and the knee all change the sum of the samples.
    removeDc (r);
    return r;
}

// Builds the whole file in memory and then replaces the target in one step. The right channel must
// be as long as the left, which alone sets the frame count.
bool writeWave24 (const StereoResponse& response, const juce::File& file)
{
    const auto frames = (uint32_t) response.left.size();
    juce::MemoryOutputStream out;
    const auto tag = [&out] (const char* fourCC) { out.write (fourCC, 4); };
    const uint32_t dataBytes = frames * 6u;

    tag ("RIFF");
    // Counts everything after this field: "WAVE", the three chunks with their 8-byte headers, and
    // the samples. For 255085 frames that is 72 + 1530510 = 1530582. Samples begin at byte 80, and
    // six bytes per frame keep the data size even, so no pad byte is needed.
    out.writeInt ((int) (4 + 8 + 28 + 8 + 16 + 8 + dataBytes));
    tag ("WAVE");
    tag ("JUNK");
    out.writeInt (28);
    out.writeRepeatedByte (0, 28);
    tag ("fmt ");
    out.writeInt (16);
    out.writeShort (1);          // integer PCM
    out.writeShort (2);          // channels
    out.writeInt (44100);
    out.writeInt (44100 * 6);    // bytes per second
    out.writeShort (6);          // block align
    out.writeShort (24);         // bits per sample
    tag ("data");
    out.writeInt ((int) dataBytes);

    for (uint32_t i = 0; i < frames; ++i)
        for (auto* ch : { &response.left, &response.right })
        {
            // Full scale 1.0 maps to 8388607 and -1.0 to -8388607. Clamping before the cast keeps
            // an overshoot at the rail instead of wrapping to the opposite sign. The low byte is
            // written first.
            const double scaled = std::round ((double) (*ch)[i] * 8388607.0);
            const auto v = (int32_t) juce::jlimit (-8388608.0, 8388607.0, scaled);
            const char bytes[3] = { (char) (v & 0xff), (char) ((v >> 8) & 0xff), (char) ((v >> 16) & 0xff) };
            out.write (bytes, 3);
        }

    return file.replaceWithData (out.getData(), out.getDataSize());
}

bool writeImpulseResponses (const juce::File& outputDirectory, int threads)
{
    const int count = (int) impulseResponseFiles().size();
    std::atomic<int> next { 0 };
    std::atomic<bool> ok { true };
    std::vector<juce::String> report ((size_t) count);

    const auto work = [&]
    {
        // The atomic increment hands each index to one worker, so the report slots need no lock.
        // Whoever finishes early takes the next index, which evens out recipes of unequal cost.
        for (int i = next++; i < count; i = next++)
        {
            const auto r = synthesiseImpulseResponse (i);
            const auto& file = impulseResponseFiles()[(size_t) i];
            // A failed write clears the flag but does not stop the others, so the remaining files
            // are still produced.
            if (! writeWave24 (r, outputDirectory.getChildFile (file.fileName)))
                ok = false;
            report[(size_t) i] = juce::String::formatted ("%2d %-36s ", i, file.fileName) + describe (r);
        }
    };

    std::vector<std::thread> workers;
    // Starts at 1 because the calling thread works too. A count of 1 or less therefore runs
    // everything on the caller.
    for (int t = 1; t < threads; ++t)
        workers.emplace_back (work);
    work();
    // The workers hold references to the locals above, so they must end before this function
    // returns and before the report is read.
    for (auto& w : workers)
        w.join();

    // Printed afterwards in index order, whatever order the workers finished in.
    for (auto& line : report)
        std::printf ("%s\n", line.toRawUTF8());
    return ok;
}
} // namespace resgen
