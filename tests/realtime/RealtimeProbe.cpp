// Replacements for the C and C++ allocation functions and for pthread_mutex_lock, linked
// into the real-time test executable only. Each forwards to glibc's own implementation and,
// when the calling thread is being watched, counts the call and keeps the call stack of
// the first one. The executable exports them (ENABLE_EXPORTS), so JUCE, libstdc++ and every
// other shared library call these too.

#include "RealtimeProbe.h"

#include <atomic>
#include <cstdlib>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <iterator>
#include <mutex>
#include <new>
#include <pthread.h>

// Routes heap and mutex calls through small wrappers that count them for threads that opted in. A
// ScopedWatch raises a thread-local flag, and noteCall, which the wrappers call before they do the
// real work, checks it, bumps one of three atomic counters and captures a stack for the first hit.
// Flags are per thread, while the counters and the stack are shared by the whole process. The
// usual order is therefore reset(), watch, end the watch, and then counts() and firstOffence()
// once the watched thread has finished.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace RealtimeProbe
{
namespace
{
thread_local bool watched = false;
// Raised while backtrace() runs, so that whatever it allocates or locks on this thread is neither
// counted nor able to re-enter the capture.
thread_local bool recording = false;

std::atomic<std::uint64_t> allocationCount { 0 }, releaseCount { 0 }, lockCount { 0 };
std::atomic<bool> firstTaken { false };
// Plain memory, written only by the thread that wins firstTaken. Read it after that thread is
// done, for example after joining it.
void* firstStack[48];
int firstStackDepth = 0;

enum class Kind { allocation, release, lock };

void noteCall (Kind kind) noexcept
{
    // Unwatched threads leave here without touching shared state.
    if (! watched || recording)
        return;

    (kind == Kind::allocation ? allocationCount : kind == Kind::release ? releaseCount : lockCount)
        .fetch_add (1, std::memory_order_relaxed);

    // exchange returns the old value, so of several watched threads arriving together just one
    // sees false and writes the stack.
    if (! firstTaken.exchange (true))
    {
        recording = true;
        // Holds at most 48 return addresses, innermost first, so the probe's own frames lead the
        // list and the offending caller follows them.
        firstStackDepth = backtrace (firstStack, (int) std::size (firstStack));
        recording = false;
    }
}

// backtrace() loads the unwinder on first use, which allocates: do that before any watch.
const int warmUp = []
{
    void* frames[2];
    return backtrace (frames, 2);
}();
} // namespace

ScopedWatch::ScopedWatch() noexcept { watched = true; }
// The flag is no depth counter: the end of an inner watch would also switch off the outer one.
ScopedWatch::~ScopedWatch() { watched = false; }

Counts counts() noexcept
{
    // These are three separate loads, not one snapshot; the figures belong together only while no
    // watched thread is running.
    return { allocationCount.load(), releaseCount.load(), lockCount.load() };
}

void reset() noexcept
{
    allocationCount = 0;
    releaseCount = 0;
    lockCount = 0;
    firstStackDepth = 0;
    // Re-arming comes last, so a stack captured because of it cannot have its depth set back to 0
    // here.
    firstTaken = false;
}

std::string firstOffence()
{
    if (firstStackDepth == 0)
        return {};

    std::string text;
    // The result is one malloc block holding the array and its strings, hence the single free at
    // the end. It is null when memory runs out, and the lines then read "?". These calls pass
    // through the replacements too, so call this outside a watch.
    char** symbols = backtrace_symbols (firstStack, firstStackDepth);
    for (int i = 0; i < firstStackDepth; ++i)
    {
        std::string line = symbols != nullptr ? symbols[i] : "?";
        // "binary(mangled+0x12) [0x…]": demangle the name where there is one.
        const auto open = line.find ('('), plus = line.find ('+', open);
        // For "app(_Z3foov+0x12)" open is 3 and plus is 11, so the 7 characters from position 4
        // are the name. "app(+0x12)" has no name and fails the last condition. Without a '(' both
        // searches give npos.
        if (open != std::string::npos && plus != std::string::npos && plus > open + 1)
        {
            int status = 0;
            // With a null output buffer the result is malloc'ed and ours to free. A plain C name
            // such as malloc gives a non-zero status, and the line stays as it was.
            char* name = abi::__cxa_demangle (line.substr (open + 1, plus - open - 1).c_str(), nullptr, nullptr, &status);
            if (status == 0 && name != nullptr)
                line = line.substr (0, open + 1) + name + line.substr (plus);
            std::free (name);
        }
        text += "  " + line + "\n";
    }
    std::free (symbols);
    return text;
}

bool isActive()
{
    // Throws away anything counted so far, and the second reset removes the probe's own calls, so
    // don't call this in the middle of a measurement.
    reset();
    {
        ScopedWatch watch;
        // strdup allocates inside libc: calls from shared libraries must arrive here too.
        std::free (strdup ("probe"));
        static std::mutex mutex;
        mutex.lock();
        mutex.unlock();
    }
    const auto seen = counts();
    reset();
    // Exactly one of each: zero means a call bypassed the replacements, two that it was counted
    // twice. Unlocking is not replaced and adds nothing.
    return seen.allocations == 1 && seen.releases == 1 && seen.locks == 1;
}
} // namespace RealtimeProbe

using RealtimeProbe::Kind;
using RealtimeProbe::noteCall;

extern "C"
{
void* malloc (size_t size)
{
    noteCall (Kind::allocation);
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    noteCall (Kind::allocation);
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, size_t size)
{
    // Counts as one allocation whether the block grows, shrinks or moves; no release is noted.
    noteCall (Kind::allocation);
    return __libc_realloc (pointer, size);
}

void* memalign (size_t alignment, size_t size)
{
    noteCall (Kind::allocation);
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    noteCall (Kind::allocation);
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    noteCall (Kind::allocation);
    // A power of two shares no bit with its predecessor: 64 & 63 is 0 and passes, 24 & 23 is 16
    // and is refused. A refused call has already been counted.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    *result = __libc_memalign (alignment, size);
    // A null result for size 0 is a success; failures are reported by return value.
    return *result == nullptr && size != 0 ? ENOMEM : 0;
}

void free (void* pointer)
{
    // Freeing null does nothing to the heap, so it is not an offence.
    if (pointer != nullptr)
        noteCall (Kind::release);
    __libc_free (pointer);
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    // RTLD_NEXT finds the definition after this one in lookup order. Calling pthread_mutex_lock by
    // name would recurse into this function.
    static const Lock next = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    noteCall (Kind::lock);
    return next (mutex);
}

int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    static const Lock next = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_trylock"));
    // The attempt counts, whether or not the mutex was obtained.
    noteCall (Kind::lock);
    return next (mutex);
}
} // extern "C"

// operator new and delete: every form, so none reaches the library's own (which would
// call malloc, counted anyway, but without this the sized and aligned deletes would not be).
namespace
{
// Shared by the forms of operator new. The default alignment 0 picks malloc, which already
// satisfies max_align_t; where that is 16, a request for 64 goes to memalign. Size 0 becomes 1
// because operator new must not return null, while malloc (0) may.
void* allocateOrThrow (size_t size, size_t alignment = 0)
{
    noteCall (Kind::allocation);
    void* p = alignment > alignof (std::max_align_t) ? __libc_memalign (alignment, size == 0 ? 1 : size)
                                                     : __libc_malloc (size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

// Serves the sized, aligned and nothrow deletes alike: __libc_free takes blocks from both
// __libc_malloc and __libc_memalign, so size and alignment are not needed.
void release (void* pointer) noexcept
{
    if (pointer != nullptr)
        noteCall (Kind::release);
    __libc_free (pointer);
}
} // namespace

void* operator new (size_t size) { return allocateOrThrow (size); }
void* operator new[] (size_t size) { return allocateOrThrow (size); }
void* operator new (size_t size, std::align_val_t a) { return allocateOrThrow (size, (size_t) a); }
void* operator new[] (size_t size, std::align_val_t a) { return allocateOrThrow (size, (size_t) a); }

void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    // bad_alloc has to be caught here, since leaving a noexcept function by exception ends the
    // program.
    try { return allocateOrThrow (size); } catch (...) { return nullptr; }
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    try { return allocateOrThrow (size); } catch (...) { return nullptr; }
}
void* operator new (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateOrThrow (size, (size_t) a); } catch (...) { return nullptr; }
}
void* operator new[] (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateOrThrow (size, (size_t) a); } catch (...) { return nullptr; }
}

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, size_t) noexcept { release (p); }
void operator delete[] (void* p, size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
