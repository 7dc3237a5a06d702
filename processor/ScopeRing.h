#pragma once

#include <array>
#include <atomic>
#include <cstdint>

/** A ring of recent mono samples that the audio thread writes and the editor reads.

    Single writer: each sample and the write index are relaxed atomics, so every load sees a
    whole value and the writer never waits. The index is published once per block, after the
    block's samples are in place.
*/
struct ScopeRing
{
    static constexpr int size = 8192;
    static constexpr int mask = size - 1;

    std::array<std::atomic<float>, size> samples {};
    std::atomic<std::int32_t> writePos { 0 };

    /** Audio thread: appends n samples produced by sampleAt (i). */
    template <typename SampleFunction>
    void push (int n, SampleFunction&& sampleAt) noexcept
    {
        auto pos = writePos.load (std::memory_order_relaxed);

        for (int i = 0; i < n; ++i)
        {
            samples[(size_t) pos].store (sampleAt (i), std::memory_order_relaxed);
            pos = (pos + 1) & mask;
        }

        writePos.store (pos, std::memory_order_relaxed);
    }

    float sample (int index) const noexcept  { return samples[(size_t) (index & mask)].load (std::memory_order_relaxed); }
};
