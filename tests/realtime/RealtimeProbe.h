#pragma once

#include <cstdint>
#include <string>

/** Watches one thread for heap traffic and mutex locks. The executable that links
    RealtimeProbe.cpp replaces malloc, free and their relatives, every operator new and
    delete, and pthread_mutex_lock/trylock; each counts the call when the calling thread is
    inside a ScopedWatch. */
namespace RealtimeProbe
{
/** What a watched stretch did. */
struct Counts
{
    std::uint64_t allocations = 0;
    std::uint64_t releases = 0;
    std::uint64_t locks = 0;

    std::uint64_t total() const noexcept { return allocations + releases + locks; }
};

/** Watches the current thread while it lives. Not nestable. */
class ScopedWatch
{
public:
    ScopedWatch() noexcept;
    ~ScopedWatch();
    ScopedWatch (const ScopedWatch&) = delete;
    ScopedWatch& operator= (const ScopedWatch&) = delete;
};

/** Everything counted since the last reset, on any watched thread. */
Counts counts() noexcept;
void reset() noexcept;

/** Where the first counted call since the last reset came from (symbolised call stack), or
    empty if there was none. */
std::string firstOffence();

/** False when the replacements are not the ones the program calls (then nothing is seen). */
bool isActive();
} // namespace RealtimeProbe
