#include "tools/common/AllocationCounter.h"

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define SONVALE_SANITIZER_ALLOCATOR 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define SONVALE_SANITIZER_ALLOCATOR 1
 #endif
#endif

#ifndef SONVALE_SANITIZER_ALLOCATOR
 #define SONVALE_SANITIZER_ALLOCATOR 0
#endif

#if SONVALE_SANITIZER_ALLOCATOR
 #include <sanitizer/allocator_interface.h>
#else
 #include <cerrno>
 #include <malloc.h>
 #include <stdlib.h>
#endif

namespace
{
    // Plain thread-locals with constant initialisers: reading them allocates nothing, so the
    // allocator itself can use them.
    thread_local bool countingThisThread = false;
    thread_local std::size_t callsThisThread = 0;

    inline void noteHeapCall() noexcept
    {
        if (countingThisThread)
            ++callsThisThread;
    }

   #if SONVALE_SANITIZER_ALLOCATOR
    // The sanitizer runtime owns malloc and operator new; it reports every allocation and
    // release to these hooks.
    void allocationHook (const volatile void*, std::size_t) { noteHeapCall(); }
    void releaseHook (const volatile void*)                 { noteHeapCall(); }

    [[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (allocationHook, releaseHook);
   #endif
}

AllocationCounter::AllocationCounter() noexcept
    : startCount (callsThisThread), wasCounting (countingThisThread)
{
    countingThisThread = true;
}

AllocationCounter::~AllocationCounter()
{
    countingThisThread = wasCounting;
}

std::size_t AllocationCounter::count() const noexcept
{
    return callsThisThread - startCount;
}

#if ! SONVALE_SANITIZER_ALLOCATOR
//==============================================================================
// The C library's allocator, replaced by definitions in the executable, which the dynamic
// linker binds every module's calls to (the C library's own calls included). Each counts the
// call and hands it to the C library's implementation. operator new and delete need nothing
// of their own: the C++ runtime's versions call malloc and free.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void __libc_free (void*);
    void* __libc_memalign (size_t, size_t);
    void* __libc_valloc (size_t);
    void* __libc_pvalloc (size_t);

    void* malloc (size_t size) noexcept                        { noteHeapCall(); return __libc_malloc (size); }
    void* calloc (size_t count, size_t size) noexcept          { noteHeapCall(); return __libc_calloc (count, size); }
    void* realloc (void* p, size_t size) noexcept              { noteHeapCall(); return __libc_realloc (p, size); }
    void free (void* p) noexcept
    {
        // Freeing a null pointer does nothing, and never reaches the allocator.
        if (p != nullptr)
            noteHeapCall();

        __libc_free (p);
    }

    void* memalign (size_t alignment, size_t size) noexcept    { noteHeapCall(); return __libc_memalign (alignment, size); }
    void* aligned_alloc (size_t alignment, size_t size) noexcept  { noteHeapCall(); return __libc_memalign (alignment, size); }
    void* valloc (size_t size) noexcept                        { noteHeapCall(); return __libc_valloc (size); }
    void* pvalloc (size_t size) noexcept                       { noteHeapCall(); return __libc_pvalloc (size); }

    int posix_memalign (void** result, size_t alignment, size_t size) noexcept
    {
        noteHeapCall();

        if (alignment == 0 || alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        auto* p = __libc_memalign (alignment, size);

        if (p == nullptr)
            return ENOMEM;

        *result = p;
        return 0;
    }
}
#endif
