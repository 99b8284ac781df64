#pragma once

// Small building blocks for synthesising impulse responses offline. They favour
// clarity over speed where it does not matter, and are deterministic: the same
// seed always gives the same samples. References: RBJ Audio EQ Cookbook (biquads),
// Valimaki, Parker and Abel, "Parametric spring reverberation effect", JAES 2010
// (stretched allpass cascades), Schroeder, "Natural sounding artificial
// reverberation", JAES 1962 (diffusing allpasses).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace resgen
{
constexpr double sampleRate = 44100.0;
constexpr double pi = 3.14159265358979323846;

/** SplitMix64 generator: tiny, fast and reproducible on every platform. */
class Random
{
public:
    explicit Random (uint64_t seed) : state (seed) {}

    /** Next raw 64-bit value. */
    uint64_t nextBits()
    {
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    /** Uniform in [-1, 1). */
    float bipolar() { return (float) ((double) (nextBits() >> 11) * (2.0 / 9007199254740992.0) - 1.0); }

    /** Roughly Gaussian, unit variance (sum of four uniforms). */
    float gaussian() { return (bipolar() + bipolar() + bipolar() + bipolar()) * 0.8660254f; }

private:
    uint64_t state;
};

/** One-pole low-pass, y += a (x - y). */
struct OnePoleLowpass
{
    float a = 1.0f;   ///< smoothing coefficient, 1 = pass-through
    float y = 0.0f;   ///< state

    void setCutoff (double hz) { a = (float) (1.0 - std::exp (-2.0 * pi * hz / sampleRate)); }
    float processed (float x) { return y += a * (x - y); }
};

/** Transposed direct-form II biquad with RBJ cookbook designs. */
struct Biquad
{
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;   ///< normalised coefficients
    float s1 = 0, s2 = 0;                            ///< states

    float processed (float x)
    {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    static Biquad lowpass (double hz, double q)   { return design (0, hz, q, 0.0); }
    static Biquad highpass (double hz, double q)  { return design (1, hz, q, 0.0); }
    static Biquad peak (double hz, double q, double dB) { return design (2, hz, q, dB); }
    static Biquad highShelf (double hz, double dB) { return design (3, hz, 0.7071, dB); }
    static Biquad lowShelf (double hz, double dB)  { return design (4, hz, 0.7071, dB); }

private:
    static Biquad design (int type, double hz, double q, double dB)
    {
        const double w = 2.0 * pi * std::min (hz, 0.49 * sampleRate) / sampleRate;
        const double cw = std::cos (w), sw = std::sin (w);
        const double alpha = sw / (2.0 * q);
        const double A = std::pow (10.0, dB / 40.0);
        double b[3], a[3];

        switch (type)
        {
            case 0:  b[0] = (1 - cw) / 2; b[1] = 1 - cw; b[2] = b[0]; a[0] = 1 + alpha; a[1] = -2 * cw; a[2] = 1 - alpha; break;
            case 1:  b[0] = (1 + cw) / 2; b[1] = -(1 + cw); b[2] = b[0]; a[0] = 1 + alpha; a[1] = -2 * cw; a[2] = 1 - alpha; break;
            case 2:  b[0] = 1 + alpha * A; b[1] = -2 * cw; b[2] = 1 - alpha * A;
                     a[0] = 1 + alpha / A; a[1] = -2 * cw; a[2] = 1 - alpha / A; break;
            default:
            {
                const double sq = 2 * std::sqrt (A) * alpha;
                const double s = type == 3 ? 1.0 : -1.0;   // high shelf or low shelf
                b[0] = A * ((A + 1) + s * (A - 1) * cw + sq);
                b[1] = -2 * s * A * ((A - 1) + s * (A + 1) * cw);
                b[2] = A * ((A + 1) + s * (A - 1) * cw - sq);
                a[0] = (A + 1) - s * (A - 1) * cw + sq;
                a[1] = 2 * s * ((A - 1) - s * (A + 1) * cw);
                a[2] = (A + 1) - s * (A - 1) * cw - sq;
            }
        }

        Biquad f;
        f.b0 = (float) (b[0] / a[0]); f.b1 = (float) (b[1] / a[0]); f.b2 = (float) (b[2] / a[0]);
        f.a1 = (float) (a[1] / a[0]); f.a2 = (float) (a[2] / a[0]);
        return f;
    }
};

/** A run of biquads applied in series (steep band limits, shelves). */
struct FilterChain
{
    std::vector<Biquad> sections;   ///< applied first to last

    FilterChain& add (Biquad b) { sections.push_back (b); return *this; }

    /** Butterworth-like low-pass of 2 × sections order. */
    FilterChain& steepLowpass (double hz, int biquads)
    {
        for (int k = 0; k < biquads; ++k)
            add (Biquad::lowpass (hz, 0.5 / std::cos (pi * (2 * k + 1) / (4.0 * biquads))));
        return *this;
    }

    float processed (float x)
    {
        for (auto& s : sections)
            x = s.processed (x);
        return x;
    }

    void process (std::vector<float>& signal)
    {
        for (auto& x : signal)
            x = processed (x);
    }
};

/** Delay line with linear-interpolated fractional reads; write once per sample. */
class DelayLine
{
public:
    explicit DelayLine (int maxDelay = 1)
    {
        int n = 1;
        while (n < maxDelay + 4)
            n <<= 1;
        buffer.assign ((size_t) n, 0.0f);
        mask = n - 1;
    }

    /** Read before this sample's write: the sample written `delay` writes ago (delay >= 1). */
    float read (float delay) const
    {
        const int whole = (int) delay;
        const float frac = delay - (float) whole;
        const float a = buffer[(size_t) ((writeIndex - whole + 1) & mask)];
        const float b = buffer[(size_t) ((writeIndex - whole) & mask)];
        return a + frac * (b - a);
    }

    void write (float x)
    {
        writeIndex = (writeIndex + 1) & mask;
        buffer[(size_t) writeIndex] = x;
    }

private:
    std::vector<float> buffer;
    int mask = 0, writeIndex = 0;
};

/** Cascade of identical allpasses H(z) = (a + z^-K) / (1 + a z^-K); K = 1 is the plain
    first-order section. Its group delay peaks near fs / 2K: the dispersion of a spring.
    It runs `Lanes` independent signals side by side, so their chains advance together. */
template <size_t Lanes>
class StretchedAllpassCascade
{
public:
    using Frame = std::array<float, Lanes>;

    StretchedAllpassCascade (int stages, int stretch, float coefficient)
        : numStages (stages), K (stretch), a (coefficient), state ((size_t) (stages * stretch), Frame {}) {}

    Frame processed (Frame x)
    {
        Frame* v = state.data() + position;
        for (int s = 0; s < numStages; ++s, v += K)   // v: this stage's v[n - K]
            for (size_t l = 0; l < Lanes; ++l)
            {
                const float old = (*v)[l];
                const float fresh = x[l] - a * old;
                (*v)[l] = fresh;
                x[l] = a * fresh + old;
            }
        position = position + 1 == K ? 0 : position + 1;
        return x;
    }

    /** Group delay at DC in samples, the part of the loop delay the cascade supplies. */
    double dcGroupDelay() const { return numStages * K * (1.0 - a) / (1.0 + a); }

private:
    int numStages, K;
    float a;
    std::vector<Frame> state;   // stage-major, K frames per stage, shared ring position
    int position = 0;
};

/** Schroeder allpass diffuser with a fixed delay. */
class DiffusingAllpass
{
public:
    DiffusingAllpass (int delaySamples, float coefficient) : line (delaySamples), delay ((float) delaySamples), g (coefficient) {}

    float processed (float x)
    {
        const float delayed = line.read (delay);
        const float v = x + g * delayed;
        line.write (v);
        return delayed - g * v;
    }

private:
    DelayLine line;
    float delay, g;
};

/** Slowly wandering value: low-passed noise, used for spring jitter and tape flutter. */
struct Wander
{
    Random random;            ///< noise source
    OnePoleLowpass smoothing; ///< sets how fast it wanders
    float scale;              ///< output deviation

    Wander (uint64_t seed, double bandwidthHz, float depth) : random (seed), scale (depth)
    {
        smoothing.setCutoff (bandwidthHz);
        // one-pole low-passed white noise has variance a / (2 - a); rescale to unit
        scale = depth * std::sqrt ((2.0f - smoothing.a) / smoothing.a);
    }

    float processed() { return scale * smoothing.processed (random.gaussian()); }
};
} // namespace resgen
