#pragma once
// Heap in use, as the allocator counts it: every live block malloc handed out (operator new,
// Qt's containers and the fonts' caches alike), over all arenas, mapped blocks included. The
// growth between two readings is what the work in between kept on the heap.

#include <cstddef>

#include <malloc.h>

namespace benchmem {

inline size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Heap growth since construction; negative growth (the work freed more than it kept) reads 0.
class HeapGrowth {
public:
    HeapGrowth() : m_start(heapInUse()) {}
    size_t bytes() const {
        const size_t now = heapInUse();
        return now > m_start ? now - m_start : 0;
    }

private:
    size_t m_start;
};

} // namespace benchmem
