// The full-text index of a collection against the search thread, warm cache, in one run: the
// build (pinned to two cores, in a child process whose peak memory is its own), the sizes, the
// freshness pass, and a few hundred needles drawn from the texts (1, 2, 3, 4, 6 and 10
// characters, plain and folded, absent ones, and needles with a line break inside), each answer
// checked against the lists the search's matcher gives reading every file from disk, a sample
// of them against the search thread itself. Then the tool as a whole process, through the
// index and through the thread.
//
//   bench_index FOLDER TOOL
#include "catalog/cataload.h"
#include "index/ftindex.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "search/filematch.h"
#include "search/fsearchunt.h"
#include "text/texttrim.h"

#include "benchgoal.h"

#include <QCoreApplication>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Takes a copy, so the caller's runs keep their order. An even count gives the upper of the two
// middle values, not their mean: 1, 2, 3, 4 gives 3.
double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One query and its results: the pass over the files fills expected, the timed queries fill ms.
struct Needle {
    std::string text; // CP936
    bool fold = false;
    // Counted in characters, not bytes; a line break counts as two, its CR and its LF.
    int chars = 0;
    const char *kind = "drawn"; // drawn, absent, line break
    // Positions in source.Items, ascending. The index has to number its items the same way for the
    // comparison to hold.
    std::vector<uint32_t> expected;
    double ms = 0;
};

// The characters of a CP936 text from its start: pairs and single bytes.
std::vector<std::string> charsOf(std::string_view a) {
    std::vector<std::string> out;
    for (size_t i = 0; i < a.size();) {
        // A byte from 0x80 up takes the next byte with it, whatever that is; one at the very end
        // stands alone. The text has to start at a character boundary, or the pairs come out
        // shifted.
        const size_t n = static_cast<unsigned char>(a[i]) >= 0x80 && i + 1 < a.size() ? 2 : 1;
        out.emplace_back(a.substr(i, n));
        i += n;
    }
    return out;
}

// False when one of the n characters is a single byte up to 0x20, so blanks, tabs and line ends
// are kept out of needles. The caller makes sure that from + n does not pass the end of chars.
bool typeable(const std::vector<std::string> &chars, size_t from, size_t n) {
    for (size_t k = from; k < from + n; ++k)
        if (chars[k].size() == 1 && static_cast<unsigned char>(chars[k][0]) <= 0x20) return false;
    return true;
}

// Runs argv with standard output to /dev/null; the wall time in ms, NAN on failure.
double runProcess(const std::vector<std::string> &argv) {
    // The child gets a copy of the unwritten stdout buffer, and its freopen would flush that copy
    // to the old output, so pending text would appear twice.
    std::fflush(stdout);
    const auto t0 = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        // execv needs the list to end with a null pointer.
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program that could not be started leaves with 127 and so gives NAN like one that failed.
    // The time covers fork, exec and the whole run.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? msSince(t0) : NAN;
}

// Runs one contents search through the search thread, waits for its end in a local event loop and
// gives the hits as item positions, so that they can be compared with a needle's expected list.
std::vector<uint32_t> threadHits(const TocTree &tree, int encoding, const std::string &text,
                                 bool fold, double *ms) {
    // The item nodes in tree order; folders are left out, so a position here is meant to equal the
    // one in source.Items.
    std::vector<const FNode *> items;
    for (const TocNode *n = tree.first(); n; n = tree.next(n))
        if (n->data() && n->data()->Kind == nkItem) items.push_back(n->data());
    std::vector<uint32_t> hits;
    FSearchThd thread;
    QEventLoop loop;
    size_t at = 0;
    // at only moves forward, which makes the whole lookup one pass over items but needs the hits
    // to arrive in tree order: hits on the second and fourth items give 1, then 3. A node that
    // lies behind at would run it to items.size(), and the list would differ from the expected
    // one.
    QObject::connect(&thread, &FSearchThd::OnFound, [&](FSearchThd *, FNode *node) {
        while (at < items.size() && items[at] != node)
            ++at;
        hits.push_back(static_cast<uint32_t>(at));
    });
    QObject::connect(&thread, &FSearchThd::OnDone, &loop, &QEventLoop::quit);
    FSearchJob job;
    job.SearchText = text;
    job.Tree = &tree;
    job.SearchMode = smContents;
    job.Encoding = encoding;
    job.SearchFold = fold;
    const auto t0 = Clock::now();
    // The loop is entered only when the search did start; otherwise no OnDone would come to end
    // it.
    if (thread.StartSearch(std::move(job))) loop.exec();
    if (ms) *ms = msSince(t0);
    return hits;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_index FOLDER TOOL\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const std::string dir = platform::withTrailingSlash(platform::absolutePath(argv[1]));
    const std::string tool = argv[2];
    FTocCatalog catalog;
    catalog.Directory = dir;
    if (!catalog.loadCatalog()) {
        std::fprintf(stderr, "bench index: the catalog of %s did not load\n", argv[1]);
        return 1;
    }
    // Made before the fork, so the child builds from its own copy, and the parent later reads the
    // same items for the expected lists.
    const FIndexSource source = FIndexSource::FromTree(catalog.tree(), dir, catalog.Encoding);
    // This is the collection's own index file name, not a scratch one: the build below writes
    // there.
    const std::string file = IndexFileFor(dir);
    std::printf("input: %s, %zu items\n", dir.c_str(), source.Items.size());

    // The build, in a child pinned to two cores.
    std::fflush(stdout);
    const auto t0 = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Takes the first two processors this process may run on, not simply 0 and 1: with 4, 5
        // and 6 allowed it picks 4 and 5. The mask is set before BuildIndex because new threads
        // inherit it, and it leaves the parent, which runs the queries, unpinned.
        cpu_set_t mine;
        CPU_ZERO(&mine);
        ::sched_getaffinity(0, sizeof mine, &mine);
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int c = 0, n = 0; c < CPU_SETSIZE && n < 2; ++c)
            if (CPU_ISSET(c, &mine)) CPU_SET(c, &two), ++n;
        ::sched_setaffinity(0, sizeof two, &two);
        FBuildOptions options;
        options.ReadThreads = 2;
        const FBuildResult r = BuildIndex(source, file, options);
        // stderr is unbuffered, so the message gets out although _exit flushes nothing. _exit also
        // keeps the child from running the exit handlers it inherited from the parent.
        if (!r.Ok) std::fprintf(stderr, "bench index: build failed: %s\n", r.Error.c_str());
        ::_exit(r.Ok ? 0 : 1);
    }
    int status = 0;
    // wait4 gives the resource use of this one child, so the parent's own memory peak does not mix
    // in.
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    const double buildS = msSince(t0) / 1000;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    // Linux gives ru_maxrss in kilobytes: 204800 becomes 200 MB.
    const double buildPeakMb = usage.ru_maxrss / 1024.0;

    FTextIndex index;
    std::string why;
    if (!index.open(file, &why)) {
        std::fprintf(stderr, "bench index: %s\n", why.c_str());
        return 1;
    }
    const auto tv = Clock::now();
    // The outcome is kept for the exit status at the end; a failed check does not stop the
    // measurements.
    const bool whole = index.verifyBody(8);
    const double verifyMs = msSince(tv);
    const FTextIndex::Info &info = index.info();
    uint64_t collectionBytes = 0;
    // A negative Size counts as zero, as it would wrap around in the unsigned sum.
    for (size_t i = 0; i < index.itemCount(); ++i)
        collectionBytes += std::max<int64_t>(0, index.itemState(i).Size);
    // File sizes are in decimal megabytes, unlike the build's peak memory above, which is divided
    // by 1024.
    const double mb = 1e6;
    const double coreMb = (info.TextBytes + info.ListBytes + info.DictBytes) / mb;
    std::printf("build: %.1f s on 2 cores, peak %.0f MB; file %.1f MB: text %.1f, lists %.1f, "
                "dictionary %.1f, items and strings %.1f; collection %.1f MB; body check %.1f ms\n",
                buildS, buildPeakMb, info.FileBytes / mb, info.TextBytes / mb, info.ListBytes / mb,
                info.DictBytes / mb,
                (info.FileBytes - info.TextBytes - info.ListBytes - info.DictBytes) / mb,
                collectionBytes / mb, verifyMs);

    std::vector<double> freshRuns;
    FIndexState state;
    for (int r = 0; r < 3; ++r) {
        const auto tf = Clock::now();
        // The state of the last pass is kept and handed to each index query below.
        state = CheckFreshness(index, FreshnessThreads());
        freshRuns.push_back(msSince(tf));
    }
    std::printf("freshness pass: %.0f ms median (%.0f-%.0f), %zu changed, catalog %s\n",
                median(freshRuns), *std::min_element(freshRuns.begin(), freshRuns.end()),
                *std::max_element(freshRuns.begin(), freshRuns.end()), state.ChangedCount,
                state.CatalogChanged ? "changed" : "unchanged");

    // Needles drawn from the stored texts at random characters.
    std::mt19937 rng(7);
    // The generator has a fixed seed, so an unchanged index and unchanged files give the same
    // needles from run to run.
    std::vector<Needle> needles;
    const int lengths[] = {1, 2, 3, 4, 6, 10};
    for (const int len : lengths) {
        // k moves on only when a needle is accepted, so each length ends with exactly 40. The
        // collection therefore needs at least one readable text with ten typeable characters in a
        // row, or the draw would not end.
        for (int k = 0; k < 40;) {
            const size_t item = rng() % index.itemCount();
            if (!index.itemHeld(item) || index.itemState(item).Size <= 0) continue;
            const std::string text = platform::readWholeFile(std::string(index.path(item))).value;
            const std::vector<std::string> chars = charsOf(text);
            if (chars.size() < static_cast<size_t>(len)) continue;
            // The + 1 lets the last possible start be drawn: 12 characters and a length of 10 give
            // the starts 0, 1 and 2.
            const size_t at = rng() % (chars.size() - len + 1);
            if (!typeable(chars, at, len)) continue;
            Needle n;
            for (int c = 0; c < len; ++c)
                n.text += chars[at + c];
            n.chars = len;
            // Every second needle is folded, 20 of the 40 for each length.
            n.fold = k % 2 == 1;
            needles.push_back(n);
            ++k;
        }
    }
    for (const char *absent : {"量子计算机", "电脑", "互联网", "飞机场", "手机号码", "Python", "宇宙飞船",
                               "核电站", "火箭发射", "高速公路"}) {
        for (const bool fold : {false, true}) {
            Needle n;
            // The literals are UTF-8, while needles are held in CP936 like the texts.
            n.text = platform::utf8ToAnsi(absent);
            n.fold = fold;
            // The kind only sorts the needle in the report. Its expected list is still worked out
            // from the files, so a word that does occur somewhere is not counted as a wrong
            // answer.
            n.kind = "absent";
            n.chars = static_cast<int>(charsOf(n.text).size());
            needles.push_back(n);
        }
    }
    // Common characters around a line break, the lists' worst case: every pair is in most files.
    for (int k = 0; k < 12;) {
        const size_t item = rng() % index.itemCount();
        const std::string text = platform::readWholeFile(std::string(index.path(item))).value;
        // The search for a break starts at a random place, so breaks deep in a text are drawn too.
        // max keeps the remainder from dividing by zero on an empty text, which then finds no
        // break and is passed over.
        const size_t br = text.find("\r\n", rng() % std::max<size_t>(1, text.size()));
        // Four bytes on each side are enough for two characters before the break and one after it.
        if (br == std::string::npos || br < 4 || br + 6 > text.size()) continue;
        // Split from the start of the file, not from a few bytes before the break, since a cut
        // there could fall inside a pair and shift the characters.
        const std::vector<std::string> before = charsOf(text.substr(0, br));
        const std::vector<std::string> after = charsOf(text.substr(br + 2, 4));
        if (before.size() < 2 || after.size() < 1 || !typeable(before, before.size() - 2, 2) ||
            !typeable(after, 0, 1))
            continue;
        Needle n;
        n.text = before[before.size() - 2] + before.back() + "\r\n" + after[0];
        n.fold = k % 2 == 1;
        n.kind = "line break";
        // Two characters, CR, LF and one character.
        n.chars = 5;
        needles.push_back(n);
        ++k;
    }

    // The expected lists: every file read from disk once, each needle's matcher run on it.
    {
        const auto te = Clock::now();
        // One matcher for each needle and each of the four codings, indexed by the EMatchCoding
        // value, because the coding is known only once a file has been read.
        std::vector<std::vector<FNeedle>> matchers(needles.size());
        std::vector<std::string> trimmed(needles.size());
        for (size_t k = 0; k < needles.size(); ++k) {
            trimmed[k] = TrimBlanks(needles[k].text);
            for (int c = 0; c < 4; ++c)
                matchers[k].emplace_back(trimmed[k], static_cast<EMatchCoding>(c), needles[k].fold);
        }
        // hardware_concurrency may give 0; the lower bound covers that as well as small machines.
        // 16 gives 8 threads.
        const unsigned threads = std::max(2u, std::thread::hardware_concurrency() / 2);
        // Indexed by thread, then by needle. Each thread appends only to its own part, so no lock
        // is needed.
        std::vector<std::vector<std::vector<uint32_t>>> parts(threads,
                                                              std::vector<std::vector<uint32_t>>(needles.size()));
        const size_t n = source.Items.size();
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) {
            pool.emplace_back([&, t] {
                // The ranges join without gap or overlap: 10 items on 4 threads give 0-2, 2-5, 5-7
                // and 7-10, each end exclusive.
                const size_t begin = n * t / threads, end = n * (t + 1) / threads;
                for (size_t i = begin; i < end; ++i) {
                    const auto r = platform::readWholeFile(source.Items[i].Path);
                    // A file that is empty or cannot be read is a hit for no needle.
                    if (!r.ok || r.value.empty()) continue;
                    const auto *data = reinterpret_cast<const unsigned char *>(r.value.data());
                    // The coding is settled for each file, from the catalog's encoding and at most
                    // the first six bytes.
                    const EMatchCoding coding = FFileMatcher::codingOf(
                        catalog.Encoding, data, std::min<size_t>(r.value.size(), 6));
                    // The matchers are shared by all the threads, so find must not change them. A
                    // file is listed once however often the needle occurs in it, and a needle that
                    // is empty after trimming keeps an empty list.
                    for (size_t k = 0; k < needles.size(); ++k)
                        if (!trimmed[k].empty() &&
                            matchers[k][static_cast<int>(coding)].find(data, r.value.size()) != FNeedle::npos)
                            parts[t][k].push_back(static_cast<uint32_t>(i));
                }
            });
        }
        for (std::thread &t : pool)
            t.join();
        // Joining the parts in thread order keeps each list ascending, since the threads took
        // ascending ranges. The comparison with the answers depends on that order.
        for (size_t k = 0; k < needles.size(); ++k)
            for (unsigned t = 0; t < threads; ++t)
                needles[k].expected.insert(needles[k].expected.end(), parts[t][k].begin(),
                                           parts[t][k].end());
        std::printf("expected lists: %zu needles over every file, %.1f s\n", needles.size(),
                    msSince(te) / 1000);
    }

    // The queries, warm: the median of three runs of each.
    size_t wrong = 0;
    // Kept apart because each kind has its own goal; the absent words count among the typed ones.
    std::vector<double> typed, broken;
    double worstTyped = 0, worstBroken = 0;
    std::string worstTypedText;
    for (Needle &n : needles) {
        std::vector<double> runs;
        std::vector<uint32_t> got;
        for (int r = 0; r < 3; ++r) {
            // Without the clearing, the hits of three runs would pile up; the list of the last run
            // is the one compared.
            got.clear();
            const auto tq = Clock::now();
            FIndexSearch(index, state, n.text, n.fold, [&got](size_t i, const std::string &) {
                got.push_back(static_cast<uint32_t>(i));
                return true;
            });
            runs.push_back(msSince(tq));
        }
        n.ms = median(runs);
        // Compares order as well as content. A wrong answer is counted and printed, and its time
        // still goes into the figures.
        if (got != n.expected) {
            ++wrong;
            std::printf("WRONG: %s%s: %zu hits, expected %zu\n", platform::ansiToUtf8(n.text).c_str(),
                        n.fold ? " (folded)" : "", got.size(), n.expected.size());
        }
        if (std::string(n.kind) == "line break") {
            broken.push_back(n.ms);
            worstBroken = std::max(worstBroken, n.ms);
        } else {
            typed.push_back(n.ms);
            if (n.ms > worstTyped) {
                worstTyped = n.ms;
                worstTypedText = platform::ansiToUtf8(n.text) + (n.fold ? " folded" : "");
            }
        }
    }
    for (const int len : lengths) {
        std::vector<double> v;
        size_t hits = 0;
        // The kind is tested too, since absent words can have the same number of characters. The
        // hits come from the expected lists, not from the answers.
        for (const Needle &n : needles)
            if (n.chars == len && std::string(n.kind) == "drawn") v.push_back(n.ms), hits += n.expected.size();
        std::printf("  %2d characters: median %.2f ms, worst %.2f ms, %zu hits in all\n", len,
                    median(v), v.empty() ? 0 : *std::max_element(v.begin(), v.end()), hits);
    }
    std::printf("typeable needles: %zu, median %.2f ms, worst %.2f ms (%s); line-break needles: %zu, "
                "worst %.2f ms; wrong answers: %zu\n",
                typed.size(), median(typed), worstTyped, worstTypedText.c_str(), broken.size(),
                worstBroken, wrong);

    // The search thread itself: the same lists for a sample, and its time for 明月.
    const std::string moon = platform::utf8ToAnsi("明月");
    size_t threadWrong = 0, sampled = 0;
    // The step gives at most eight samples and is never zero. The 272 needles (240 drawn, 20
    // absent, 12 with a line break) give a step of 35 and the samples 0, 35 and so on to 245,
    // plain and folded in turn.
    for (size_t k = 0; k < needles.size(); k += needles.size() / 8 + 1) {
        ++sampled;
        if (threadHits(catalog.tree(), catalog.Encoding, needles[k].text, needles[k].fold, nullptr) !=
            needles[k].expected)
            ++threadWrong;
    }
    std::vector<double> threadRuns;
    std::vector<uint32_t> moonThread;
    for (int r = 0; r < 3; ++r) {
        double ms = 0;
        moonThread = threadHits(catalog.tree(), catalog.Encoding, moon, false, &ms);
        threadRuns.push_back(ms);
    }
    std::vector<uint32_t> moonIndex;
    // This word has no expected list of its own, so the index and the thread are checked against
    // each other.
    FIndexSearch(index, state, moon, false, [&moonIndex](size_t i, const std::string &) {
        moonIndex.push_back(static_cast<uint32_t>(i));
        return true;
    });
    // The comparison figure for all three query goals below, although it was measured with this
    // one word.
    const double threadMs = median(threadRuns);
    std::printf("search thread: 明月 %zu hits, %.0f ms median (%.0f-%.0f); index %s; %zu sampled "
                "needles, %zu differ from the thread\n",
                moonThread.size(), threadMs, *std::min_element(threadRuns.begin(), threadRuns.end()),
                *std::max_element(threadRuns.begin(), threadRuns.end()),
                moonIndex == moonThread ? "the same list" : "A DIFFERENT LIST", sampled, threadWrong);

    // The tool as a whole process, warm.
    std::vector<double> toolIndex, toolThread;
    for (int r = 0; r < 5; ++r)
        toolIndex.push_back(runProcess({tool, "search", "--contents", dir, "明月"}));
    // Two runs are enough for a comparison figure; with two, median gives the slower.
    for (int r = 0; r < 2; ++r)
        toolThread.push_back(runProcess({tool, "search", "--contents", "--no-index", dir, "明月"}));
    std::printf("lumvex-tool search --contents 明月: through the index %.0f ms median (%.0f-%.0f), "
                "--no-index %.0f ms\n",
                median(toolIndex), *std::min_element(toolIndex.begin(), toolIndex.end()),
                *std::max_element(toolIndex.begin(), toolIndex.end()), median(toolThread));

    using benchgoal::Cmp;
    const std::string b = "index";
    benchgoal::absoluteGoal(b, "worst typeable query", worstTyped, threadMs, "ms", Cmp::AtMost, 20,
                            "thread");
    benchgoal::absoluteGoal(b, "median typeable query", median(typed), threadMs, "ms", Cmp::AtMost, 2,
                            "thread");
    benchgoal::absoluteGoal(b, "worst line-break query", worstBroken, threadMs, "ms", Cmp::AtMost, 50,
                            "thread");
    // The wrong answers from the file comparison and from the thread sample are added up, plus one
    // when the two lists for 明月 differ. NAN stands where there is no figure to compare with.
    benchgoal::absoluteGoal(b, "wrong answers", static_cast<double>(wrong + threadWrong +
                                                                    (moonIndex != moonThread)),
                            NAN, "", Cmp::AtMost, 0);
    benchgoal::absoluteGoal(b, "tool search 明月 whole process", median(toolIndex), median(toolThread),
                            "ms", Cmp::AtMost, 50, "--no-index");
    benchgoal::absoluteGoal(b, "build on 2 cores", buildS, NAN, "s", Cmp::AtMost, 20);
    // Multiplying by mb turns coreMb back into bytes: 60 MB of lists, dictionary and text for a
    // collection of 30 MB gives 2, within the limit of 3.
    benchgoal::absoluteGoal(b, "lists+dictionary+text / collection", coreMb * mb / collectionBytes,
                            NAN, "x", Cmp::AtMost, 3);
    benchgoal::absoluteGoal(b, "freshness pass", median(freshRuns) / 1000, NAN, "s", Cmp::AtMost, 1.5);
    benchgoal::figure(b, "build peak memory", buildPeakMb, NAN, "MB", NAN);
    benchgoal::figure(b, "index file", info.FileBytes / mb, collectionBytes / mb, "MB",
                      static_cast<double>(info.FileBytes) / collectionBytes);
    std::printf("index: worst %.1f ms, median %.2f ms over %zu needles; search thread %.0f ms; "
                "build %.1f s; size %.0f MB\n",
                worstTyped, median(typed), typed.size(), threadMs, buildS, info.FileBytes / mb);
    // The exit status rests on the body check and the comparison with the files. Missed time goals
    // and differences from the search thread are reported above but do not change it.
    return whole && wrong == 0 ? 0 : 1;
}
