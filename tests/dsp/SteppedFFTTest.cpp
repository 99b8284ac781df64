// The stepped transform must be an exact real DFT, whatever its size, and its products must
// give the circular convolution.

#include <gtest/gtest.h>

#include "engine/SteppedFFT.h"
#include "support/Noise.h"

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{
/** Aligned room for one frame of N floats. */
template <std::size_t N>
struct alignas (16) Frame
{
    std::array<float, N> values {};
};

template <std::size_t N>
void forward (SteppedFFT<N>& fft, const float* in, float* out)
{
    for (std::size_t step = 0; step < SteppedFFT<N>::forwardSteps; ++step)
        fft.forward (in, out, step);
}

template <std::size_t N>
void inverse (SteppedFFT<N>& fft, float* data)
{
    for (std::size_t step = 0; step < SteppedFFT<N>::inverseSteps; ++step)
        fft.inverse (data, step);
}

/** Bin k of the real DFT of `x`, in double precision. */
std::complex<double> dftBin (const std::vector<float>& x, std::size_t k)
{
    const double pi = std::acos (-1.0);
    std::complex<double> sum;
    for (std::size_t n = 0; n < x.size(); ++n)
        sum += (double) x[n] * std::polar (1.0, -2.0 * pi * (double) ((k * n) % x.size()) / (double) x.size());
    return sum;
}

/** About 250 bins (DC and Nyquist among them) of the forward transform against the DFT;
    returns the worst error relative to the largest bin. */
template <std::size_t N>
double worstBinError (const std::vector<float>& x)
{
    using Fft = SteppedFFT<N>;
    auto fft = std::make_unique<Fft>();
    auto frame = std::make_unique<Frame<N>>();
    std::copy (x.begin(), x.end(), frame->values.begin());
    forward (*fft, frame->values.data(), frame->values.data());

    double worst = 0.0, largest = 0.0;
    for (std::size_t k = 0; k <= N / 2; k += (k == 0 ? 1 : N / 512 + 5))
    {
        const auto expected = dftBin (x, k);
        std::complex<double> actual;
        if (k == 0)
            actual = frame->values[0];
        else if (k == N / 2)
            actual = frame->values[4];
        else
            actual = { frame->values[Fft::realAt (k)], frame->values[Fft::imagAt (k)] };
        worst = std::max (worst, std::abs (actual - expected));
        largest = std::max (largest, std::abs (expected));
    }
    return worst / largest;
}

template <std::size_t N>
void checkSize()
{
    SCOPED_TRACE (N);
    const auto x = noise (N, 5);
    EXPECT_LT (worstBinError<N> (x), 2.0e-6);

    // A signal whose second half is silent (as a zero-padded partition is) too.
    auto padded = noise (N, 6);
    std::fill (padded.begin() + N / 2, padded.end(), 0.0f);
    EXPECT_LT (worstBinError<N> (padded), 2.0e-6);

    // Inverse of forward: the input times N.
    auto fft = std::make_unique<SteppedFFT<N>>();
    auto frame = std::make_unique<Frame<N>>();
    std::copy (x.begin(), x.end(), frame->values.begin());
    forward (*fft, frame->values.data(), frame->values.data());
    inverse (*fft, frame->values.data());
    double worst = 0.0;
    for (std::size_t n = 0; n < N; ++n)
        worst = std::max (worst, std::abs ((double) frame->values[n] / (double) N - (double) x[n]));
    EXPECT_LT (worst, 2.0e-6);
}
} // namespace

TEST (SteppedFFT, IsTheRealDftAndItsInverseAtEverySize)
{
    checkSize<1024>();
    checkSize<4096>();
    checkSize<16384>();
    checkSize<32768>();
}

TEST (SteppedFFT, ProductsGiveTheCircularConvolution)
{
    constexpr std::size_t n = 2048;
    using Fft = SteppedFFT<n>;
    auto fft = std::make_unique<Fft>();
    const auto a = noise (n, 7), b = noise (n, 8);
    auto fa = std::make_unique<Frame<n>>(), fb = std::make_unique<Frame<n>>(), sum = std::make_unique<Frame<n>>();
    std::copy (a.begin(), a.end(), fa->values.begin());
    std::copy (b.begin(), b.end(), fb->values.begin());
    forward (*fft, fa->values.data(), fa->values.data());
    forward (*fft, fb->values.data(), fb->values.data());
    // Twice, half scaled each time: the products accumulate.
    for (int twice = 0; twice < 2; ++twice)
        for (std::size_t step = 0; step < Fft::productSteps; ++step)
            fft->multiplyAccumulate (fa->values.data(), fb->values.data(), sum->values.data(), 0.5f / (float) n, step);
    inverse (*fft, sum->values.data());

    double worst = 0.0;
    for (std::size_t t = 0; t < n; ++t)
    {
        double expected = 0.0;
        for (std::size_t k = 0; k < n; ++k)
            expected += (double) a[k] * (double) b[(t + n - k) % n];
        worst = std::max (worst, std::abs (expected - (double) sum->values[t]));
    }
    EXPECT_LT (worst, 1.0e-4); // sums of 2,048 products of magnitude up to 1
}
