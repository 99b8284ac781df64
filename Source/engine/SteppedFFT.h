#pragma once

#include <pffft.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

/** A real transform of N points done in many small steps, so that one large transform can be
    spread over many audio calls. Forward and inverse are each a fixed number of steps, run in
    order; each step costs about one small complex transform.

    Method: the real sequence is read as N / 2 complex points (even samples real, odd
    imaginary); their transform is split by the four-step decomposition into Rows transforms
    of Columns points, twiddles and Columns transforms of Rows points (Bailey, "FFTs in external
    or hierarchical memory", 1990), and the real spectrum is recovered pair by pair (Sorensen
    et al., "Real-valued fast Fourier transform algorithms", IEEE TASSP 35(6), 1987). The
    small transforms are PFFFT's. The same decomposition is the time-distributed transform of
    Hurchalla, "A time distributed FFT for efficient low latency convolution", AES 129, 2010.

    Each step reads and writes whole cache lines: a row step takes eight neighbouring rows, a
    column step four neighbouring columns, and the real recovery pairs whole columns, so a
    transform spread among other work costs little more than one done at once.

    Spectra are N floats: N / 2 complex bins in an order of this class's own, in PFFFT's
    layout (each four bins as four real parts, then their four imaginary parts; bin 0 holds
    the DC and Nyquist values, both real, at floats 0 and 4). Only products of two spectra in
    that order (multiplyAccumulate, PFFFT's own split multiply-accumulate a range at a time)
    and the inverse transform read them. As with PFFFT, the inverse of the forward transform
    is the input times N. */
namespace stepped_fft
{
constexpr std::size_t log2 (std::size_t n) noexcept { return n <= 1 ? 0 : 1 + log2 (n / 2); }
} // namespace stepped_fft

template <std::size_t N>
class SteppedFFT
{
public:
    /** Complex points of the inner transform. */
    static constexpr std::size_t points = N / 2;
    /** The inner transform as Rows × Columns, as square as powers of two allow. */
    static constexpr std::size_t rows = std::size_t (1) << (stepped_fft::log2 (points) / 2);
    static constexpr std::size_t columns = points / rows;
    static_assert (rows >= 16 && rows * columns == points && (points & (points - 1)) == 0,
                   "N is a power of two of at least 512 points");

    /** Rows one row step transforms (eight complex points fill a cache line). */
    static constexpr std::size_t rowsPerStep = 8;
    /** Columns one column step transforms. */
    static constexpr std::size_t columnsPerStep = 4;
    /** Column pairs one step of the real recovery handles (its first step: columns 0 and Columns / 2). */
    static constexpr std::size_t pairsPerStep = 8;
    /** Steps of the real recovery. */
    static constexpr std::size_t recoverySteps = 1 + (columns / 2 - 1 + pairsPerStep - 1) / pairsPerStep;
    /** Steps of a forward transform and of an inverse one. */
    static constexpr std::size_t rowSteps = rows / rowsPerStep, columnSteps = columns / columnsPerStep;
    static constexpr std::size_t forwardSteps = rowSteps + columnSteps + recoverySteps;
    static constexpr std::size_t inverseSteps = recoverySteps + columnSteps + rowSteps;
    /** What each step costs, measured in steps of a product (on x86-64 with SSE), so that a
        caller can spread them evenly by cost rather than by count. */
    static constexpr std::size_t rowStepCost = 8, columnStepCost = 2, recoveryStepCost = 3;
    static constexpr std::size_t forwardStepCost (std::size_t step) noexcept
    {
        return step < rowSteps ? rowStepCost : step < rowSteps + columnSteps ? columnStepCost : recoveryStepCost;
    }
    static constexpr std::size_t inverseStepCost (std::size_t step) noexcept
    {
        return step < recoverySteps ? recoveryStepCost : step < recoverySteps + columnSteps ? columnStepCost : rowStepCost;
    }
    /** Complex bins one step of a product handles. */
    static constexpr std::size_t chunk = 512;
    /** Steps of one product of two spectra. */
    static constexpr std::size_t productSteps = points / chunk;
    static_assert (points % chunk == 0, "products are whole chunks");

    SteppedFFT()
        : rowSetup (pffft_new_setup ((int) columns, PFFFT_COMPLEX)),
          columnSetup (pffft_new_setup ((int) rows, PFFFT_COMPLEX)),
          firstChunkSetup (pffft_new_setup ((int) (2 * chunk), PFFFT_REAL)),
          chunkSetup (pffft_new_setup ((int) chunk, PFFFT_COMPLEX)),
          rowTwiddles (sharedRowTwiddles().data())
    {
        const double pi = std::acos (-1.0);
        for (std::size_t k1 = 0; k1 < rows; ++k1)
        {
            const double turns = (double) (columns * k1) / (double) N;
            coarseReal[k1] = (float) std::cos (-2.0 * pi * turns);
            coarseImag[k1] = (float) std::sin (-2.0 * pi * turns);
        }
        for (std::size_t c = 0; c < columns; ++c)
            setFactor (realFine.data(), c, (double) c / (double) N);
    }

    ~SteppedFFT()
    {
        pffft_destroy_setup (rowSetup);
        pffft_destroy_setup (columnSetup);
        pffft_destroy_setup (firstChunkSetup);
        pffft_destroy_setup (chunkSetup);
    }

    SteppedFFT (const SteppedFFT&) = delete;
    SteppedFFT& operator= (const SteppedFFT&) = delete;

    /** Step `step` of the forward transform of the N samples at `in` into the spectrum at
        `out` (which may be `in`); run steps 0 … forwardSteps − 1 in order with the same
        buffers, 16-byte aligned. */
    void forward (const float* in, float* out, std::size_t step) noexcept
    {
        if (step < rowSteps)
            transformRows (in, out, step * rowsPerStep, PFFFT_FORWARD);
        else if (step < rowSteps + columnSteps)
            transformColumns (out, (step - rowSteps) * columnsPerStep, PFFFT_FORWARD);
        else
            recoveryStep (out, step - rowSteps - columnSteps, false);
    }

    /** Step `step` of the inverse transform of the spectrum at `data`, in place, into N
        samples; run steps 0 … inverseSteps − 1 in order. */
    void inverse (float* data, std::size_t step) noexcept
    {
        if (step < recoverySteps)
            recoveryStep (data, step, true);
        else if (step < recoverySteps + columnSteps)
            transformColumns (data, (step - recoverySteps) * columnsPerStep, PFFFT_BACKWARD);
        else
            transformRows (data, data, (step - recoverySteps - columnSteps) * rowsPerStep, PFFFT_BACKWARD);
    }

    /** Step `step` of acc += a × b × scale, bin by bin, for two spectra of this class: a
        range of `chunk` bins in PFFFT's split layout, the first with its DC and Nyquist. */
    void multiplyAccumulate (const float* a, const float* b, float* acc, float scale, std::size_t step) const noexcept
    {
        const auto offset = 2 * step * chunk;
        pffft_zconvolve_accumulate (step == 0 ? firstChunkSetup : chunkSetup, a + offset, b + offset, acc + offset, scale);
    }

    /** Where bin k (0 … points − 1) of the complex transform lies, in complex points. */
    static constexpr std::size_t binAt (std::size_t k) noexcept { return rows * (k % columns) + k / columns; }
    /** Floats holding the real and imaginary parts of bin k (1 … points − 1) in a spectrum. */
    static constexpr std::size_t realAt (std::size_t k) noexcept { return binAt (k) / 4 * 8 + binAt (k) % 4; }
    static constexpr std::size_t imagAt (std::size_t k) noexcept { return realAt (k) + 4; }

private:
    /** Rows first … first + rowsPerStep − 1 (the points r, r + rows, …): forward, each
        transformed then twiddled; backward, twiddled by the conjugates then transformed (the
        inverse's twiddles fall between its two passes like the forward's, so either side of
        them serves, and this side reads the table in order). Neighbouring rows share cache
        lines, so they are gathered together. */
    void transformRows (const float* in, float* out, std::size_t first, pffft_direction_t direction) noexcept
    {
        // The step's eight points of column c are 16 neighbouring floats: one to each line.
        for (std::size_t c = 0; c < columns; ++c)
        {
            const auto* group = in + 2 * (first + rows * c);
#if defined(__SSE2__)
            for (std::size_t i = 0; i < rowsPerStep; i += 2)
            {
                const auto two = _mm_load_ps (group + 2 * i);
                _mm_storel_pi (reinterpret_cast<__m64*> (lines[i].data() + 2 * c), two);
                _mm_storeh_pi (reinterpret_cast<__m64*> (lines[i + 1].data() + 2 * c), two);
            }
#else
            for (std::size_t i = 0; i < rowsPerStep; ++i)
                std::copy_n (group + 2 * i, 2, lines[i].data() + 2 * c);
#endif
        }
        for (std::size_t i = 0; i < rowsPerStep; ++i)
        {
            auto* line = lines[i].data();
            const auto* factors = rowTwiddles + 2 * (first + i) * columns;
            if (direction == PFFFT_BACKWARD)
                rotate (line, factors, true);
            pffft_transform_ordered (rowSetup, line, line, work.data(), direction);
            if (direction == PFFFT_FORWARD)
                rotate (line, factors, false);
        }
        for (std::size_t c = 0; c < columns; ++c)
        {
            auto* group = out + 2 * (first + rows * c);
#if defined(__SSE2__)
            for (std::size_t i = 0; i < rowsPerStep; i += 2)
            {
                auto two = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (lines[i].data() + 2 * c));
                two = _mm_loadh_pi (two, reinterpret_cast<const __m64*> (lines[i + 1].data() + 2 * c));
                _mm_store_ps (group + 2 * i, two);
            }
#else
            for (std::size_t i = 0; i < rowsPerStep; ++i)
                std::copy_n (lines[i].data() + 2 * c, 2, group + 2 * i);
#endif
        }
    }

    /** Columns first … first + columnsPerStep − 1, each Rows contiguous points, transformed. */
    void transformColumns (float* data, std::size_t first, pffft_direction_t direction) noexcept
    {
        for (auto c = first; c < first + columnsPerStep; ++c)
        {
            auto* column = data + 2 * rows * c;
            pffft_transform_ordered (columnSetup, column, column, work.data(), direction);
        }
    }

    /** Multiplies a row's Columns complex points by its twiddles, or by their conjugates. */
    static void rotate (float* line, const float* factors, bool conjugate) noexcept
    {
#if defined(__SSE2__)
        // Two complex points per vector, as in multiplyAccumulate; a conjugate flips the
        // factors' imaginary parts.
        const auto flip = conjugate ? _mm_set_ps (-1.0f, 1.0f, -1.0f, 1.0f) : _mm_set1_ps (1.0f);
        const auto signs = _mm_set_ps (1.0f, -1.0f, 1.0f, -1.0f);
        for (std::size_t i = 0; i < 2 * columns; i += 4)
        {
            const auto x = _mm_load_ps (line + i), y = _mm_mul_ps (_mm_load_ps (factors + i), flip);
            const auto re = _mm_shuffle_ps (x, x, _MM_SHUFFLE (2, 2, 0, 0));
            const auto im = _mm_shuffle_ps (x, x, _MM_SHUFFLE (3, 3, 1, 1));
            const auto swapped = _mm_shuffle_ps (y, y, _MM_SHUFFLE (2, 3, 0, 1));
            _mm_store_ps (line + i, _mm_add_ps (_mm_mul_ps (re, y), _mm_mul_ps (_mm_mul_ps (im, swapped), signs)));
        }
#else
        const float sign = conjugate ? -1.0f : 1.0f;
        for (std::size_t i = 0; i < 2 * columns; i += 2)
        {
            const auto re = line[i], im = line[i + 1];
            const auto wr = factors[i], wi = sign * factors[i + 1];
            line[i] = re * wr - im * wi;
            line[i + 1] = re * wi + im * wr;
        }
#endif
    }

    static void product (const float* a, const float* b, float& re, float& im) noexcept
    {
        re = a[0] * b[0] - a[1] * b[1];
        im = a[0] * b[1] + a[1] * b[0];
    }

    /** Step `step` of the real recovery (or, inverse, of its undoing). Bins k and points − k
        lie in columns c and Columns − c, one running down as the other runs up, so whole
        columns are paired; columns 0 and Columns / 2 pair with themselves. */
    void recoveryStep (float* data, std::size_t step, bool inverse) noexcept
    {
        const auto column = [data] (std::size_t c) { return data + 2 * rows * c; };
        if (step == 0)
        {
            // Columns 0 and Columns / 2 pair with themselves: worked on interleaved, point by point.
            if (inverse)
            {
                interleave (column (0));
                interleave (column (columns / 2));
            }
            recoverSelfPaired (data, inverse);
            if (! inverse)
            {
                split (column (0));
                split (column (columns / 2));
            }
            return;
        }
        // Columns c and Columns − c: in the split layout, four points of each at a time.
        const auto first = 1 + (step - 1) * pairsPerStep;
        for (auto c = first; c < first + pairsPerStep && c < columns / 2; ++c)
        {
            auto* zk = column (c);
            auto* zm = column (columns - c);
            if (! inverse)
            {
                split (zk);
                split (zm);
            }
            for (std::size_t g = 0; g < rows / 4; ++g)
                pairGroup (zk + 8 * g, zm + 8 * (rows / 4 - 1 - g), 4 * g, c, inverse);
            if (inverse)
            {
                interleave (zk);
                interleave (zm);
            }
        }
    }

    /** A column's interleaved complex points (re, im, re, im …) into PFFFT's split groups of four, and back. */
    static void split (float* column) noexcept
    {
        for (std::size_t i = 0; i < 2 * rows; i += 8)
        {
#if defined(__SSE2__)
            const auto x = _mm_load_ps (column + i), y = _mm_load_ps (column + i + 4);
            _mm_store_ps (column + i, _mm_shuffle_ps (x, y, _MM_SHUFFLE (2, 0, 2, 0)));
            _mm_store_ps (column + i + 4, _mm_shuffle_ps (x, y, _MM_SHUFFLE (3, 1, 3, 1)));
#else
            float group[8];
            for (std::size_t n = 0; n < 4; ++n)
            {
                group[n] = column[i + 2 * n];
                group[4 + n] = column[i + 2 * n + 1];
            }
            std::copy_n (group, 8, column + i);
#endif
        }
    }

    static void interleave (float* column) noexcept
    {
        for (std::size_t i = 0; i < 2 * rows; i += 8)
        {
#if defined(__SSE2__)
            const auto re = _mm_load_ps (column + i), im = _mm_load_ps (column + i + 4);
            _mm_store_ps (column + i, _mm_unpacklo_ps (re, im));
            _mm_store_ps (column + i + 4, _mm_unpackhi_ps (re, im));
#else
            float group[8];
            for (std::size_t n = 0; n < 4; ++n)
            {
                group[2 * n] = column[i + n];
                group[2 * n + 1] = column[i + 4 + n];
            }
            std::copy_n (group, 8, column + i);
#endif
        }
    }

    /** Recovery step 0's pairs, within columns 0 and Columns / 2, interleaved. */
    void recoverSelfPaired (float* data, bool inverse) noexcept
    {
        const auto pair = [&] (std::size_t j, std::size_t partner)
        {
            // e^(−2πi k / N) for the bin k = Columns × k1 + c at point j = Rows × c + k1.
            float w[2];
            const float coarse[2] = { coarseReal[j % rows], coarseImag[j % rows] };
            product (coarse, realFine.data() + 2 * (j / rows), w[0], w[1]);
            if (inverse)
                splitPair (data + 2 * j, data + 2 * partner, w);
            else
                recoverPair (data + 2 * j, data + 2 * partner, w);
        };
        // Bin 0: DC and Nyquist from the complex bin 0, which holds their sum and difference.
        // (The inverse, doubled, is the same sum and difference.)
        const auto a = data[0], b = data[1];
        data[0] = a + b;
        data[1] = a - b;
        for (std::size_t k1 = 1; k1 <= rows / 2; ++k1)
            pair (k1, rows - k1);
        const auto half = rows * (columns / 2);
        for (std::size_t k1 = 0; k1 < rows / 2; ++k1)
            pair (half + k1, half + rows - 1 - k1);
    }

    /** Points k1 … k1 + 3 of column c (split group at zk) with their partners Rows − 1 − k1 …
        of column Columns − c (split group at zm, in reverse order): recoverPair, or splitPair
        for the inverse, on four pairs at once. */
    void pairGroup (float* zk, float* zm, std::size_t k1, std::size_t c, bool inverse) const noexcept
    {
#if defined(__SSE2__)
        const auto reverse = [] (__m128 v) { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (0, 1, 2, 3)); };
        const auto fr = _mm_set1_ps (realFine[2 * c]), fi = _mm_set1_ps (realFine[2 * c + 1]);
        const auto cr = _mm_load_ps (coarseReal.data() + k1), ci = _mm_load_ps (coarseImag.data() + k1);
        const auto wr = _mm_sub_ps (_mm_mul_ps (cr, fr), _mm_mul_ps (ci, fi));
        const auto wi = _mm_add_ps (_mm_mul_ps (cr, fi), _mm_mul_ps (ci, fr));
        const auto kr = _mm_load_ps (zk), ki = _mm_load_ps (zk + 4);
        const auto mr = reverse (_mm_load_ps (zm)), mi = reverse (_mm_load_ps (zm + 4));
        __m128 xr, xi, yr, yi;
        if (inverse)
        {
            const auto er = _mm_add_ps (kr, mr), ei = _mm_sub_ps (ki, mi);
            const auto dr = _mm_sub_ps (kr, mr), di = _mm_add_ps (ki, mi);
            const auto or_ = _mm_add_ps (_mm_mul_ps (dr, wr), _mm_mul_ps (di, wi));
            const auto oi = _mm_sub_ps (_mm_mul_ps (di, wr), _mm_mul_ps (dr, wi));
            xr = _mm_sub_ps (er, oi), xi = _mm_add_ps (ei, or_);
            yr = _mm_add_ps (er, oi), yi = _mm_sub_ps (or_, ei);
        }
        else
        {
            const auto half = _mm_set1_ps (0.5f);
            const auto er = _mm_mul_ps (half, _mm_add_ps (kr, mr)), ei = _mm_mul_ps (half, _mm_sub_ps (ki, mi));
            const auto or_ = _mm_mul_ps (half, _mm_add_ps (ki, mi)), oi = _mm_mul_ps (half, _mm_sub_ps (mr, kr));
            const auto tr = _mm_sub_ps (_mm_mul_ps (or_, wr), _mm_mul_ps (oi, wi));
            const auto ti = _mm_add_ps (_mm_mul_ps (or_, wi), _mm_mul_ps (oi, wr));
            xr = _mm_add_ps (er, tr), xi = _mm_add_ps (ei, ti);
            yr = _mm_sub_ps (er, tr), yi = _mm_sub_ps (ti, ei);
        }
        _mm_store_ps (zk, xr);
        _mm_store_ps (zk + 4, xi);
        _mm_store_ps (zm, reverse (yr));
        _mm_store_ps (zm + 4, reverse (yi));
#else
        for (std::size_t n = 0; n < 4; ++n)
        {
            float w[2], x[2] = { zk[n], zk[4 + n] }, y[2] = { zm[3 - n], zm[7 - n] };
            const float coarse[2] = { coarseReal[k1 + n], coarseImag[k1 + n] };
            product (coarse, realFine.data() + 2 * c, w[0], w[1]);
            if (inverse)
                splitPair (x, y, w);
            else
                recoverPair (x, y, w);
            zk[n] = x[0], zk[4 + n] = x[1], zm[3 - n] = y[0], zm[7 - n] = y[1];
        }
#endif
    }

    /** Complex bins Z[k] at zk and Z[points − k] at zm into the real spectrum's X[k] and
        X[points − k], with w = e^(−2πi k / N). For k = points / 2 both are one bin. */
    static void recoverPair (float* zk, float* zm, const float* w) noexcept
    {
        // Even and odd samples' spectra: e = (Z[k] + conj Z[M − k]) / 2, o = (Z[k] − conj Z[M − k]) / 2i.
        const auto er = 0.5f * (zk[0] + zm[0]), ei = 0.5f * (zk[1] - zm[1]);
        const auto or_ = 0.5f * (zk[1] + zm[1]), oi = -0.5f * (zk[0] - zm[0]);
        const auto tr = or_ * w[0] - oi * w[1], ti = or_ * w[1] + oi * w[0];
        // X[k] = e + W^k o, and X[M − k] = conj (e − W^k o).
        zk[0] = er + tr;
        zk[1] = ei + ti;
        zm[0] = er - tr;
        zm[1] = ti - ei;
    }

    /** The inverse of recoverPair, scaled by two: Z[k] = e + i o with e and o from X[k] and X[M − k]. */
    static void splitPair (float* xk, float* xm, const float* w) noexcept
    {
        // e = X[k] + conj X[M − k], o = (X[k] − conj X[M − k]) conj W^k.
        const auto er = xk[0] + xm[0], ei = xk[1] - xm[1];
        const auto dr = xk[0] - xm[0], di = xk[1] + xm[1];
        const auto or_ = dr * w[0] + di * w[1], oi = di * w[0] - dr * w[1];
        xk[0] = er - oi;
        xk[1] = ei + or_;
        // Z[M − k] = conj e + i conj o.
        xm[0] = er + oi;
        xm[1] = or_ - ei;
    }

    /** Transforms of a row (Columns points) and of a column (Rows points). */
    PFFFT_Setup* rowSetup;
    PFFFT_Setup* columnSetup;
    /** Products of the first range of bins (with DC and Nyquist) and of every other range. */
    PFFFT_Setup* firstChunkSetup;
    PFFFT_Setup* chunkSetup;
    /** e^(−2πi r c / points) for row r and column c, row by row, interleaved. */
    struct RowTwiddles
    {
        RowTwiddles()
        {
            for (std::size_t r = 0; r < rows; ++r)
                for (std::size_t c = 0; c < columns; ++c)
                    setFactor (factors.data(), r * columns + c, (double) (r * c) / (double) points);
        }
        alignas (16) std::array<float, 2 * points> factors {};
    };
    /** Writes e^(−2πi × turns) as the interleaved complex factor i of `table`. */
    static void setFactor (float* table, std::size_t i, double turns) noexcept
    {
        const double pi = std::acos (-1.0);
        table[2 * i] = (float) std::cos (-2.0 * pi * turns);
        table[2 * i + 1] = (float) std::sin (-2.0 * pi * turns);
    }
    /** One table for every transform of this size in the process, made with the first (engines
        are made on the loading or message thread, never on the audio thread). */
    static const std::array<float, 2 * points>& sharedRowTwiddles()
    {
        static const RowTwiddles table;
        return table.factors;
    }
    const float* rowTwiddles;
    /** e^(−2πi k / N) = coarse[k / Columns] × realFine[k % Columns]; the coarse factors' real
        and imaginary parts apart, four at a time for the vector pairs. */
    alignas (16) std::array<float, rows> coarseReal {}, coarseImag {};
    std::array<float, 2 * columns> realFine {};
    /** The rows of one row step while they are transformed, and PFFFT's scratch. */
    alignas (16) std::array<std::array<float, 2 * columns>, rowsPerStep> lines {};
    alignas (16) std::array<float, 2 * (rows > columns ? rows : columns)> work {};
};
