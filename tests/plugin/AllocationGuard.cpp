/*
 * Counts heap calls made by a thread while an AllocationGuard lives on it. The C allocation
 * functions are replaced by versions that note the call and forward to glibc, and the C++
 * operators go through those, so one new counts once. Frees count as well as allocations. Built
 * without PLINKET_COUNT_ALLOCATIONS, the guard reports zero and isCounting() tells that apart from
 * a measured zero.
 */
#include "AllocationGuard.h"

#if PLINKET_COUNT_ALLOCATIONS

    #include <cerrno>
    #include <cstddef>
    #include <cstdlib>
    #include <new>

// glibc's own entry points: calling malloc by name from the replacements would recurse.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void __libc_free (void*);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);

namespace
{

// Thread-locals of the executable itself live in static TLS: reading them
// never allocates, so they are safe inside malloc.
thread_local int guardDepth = 0;
// Only grows; guards work by difference. If an outer guard starts at 5 and an inner at 7, then at
// 8 they report 3 and 1. Being per thread, it must be read on the guard's own thread.
thread_local long events = 0;

inline void note() noexcept
{
    if (guardDepth > 0)
        ++events;
}

} // namespace

extern "C"
{

void* malloc (std::size_t size)
{
    note();
    return __libc_malloc (size);
}

void free (void* pointer)
{
    // Freeing null releases nothing, so it is not an event.
    if (pointer != nullptr)
        note();

    __libc_free (pointer);
}

void* calloc (std::size_t count, std::size_t size)
{
    note();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, std::size_t size)
{
    // One event, whether the block moves, grows in place or the call fails.
    note();
    return __libc_realloc (pointer, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    note();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    note();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    note();

    if (auto* pointer = __libc_memalign (alignment, size))
    {
        *result = pointer;
        return 0;
    }

    // Failure is told by the return value, and the caller's pointer is left as it was.
    return ENOMEM;
}

} // extern "C"

void* operator new (std::size_t size)
{
    // malloc may answer null for zero bytes, which would look like exhaustion here; asking for one
    // byte avoids that.
    if (auto* pointer = std::malloc (size == 0 ? 1 : size))
        return pointer;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }

void* operator new (std::size_t size, std::align_val_t alignment)
{
    if (auto* pointer = aligned_alloc ((std::size_t) alignment, size == 0 ? 1 : size))
        return pointer;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment) { return operator new (size, alignment); }

void operator delete (void* pointer) noexcept { std::free (pointer); }
void operator delete[] (void* pointer) noexcept { std::free (pointer); }
void operator delete (void* pointer, std::size_t) noexcept { std::free (pointer); }
void operator delete[] (void* pointer, std::size_t) noexcept { std::free (pointer); }
// Aligned blocks come from memalign, which glibc's free accepts, so size and alignment can be
// ignored.
void operator delete (void* pointer, std::align_val_t) noexcept { std::free (pointer); }
void operator delete[] (void* pointer, std::align_val_t) noexcept { std::free (pointer); }
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept { std::free (pointer); }
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept { std::free (pointer); }

// A depth rather than a flag: when an inner guard ends, 2 drops to 1 and the outer one goes on
// counting.
AllocationGuard::AllocationGuard() : startCount (events) { ++guardDepth; }
AllocationGuard::~AllocationGuard() { --guardDepth; }
long AllocationGuard::count() const { return events - startCount; }
bool AllocationGuard::isCounting() { return true; }

#else

AllocationGuard::AllocationGuard() : startCount (0) {}
AllocationGuard::~AllocationGuard() = default;
long AllocationGuard::count() const { return 0; }
bool AllocationGuard::isCounting() { return false; }

#endif
