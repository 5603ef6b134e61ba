#pragma once

/** Counts heap allocations and frees made on the calling thread while a guard is
    alive. The test binary replaces the global operator new/delete and the
    malloc family to do the counting; in builds where a sanitizer owns those
    functions (RealtimeSanitizer checks the audio path itself) the count stays 0.
*/
class AllocationGuard
{
public:
    AllocationGuard();
    ~AllocationGuard();

    /** Allocations and frees seen on this thread since construction. */
    long count() const;

    /** False where the count is not collected. */
    static bool isCounting();

    AllocationGuard (const AllocationGuard&) = delete;
    AllocationGuard& operator= (const AllocationGuard&) = delete;

private:
    long startCount;
};
