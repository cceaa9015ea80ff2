#pragma once
// Goals and figures of the benchmarks. Each is printed as it is measured,
//   goal first load 1MB >= 30x QPlainTextEdit: 28.3x  MISSED, close  (ours 0.012 s, peer 0.34 s)
// and, when LUMVEX_BENCH_RESULTS names a file, appended to it as one tab-separated row
//   bench  what  ours  peer  ratio  goal  verdict  spread
// from which scripts/bench prints the summary table of every benchmark. The spread is how far
// the runs of each side lay above their best (benchtime::Sample::spread), ours/peer. A verdict
// within 10% of its bound is "close": on a shared machine the same figure moves by more than
// that between runs, so such a verdict may go either way next time.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace benchgoal {

enum class Cmp { AtLeast, AtMost };

// The spread of the runs behind each side of a figure (median / best - 1); NAN where there is no
// such side or it ran once.
struct Spread {
    double ours = NAN, peer = NAN;
};

// Within 10% of the bound, on either side of it.
inline bool closeTo(double value, double bound) {
    return bound != 0 && std::fabs(value / bound - 1) <= 0.10;
}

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

// "4.9%/2.1%" (ours/peer), "4.9%" without a peer, "-" without either.
inline std::string spreadText(const Spread &s) {
    const auto pct = [](double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.1f%%", v * 100);
        return std::string(b);
    };
    if (std::isnan(s.ours) && std::isnan(s.peer)) return "-";
    if (std::isnan(s.peer)) return pct(s.ours);
    return (std::isnan(s.ours) ? std::string("-") : pct(s.ours)) + "/" + pct(s.peer);
}

inline void appendRow(const std::string &bench, const std::string &what, const std::string &ours,
                      const std::string &peer, const std::string &ratio, const std::string &goal,
                      const char *verdict, const Spread &spread = {}) {
    const char *path = std::getenv("LUMVEX_BENCH_RESULTS");
    if (!path || !*path) return;
    if (FILE *f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", bench.c_str(), what.c_str(),
                     ours.c_str(), peer.c_str(), ratio.c_str(), goal.c_str(), verdict,
                     spreadText(spread).c_str());
        std::fclose(f);
    }
}

// "met", "MISSED", with ", close" when the value lies within 10% of the bound.
inline std::string verdictText(bool met, double value, double bound) {
    return std::string(met ? "met" : "MISSED") + (closeTo(value, bound) ? ", close" : "");
}

inline std::string spreadNote(const Spread &s) {
    const std::string t = spreadText(s);
    return t == "-" ? std::string() : ", spread " + t;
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
                      const std::string &peerName, const Spread &spread = {}) {
    const bool met = holds(ratio, cmp, target);
    const std::string goal = std::string(op(cmp)) + " " + bound(target) + "x " + peerName;
    std::printf("goal %s %s: %sx  %s  (ours %s, %s %s%s)\n", what.c_str(), goal.c_str(),
                num(ratio).c_str(), verdictText(met, ratio, target).c_str(),
                withUnit(ours, unit).c_str(), peerName.c_str(), withUnit(peer, unit).c_str(),
                spreadNote(spread).c_str());
    appendRow(bench, what, withUnit(ours, unit), withUnit(peer, unit), num(ratio) + "x", goal,
              met ? "met" : "MISSED", spread);
    return met;
}

// A goal on our own figure (a bound in its unit); the peer's figure, when there is one (else NAN),
// is shown beside it with the ratio ours / peer. True when met.
inline bool absoluteGoal(const std::string &bench, const std::string &what, double ours,
                         double peer, const std::string &unit, Cmp cmp, double target,
                         const std::string &peerName = "peer", const Spread &spread = {}) {
    const bool met = holds(ours, cmp, target);
    const std::string goal = std::string(op(cmp)) + " " + bound(target) + " " + unit;
    const double ratio = std::isnan(peer) || peer == 0 ? NAN : ours / peer;
    std::printf("goal %s %s: %s  %s", what.c_str(), goal.c_str(), withUnit(ours, unit).c_str(),
                verdictText(met, ours, target).c_str());
    if (!std::isnan(peer))
        std::printf("  (%s %s, ours/%s %sx)", peerName.c_str(), withUnit(peer, unit).c_str(),
                    peerName.c_str(), num(ratio).c_str());
    std::printf("%s\n", spreadNote(spread).c_str());
    appendRow(bench, what, withUnit(ours, unit), withUnit(peer, unit),
              std::isnan(ratio) ? "-" : num(ratio) + "x", goal, met ? "met" : "MISSED", spread);
    return met;
}

// A figure without a goal, for the summary: ours, the peer's and the ratio as it reads best.
inline void figure(const std::string &bench, const std::string &what, double ours, double peer,
                   const std::string &unit, double ratio, const Spread &spread = {}) {
    appendRow(bench, what, withUnit(ours, unit), withUnit(peer, unit),
              std::isnan(ratio) ? "-" : num(ratio) + "x", "-", "-", spread);
}

} // namespace benchgoal
