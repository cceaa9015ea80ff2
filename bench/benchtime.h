#pragma once
// Timing shared by the benchmarks. The machine is shared, so a single run, or the best of a fixed
// few, moves by more than the differences the goals are about. A measurement therefore repeats
// until its runs agree (the median within a few per cent of the best) or its budget is spent, and
// reports how far they spread; the figure it stands for is the best run, what the code costs when
// nothing else on the machine gets in its way. When two sides are compared, their runs take turns,
// so that a busy moment falls on both.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace benchtime {

// How long a measurement goes on: at least minRuns runs; then it stops once the spread is at most
// targetSpread, or after maxRuns runs, or once budgetSeconds have passed.
struct Plan {
    int minRuns = 5;
    int maxRuns = 40;
    double budgetSeconds = 3;
    double targetSpread = 0.05;
};

// The times of the runs of one measurement, in seconds.
class Sample {
public:
    void add(double seconds) {
        m_seconds.insert(std::upper_bound(m_seconds.begin(), m_seconds.end(), seconds), seconds);
    }
    int runs() const { return static_cast<int>(m_seconds.size()); }
    bool empty() const { return m_seconds.empty(); }
    double best() const { return empty() ? NAN : m_seconds.front(); }
    double worst() const { return empty() ? NAN : m_seconds.back(); }
    double median() const {
        if (empty()) return NAN;
        const size_t n = m_seconds.size();
        return n % 2 ? m_seconds[n / 2] : (m_seconds[n / 2 - 1] + m_seconds[n / 2]) / 2;
    }
    // How far the typical run lies above the best: median / best - 1 (0.05 for 5%).
    double spread() const {
        return empty() || best() <= 0 ? NAN : median() / best() - 1;
    }
    // "best 12.3 ms, median 12.9 (+4.9%), worst 14.0, 7 runs", the times scaled by `scale`.
    std::string describe(double scale = 1e3, const char *unit = "ms") const {
        char b[160];
        std::snprintf(b, sizeof b, "best %.4g %s, median %.4g (+%.1f%%), worst %.4g, %d runs",
                      best() * scale, unit, median() * scale, spread() * 100, worst() * scale,
                      runs());
        return b;
    }

private:
    std::vector<double> m_seconds; // sorted
};

// Runs the measurements in turn, one run of each per round, until every one of them meets the
// plan. Each function runs once and returns the seconds that count of it (what it does before or
// after, untimed, is its own affair). Returns one sample per function, in their order.
inline std::vector<Sample> sampleTogether(const std::vector<std::function<double()>> &runs,
                                          const Plan &plan = {}) {
    std::vector<Sample> samples(runs.size());
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < plan.maxRuns; ++round) {
        for (size_t i = 0; i < runs.size(); ++i)
            samples[i].add(runs[i]());
        if (round + 1 < plan.minRuns) continue;
        const bool agreed = std::all_of(samples.begin(), samples.end(), [&](const Sample &s) {
            return s.spread() <= plan.targetSpread;
        });
        const double spent =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (agreed || spent >= plan.budgetSeconds) break;
    }
    return samples;
}

// One measurement whose function times itself.
inline Sample sampleTimed(const std::function<double()> &run, const Plan &plan = {}) {
    return sampleTogether({run}, plan).front();
}

// The seconds one call of f takes.
template <typename F> double secondsOf(F &&f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One measurement of f, the whole call timed.
template <typename F> Sample sample(F &&f, const Plan &plan = {}) {
    return sampleTimed([&f] { return secondsOf(f); }, plan);
}

// A plan of at least `runs` runs that stops as soon as they agree.
inline Plan atLeast(int runs, double budgetSeconds = 3) {
    Plan p;
    p.minRuns = runs;
    p.maxRuns = std::max(runs, p.maxRuns);
    p.budgetSeconds = budgetSeconds;
    return p;
}

// The best run of a measurement of at least `runs` runs.
template <typename F> double bestSeconds(int runs, F &&f) {
    return sample(f, atLeast(runs)).best();
}

} // namespace benchtime
