// Content search of a collection, warm file cache, in one run, in two comparisons that each
// hold the same work on both sides:
//
// 1. End to end, whole processes against whole processes, each spawned directly and its output
//    read in full: `lumvex-tool search --contents FOLDER TEXT` (its catalog loaded as it loads
//    it, the search over the catalog's items) against ripgrep listing the matching .txt files of
//    the folder (`rg -l`), both on every core this run may use, and both pinned to one core
//    (ripgrep on one thread), where grep -rlF joins them. The tool runs with a cache folder of
//    its own, which holds no full-text index, so it reads every file as ripgrep does; what it
//    caches of the catalog after its first run stays, as it would for a user. Every command
//    must list the files ripgrep lists.
// 2. In this process, the catalog loaded beforehand and not counted: the search thread against
//    a bare loop that only reads every file of the catalog on as many threads as the search
//    reads with; the same needles searched folded (simplified and traditional forms alike)
//    against the plain search, over the files and, since reading the files dominates that, over
//    texts held in memory by the matcher alone. The search thread's hits must arrive in tree
//    order.
//
//   bench_search FOLDER
#include "catalog/cataload.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "search/fsearchunt.h"
#include "text/textmatch.h"

#include "benchgoal.h"
#include "benchproc.h"
#include "benchtime.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using benchtime::Sample;

struct Needle {
    const char *label;
    const char *utf8;
};

// A word in one file of forty, a line of one poem, a text no file holds, and a word each of
// whose characters has other forms (后 後, 来 來), the folded search's worst case.
const Needle kNeedles[] = {
    {"frequent word", "不知"},
    {"word of two-form characters", "后来"},
    {"rare phrase", "床前明月光"},
    {"absent text", "量子计算机"},
};

std::string hexEscapes(const std::string &bytes) {
    std::string out;
    char b[8];
    for (const char c : bytes) {
        std::snprintf(b, sizeof b, "\\x%02x", static_cast<unsigned char>(c));
        out += b;
    }
    return out;
}

// The lines of a program's output, a leading "./" dropped; with `field` (1 the first) only that
// tab-separated field of each line, and lines without it skipped.
std::vector<std::string> lines(const std::string &out, int field = 0) {
    std::vector<std::string> result;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (field > 0) {
            std::istringstream fields(line);
            std::string f;
            int i = 0;
            while (i < field && std::getline(fields, f, '\t'))
                ++i;
            if (i < field) continue;
            line = f;
        }
        if (line.rfind("./", 0) == 0) line.erase(0, 2);
        result.push_back(line);
    }
    return result;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_search FOLDER\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    FTocCatalog catalog;
    catalog.Directory = platform::withTrailingSlash(platform::utf8ToAnsi(argv[1]));
    if (!catalog.loadCatalog()) {
        std::fprintf(stderr, "bench search: the catalog of %s did not load\n", argv[1]);
        return 1;
    }
    const TocTree &tree = catalog.tree();
    std::vector<std::string> paths;
    std::unordered_map<const FNode *, size_t> treeIndex;
    for (const TocNode *n = tree.first(); n; n = tree.next(n)) {
        if (n->data() && n->data()->Kind == nkItem) {
            treeIndex[n->data()] = paths.size();
            paths.push_back(n->data()->Path());
        }
    }
    const std::string folder = platform::withTrailingSlash(argv[1]);
    const int cores = benchproc::coresAvailable();
    const std::string tool =
        QCoreApplication::applicationDirPath().toStdString() + "/lumvex-tool";
    std::printf("input: %s, %zu items of its catalog, encoding %d; %d cores in this run's "
                "affinity set\n",
                folder.c_str(), paths.size(), catalog.Encoding, cores);

    bool ok = true;
    using benchgoal::Cmp;

    // 1. End to end.
    QTemporaryDir cacheHome;
    benchproc::Options toolOptions;
    toolOptions.env = {{"XDG_CACHE_HOME", cacheHome.path().toStdString()}};
    benchproc::Options inFolder;
    inFolder.cwd = folder;
    benchproc::Options grepOptions = inFolder;
    grepOptions.env = {{"LC_ALL", "C"}};
    benchtime::Plan wholePlan;
    wholePlan.minRuns = 3;
    wholePlan.maxRuns = 9;
    wholePlan.budgetSeconds = 60;
    const std::string rgN = "-j" + std::to_string(cores);
    // The one-core runs share the first core of the affinity set.
    const std::vector<std::string> oneCore = {"taskset", "-c",
                                              std::to_string(benchproc::firstCore())};
    const auto pinned = [&oneCore](std::vector<std::string> argv) {
        argv.insert(argv.begin(), oneCore.begin(), oneCore.end());
        return argv;
    };
    std::printf("\nend to end, whole processes, on all %d cores and pinned to core %s:\n", cores,
                oneCore.back().c_str());
    for (const Needle &needle : kNeedles) {
        const std::string text = platform::utf8ToAnsi(needle.utf8);
        // ripgrep takes bytes that are not UTF-8 only as escapes in a pattern; a pattern of one
        // literal goes to the same literal searcher as -F.
        const std::string pattern = "(?-u:" + hexEscapes(text) + ")";
        const std::vector<std::string> toolArgv = {tool, "search", "--contents", folder,
                                                   needle.utf8};
        const auto rg = [&pattern](const std::string &threads) {
            return std::vector<std::string>{"rg",      "-l",    threads, "--no-ignore",
                                            "-g",      "*.txt", pattern, "."};
        };
        struct Command {
            const char *name;
            std::vector<std::string> argv;
            const benchproc::Options *options;
            benchproc::Result last;
        } commands[] = {
            {"lumvex-tool", toolArgv, &toolOptions, {}},
            {"rg", rg(rgN), &inFolder, {}},
            {"lumvex-tool", pinned(toolArgv), &toolOptions, {}},
            {"rg -j1", pinned(rg("-j1")), &inFolder, {}},
            {"grep", pinned({"grep", "-rlF", "--include=*.txt", "-e", text, "."}), &grepOptions,
             {}},
        };
        std::vector<std::function<double()>> runs;
        for (Command &c : commands) {
            // A first run, untimed: it must work, and it leaves the tool's cache as a user's
            // second search finds it.
            c.last = benchproc::run(c.argv, *c.options);
            // grep and ripgrep say 1 when they find nothing.
            if (!c.last.ok && !(c.last.status == 1 && c.last.out.empty())) {
                std::fprintf(stderr, "bench search: %s failed: %s\n%s", c.name, c.last.why.c_str(),
                             c.last.err.c_str());
                return 1;
            }
            runs.push_back([&c] {
                c.last = benchproc::run(c.argv, *c.options);
                return c.last.seconds;
            });
        }
        const std::vector<Sample> s = benchtime::sampleTogether(runs, wholePlan);
        std::vector<std::set<std::string>> found(std::size(commands));
        for (size_t i = 0; i < std::size(commands); ++i) {
            const bool isTool = commands[i].argv.back() == needle.utf8;
            for (std::string &p : lines(commands[i].last.out, isTool ? 2 : 0)) {
                if (!isTool)
                    found[i].insert(p);
                else if (p.rfind(folder, 0) == 0)
                    found[i].insert(p.substr(folder.size()));
            }
        }
        for (size_t i = 0; i < std::size(commands); ++i) {
            if (found[i] != found[1]) {
                std::printf("FAULT: '%s': %s%s found %zu files, rg %zu, not the same\n",
                            needle.utf8, commands[i].name, i >= 2 ? " (one core)" : "",
                            found[i].size(), found[1].size());
                ok = false;
            }
        }
        std::printf("%s '%s' (%zu files):\n", needle.label, needle.utf8, found[1].size());
        for (size_t i = 0; i < s.size(); ++i)
            std::printf("  %-12s %-9s %s\n", commands[i].name, i < 2 ? "all cores" : "one core",
                        s[i].describe().c_str());
        const std::string what = std::string("search ") + needle.label + ", end to end";
        const auto ms = [&s](size_t i) { return s[i].best() * 1e3; };
        const auto spread = [&s](size_t i, size_t j) {
            return benchgoal::Spread{s[i].spread(), s[j].spread()};
        };
        benchgoal::ratioGoal("search", what + ", one core", ms(2), ms(3), "ms", ms(3) / ms(2),
                             Cmp::AtLeast, 1, "rg -j1", spread(2, 3));
        benchgoal::figure("search", what + ", all cores (x rg " + rgN + ")", ms(0), ms(1), "ms",
                          ms(1) / ms(0), spread(0, 1));
        benchgoal::figure("search", what + ", one core (x grep)", ms(2), ms(4), "ms",
                          ms(4) / ms(2), spread(2, 4));
    }
    std::printf("  (the tool's cache folder holds %zu files after its runs)\n",
                benchproc::filesIn(cacheHome.path().toStdString()));

    // 2. In this process. The bare loop: open, read to the end into a buffer, close; on as many
    // threads as the search thread reads with (every core of the affinity set, two at least),
    // each taking the next file.
    const unsigned readers = static_cast<unsigned>(std::clamp(cores, 2, 64));
    std::atomic<size_t> bareBytes{0};
    const auto bareRead = [&] {
        bareBytes = 0;
        std::atomic<size_t> next{0};
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < readers; ++t)
            pool.emplace_back([&] {
                std::vector<char> buf(1 << 20);
                size_t bytes = 0;
                for (size_t i = next++; i < paths.size(); i = next++) {
                    const int fd =
                        ::open(platform::nativeName(paths[i]).c_str(), O_RDONLY | O_CLOEXEC);
                    if (fd < 0) continue;
                    ssize_t n;
                    while ((n = ::read(fd, buf.data(), buf.size())) > 0)
                        bytes += static_cast<size_t>(n);
                    ::close(fd);
                }
                bareBytes += bytes;
            });
        for (std::thread &t : pool)
            t.join();
    };
    bareRead(); // warms the cache

    // The collection's first texts, up to 64 MB, end to end in memory: the matcher's own cost.
    std::vector<char> buf(1 << 20);
    std::string texts;
    for (const std::string &p : paths) {
        if (texts.size() >= (size_t{64} << 20)) break;
        const int fd = ::open(platform::nativeName(p).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ssize_t n;
        while ((n = ::read(fd, buf.data(), buf.size())) > 0)
            texts.append(buf.data(), static_cast<size_t>(n));
        ::close(fd);
    }
    const auto *textData = reinterpret_cast<const unsigned char *>(texts.data());
    // Every occurrence, as a highlighting pass would find them.
    const auto countAll = [&](const FNeedle &n) {
        size_t count = 0, from = 0, known = 0, length = 0;
        for (;;) {
            const size_t at = n.findIn(textData, texts.size(), from, texts.size(), known, &length);
            if (at == FNeedle::npos) return count;
            ++count;
            from = at + length;
            known = from;
        }
    };

    std::printf("\nin this process, the catalog loaded beforehand (%zu bytes in its files), the "
                "bare read on %u threads:\n",
                bareBytes.load(), readers);
    const benchtime::Plan plan = benchtime::atLeast(3, 30);
    for (const Needle &needle : kNeedles) {
        const std::string text = platform::utf8ToAnsi(needle.utf8);
        std::vector<FNode *> hits;
        FSearchThd thread;
        QObject::connect(&thread, &FSearchThd::OnFound,
                         [&hits](FSearchThd *, FNode *node) { hits.push_back(node); });
        QObject::connect(&thread, &FSearchThd::OnDone, [&app](FSearchThd *) { app.quit(); });
        const auto search = [&](bool fold) {
            return benchtime::secondsOf([&] {
                hits.clear();
                FSearchJob job;
                job.SearchText = text;
                job.Tree = &tree;
                job.SearchMode = smContents;
                job.Encoding = catalog.Encoding;
                job.SearchFold = fold;
                thread.StartSearch(job);
                app.exec();
            });
        };
        size_t foldedHits = 0;
        // Folded first in each round, so that the plain search's hits are the ones left to check.
        const std::vector<Sample> s = benchtime::sampleTogether(
            {[&] {
                 const double t = search(true);
                 foldedHits = hits.size();
                 return t;
             },
             [&] { return search(false); },
             [&] { return benchtime::secondsOf(bareRead); }},
            plan);
        const Sample &folded = s[0], &plain = s[1], &bare = s[2];
        for (size_t i = 1; i < hits.size(); ++i) {
            if (treeIndex[hits[i - 1]] >= treeIndex[hits[i]]) {
                std::printf("FAULT: hits of '%s' out of tree order at %zu\n", needle.utf8, i);
                ok = false;
                break;
            }
        }
        std::printf("%s '%s' (%zu hits, folded %zu):\n", needle.label, needle.utf8, hits.size(),
                    foldedHits);
        std::printf("  search thread %s\n  folded        %s\n  bare read     %s\n",
                    plain.describe().c_str(), folded.describe().c_str(), bare.describe().c_str());
        const std::string what = std::string("search ") + needle.label;
        const double plainMs = plain.best() * 1e3, foldedMs = folded.best() * 1e3,
                     bareMs = bare.best() * 1e3;
        benchgoal::ratioGoal("search", what + ", search thread", plainMs, bareMs, "ms",
                             plainMs / bareMs, Cmp::AtMost, 1.3, "bare read",
                             {plain.spread(), bare.spread()});
        benchgoal::ratioGoal("search", what + " folded", foldedMs, plainMs, "ms",
                             foldedMs / plainMs, Cmp::AtMost, 2, "unfolded",
                             {folded.spread(), plain.spread()});

        const FNeedle plainNeedle(text, EMatchCoding::Ansi, false);
        const FNeedle foldNeedle(text, EMatchCoding::Ansi, true);
        size_t plainCount = 0, foldCount = 0;
        const std::vector<Sample> m = benchtime::sampleTogether(
            {[&] { return benchtime::secondsOf([&] { plainCount = countAll(plainNeedle); }); },
             [&] { return benchtime::secondsOf([&] { foldCount = countAll(foldNeedle); }); }},
            benchtime::atLeast(5));
        if (foldCount < plainCount) {
            std::printf("FAULT: '%s' folded finds %zu occurrences, fewer than %zu\n", needle.utf8,
                        foldCount, plainCount);
            ok = false;
        }
        std::printf("  in %zu bytes in memory: plain %s (%zu)\n                          folded "
                    "%s (%zu)\n",
                    texts.size(), m[0].describe().c_str(), plainCount, m[1].describe().c_str(),
                    foldCount);
        benchgoal::ratioGoal("search", what + " folded, in memory", m[1].best() * 1e3,
                             m[0].best() * 1e3, "ms", m[1].best() / m[0].best(), Cmp::AtMost, 2,
                             "unfolded", {m[1].spread(), m[0].spread()});
    }
    return ok ? 0 : 1;
}
