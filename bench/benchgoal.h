#pragma once
// Goals and figures of the benchmarks. Each is printed as it is measured,
//   goal first load 1MB >= 30x QPlainTextEdit: 24.1x  MISSED  (ours 0.012 s, peer 0.29 s)
// and, when LUMVEX_BENCH_RESULTS names a file, appended to it as one tab-separated row
//   bench  what  ours  peer  ratio  goal  verdict
// from which scripts/bench prints the summary table of every benchmark.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace benchgoal {

enum class Cmp { AtLeast, AtMost };

// A number with three significant digits or so, without exponent for the sizes seen here.
inline std::string num(double v) {
    if (std::isnan(v)) return "-";
    char b[48];
    const double a = std::fabs(v);
    std::snprintf(b, sizeof b, a >= 100 ? "%.0f" : a >= 10 ? "%.1f" : a >= 1 ? "%.2f" : "%.3g", v);
    return b;
}

// A goal's bound as written: 30, 0.2, 3.
inline std::string bound(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

inline std::string withUnit(double v, const std::string &unit) {
    if (std::isnan(v)) return "-";
    return unit.empty() ? num(v) : num(v) + " " + unit;
}

inline void appendRow(const std::string &bench, const std::string &what, const std::string &ours,
                      const std::string &peer, const std::string &ratio, const std::string &goal,
                      const char *verdict) {
    const char *path = std::getenv("LUMVEX_BENCH_RESULTS");
    if (!path || !*path) return;
    if (FILE *f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\t%s\t%s\t%s\t%s\t%s\t%s\n", bench.c_str(), what.c_str(), ours.c_str(),
                     peer.c_str(), ratio.c_str(), goal.c_str(), verdict);
        std::fclose(f);
    }
}

inline bool holds(double value, Cmp cmp, double target) {
    return cmp == Cmp::AtLeast ? value >= target : value <= target;
}

inline const char *op(Cmp cmp) {
    return cmp == Cmp::AtLeast ? ">=" : "<=";
}

// A goal on a ratio against a peer: speed as the peer's time over ours (AtLeast), memory as ours
// over the peer's (AtMost). Prints "goal WHAT >= 30x PEER: 24.1x  MISSED". True when met.
inline bool ratioGoal(const std::string &bench, const std::string &what, double ours, double peer,
                      const std::string &unit, double ratio, Cmp cmp, double target,
                      const std::string &peerName) {
    const bool met = holds(ratio, cmp, target);
    const std::string goal = std::string(op(cmp)) + " " + bound(target) + "x " + peerName;
    std::printf("goal %s %s: %sx  %s  (ours %s, %s %s)\n", what.c_str(), goal.c_str(),
                num(ratio).c_str(), met ? "met" : "MISSED", withUnit(ours, unit).c_str(),
                peerName.c_str(), withUnit(peer, unit).c_str());
    appendRow(bench, what, withUnit(ours, unit), withUnit(peer, unit), num(ratio) + "x", goal,
              met ? "met" : "MISSED");
    return met;
}

// A goal on our own figure (a bound in its unit); the peer's figure, when there is one (else NAN),
// is shown beside it with the ratio ours / peer. True when met.
inline bool absoluteGoal(const std::string &bench, const std::string &what, double ours,
                         double peer, const std::string &unit, Cmp cmp, double target,
                         const std::string &peerName = "peer") {
    const bool met = holds(ours, cmp, target);
    const std::string goal = std::string(op(cmp)) + " " + bound(target) + " " + unit;
    const double ratio = std::isnan(peer) || peer == 0 ? NAN : ours / peer;
    std::printf("goal %s %s: %s  %s", what.c_str(), goal.c_str(), withUnit(ours, unit).c_str(),
                met ? "met" : "MISSED");
    if (!std::isnan(peer))
        std::printf("  (%s %s, ours/%s %sx)", peerName.c_str(), withUnit(peer, unit).c_str(),
                    peerName.c_str(), num(ratio).c_str());
    std::printf("\n");
    appendRow(bench, what, withUnit(ours, unit), withUnit(peer, unit),
              std::isnan(ratio) ? "-" : num(ratio) + "x", goal, met ? "met" : "MISSED");
    return met;
}

// A figure without a goal, for the summary: ours, the peer's and the ratio as it reads best.
inline void figure(const std::string &bench, const std::string &what, double ours, double peer,
                   const std::string &unit, double ratio) {
    appendRow(bench, what, withUnit(ours, unit), withUnit(peer, unit),
              std::isnan(ratio) ? "-" : num(ratio) + "x", "-", "-");
}

} // namespace benchgoal
