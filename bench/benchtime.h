#pragma once
// Timing shared by the benchmarks: the best of several runs, which is what the code costs when
// nothing else on the machine gets in its way.

#include <algorithm>
#include <chrono>

namespace benchtime {

template <typename F> double bestSeconds(int runs, F &&f) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

} // namespace benchtime
