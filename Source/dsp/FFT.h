#pragma once

#include <pffft.h>

/** Owns one PFFFT setup for a real transform of N points. Every engine keeps its own,
    so the setup is neither copied nor shared. */
template <int N>
class FFT
{
    static_assert (N > 0 && N % 32 == 0, "PFFFT's real SIMD transform needs a multiple of 32 points");

public:
    FFT() : setup (pffft_new_setup (N, PFFFT_REAL)) {}
    ~FFT() { pffft_destroy_setup (setup); }

    FFT (const FFT&) = delete;
    FFT& operator= (const FFT&) = delete;

    /** The transform length. */
    static constexpr int size = N;

    /** The setup handed to every pffft_ call. */
    PFFFT_Setup* get() const noexcept { return setup; }

private:
    /** The PFFFT setup, created with the object and destroyed with it. */
    PFFFT_Setup* setup;
};
