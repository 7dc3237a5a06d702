#pragma once

#include <atomic>
#include <cstddef>

/** Counts heap allocations made by the current thread while a scope is open.

    The test executables replace the global operator new; while an AllocationCounter lives on
    a thread, every allocation on that thread is counted. Used to prove the audio path never
    allocates.
*/
class AllocationCounter final
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    std::size_t count() const noexcept;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    std::size_t startCount;
    bool wasCounting;
};
