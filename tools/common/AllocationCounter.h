#pragma once

#include <cstddef>

/** Counts the heap calls the current thread makes while a scope is open.

    A heap call is any call into the C allocator (malloc, calloc, realloc, free, memalign,
    posix_memalign, aligned_alloc, valloc, pvalloc) and so also every C++ operator new and
    delete, which go through it; freeing a null pointer does nothing and is no call. Libraries count too: a shared library loaded into the process
    (a plug-in bundle, or the FFT library it carries) reaches the same allocator. Linking this
    file into an executable puts the counting allocator in front of the C library's; in a
    sanitizer build the sanitizer's own allocator reports every call instead.

    Used to prove that the audio path never touches the heap.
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
