#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

// ThreadSanitizer's runtime defines operator new and delete itself, so a ThreadSanitizer build
// counts nothing; the sanitizer script runs only the concurrency tests there.
#if defined (__SANITIZE_THREAD__)
 #define SONVALE_REPLACES_OPERATOR_NEW 0
#elif defined (__has_feature)
 #if __has_feature (thread_sanitizer)
  #define SONVALE_REPLACES_OPERATOR_NEW 0
 #endif
#endif

#ifndef SONVALE_REPLACES_OPERATOR_NEW
 #define SONVALE_REPLACES_OPERATOR_NEW 1
#endif

namespace
{
    thread_local bool countingThisThread = false;
    thread_local std::size_t allocationsThisThread = 0;

   #if SONVALE_REPLACES_OPERATOR_NEW
    void* allocate (std::size_t size)
    {
        if (countingThisThread)
            ++allocationsThisThread;

        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        if (countingThisThread)
            ++allocationsThisThread;

        const auto align = static_cast<std::size_t> (alignment);
        const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;

        if (auto* p = std::aligned_alloc (align, rounded))
            return p;

        throw std::bad_alloc();
    }
   #endif
}

AllocationCounter::AllocationCounter() noexcept
    : startCount (allocationsThisThread), wasCounting (countingThisThread)
{
    countingThisThread = true;
}

AllocationCounter::~AllocationCounter()
{
    countingThisThread = wasCounting;
}

std::size_t AllocationCounter::count() const noexcept
{
    return allocationsThisThread - startCount;
}

#if SONVALE_REPLACES_OPERATOR_NEW
void* operator new (std::size_t size)                                          { return allocate (size); }
void* operator new[] (std::size_t size)                                        { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept          { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept        { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a)                      { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)                    { return allocateAligned (size, a); }
void operator delete (void* p) noexcept                                        { std::free (p); }
void operator delete[] (void* p) noexcept                                      { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                           { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                         { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept                      { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                    { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept         { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept       { std::free (p); }
#endif
