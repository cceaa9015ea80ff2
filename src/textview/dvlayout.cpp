#include "dvlayout.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace textview {

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const long long p = static_cast<long long>(a) * b;
    const bool negative = (p < 0) != (c < 0);
    const unsigned long long ap = static_cast<unsigned long long>(std::llabs(p));
    const unsigned long long ac =
        static_cast<unsigned long long>(std::llabs(static_cast<long long>(c)));
    // Halves round away from zero, as the platform's MulDiv does.
    const long long r = static_cast<long long>((ap + ac / 2) / ac);
    // A result beyond 32 bits is an error, as for the platform's MulDiv.
    if (r > INT32_MAX) return -1;
    return static_cast<int>(negative ? -r : r);
}

size_t TDVLayout::MemoryBytes() const {
    size_t n = DrawLines.capacity() * sizeof(TDrawLineInfo) + Jumps.capacity() * sizeof(TJumpInfo) +
               CheckPoints.capacity() * sizeof(TCheckPoint);
    for (const TCheckPoint &cp : CheckPoints)
        if (cp.Name.capacity() > 15) n += cp.Name.capacity() + 1;
    return n;
}

int TDVLayout::JumpNumberOf(int itemIndex) const {
    const auto it =
        std::lower_bound(Jumps.begin(), Jumps.end(), itemIndex,
                         [](const TJumpInfo &j, int item) { return j.ItemIndex < item; });
    return it != Jumps.end() && it->ItemIndex == itemIndex ? it->JumpNumber : -1;
}

size_t FirstDrawLineReaching(const std::vector<TDrawLineInfo> &lines, size_t from, int y,
                             bool strict) {
    if (from >= lines.size()) return lines.size();
    const auto it = std::partition_point(
        lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end(),
        [&](const TDrawLineInfo &dl) { return strict ? dl.Top <= y : dl.Top < y; });
    return static_cast<size_t>(it - lines.begin());
}

int GetDrawLineNo(const std::vector<TDrawLineInfo> &lines, int y, int mode) {
    const int count = static_cast<int>(lines.size());
    if (count == 0 || lines[0].Top >= y) return 0;
    if (mode == dlnLastVisible && lines[static_cast<size_t>(count - 1)].Top < y) return count - 1;
    // The first draw line from index 1 whose Top reaches y (its predecessor lies above y); the
    // last one when none does, which for a single line is line 0 itself.
    int m = std::min(static_cast<int>(FirstDrawLineReaching(lines, 1, y, false)), count - 1);
    if (mode == dlnFirstVisible) {
        auto lineStart = [&](int i) {
            while (i > 0 && !lines[static_cast<size_t>(i)].StartsLine)
                --i;
            return i;
        };
        m = lineStart(m);
        if (m > 0) --m;
        m = lineStart(m);
        if (m > 0) --m;
    } else if (mode == dlnLastVisible) {
        while (m < count - 1 && lines[static_cast<size_t>(m)].Top < y)
            ++m;
    }
    return m;
}

} // namespace textview
