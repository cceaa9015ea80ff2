// Content search of a collection by our search thread, against `rg -l -j1` and `grep -rlF` over
// the same files and a bare single-threaded loop that only reads every file, warm cache, in one
// run. Checks that our hits are the files ripgrep lists and that they arrive in tree order. The
// same needles searched folded (simplified and traditional forms alike) are held to twice the
// plain search's time, over the files and, since reading the files dominates that, over the
// texts held in memory by the matcher alone.
//
//   bench_search FOLDER
#include "catalog/cataload.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "search/fsearchunt.h"
#include "text/textmatch.h"

#include "benchgoal.h"
#include "benchtime.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int Runs = 3;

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

// Runs a shell command in folder, returning its output lines.
std::vector<std::string> runLines(const std::string &folder, const std::string &command) {
    std::vector<std::string> lines;
    FILE *p = ::popen(("cd '" + folder + "' && " + command).c_str(), "r");
    if (!p) return lines;
    char buf[4096];
    std::string line;
    while (std::fgets(buf, sizeof buf, p)) {
        line += buf;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            if (line.rfind("./", 0) == 0) line.erase(0, 2);
            lines.push_back(line);
            line.clear();
        }
    }
    ::pclose(p);
    return lines;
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
    const std::string folder = argv[1];
    std::printf("input: %s, %zu items of its catalog, encoding %d\n", folder.c_str(), paths.size(),
                catalog.Encoding);

    // The bare loop: open, read to the end into one buffer, close; nothing else.
    std::vector<char> buf(1 << 20);
    size_t bareBytes = 0;
    const auto bareRead = [&] {
        bareBytes = 0;
        for (const std::string &p : paths) {
            const int fd = ::open(platform::nativeName(p).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            ssize_t n;
            while ((n = ::read(fd, buf.data(), buf.size())) > 0)
                bareBytes += static_cast<size_t>(n);
            ::close(fd);
        }
    };
    bareRead(); // warms the cache
    const double bare = benchtime::bestSeconds(Runs, bareRead) * 1000;
    std::printf("bare read: %.0f ms, %zu bytes\n", bare, bareBytes);

    // The collection's first texts, up to 64 MB, end to end in memory: the matcher's own cost.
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

    bool ok = true;
    double oursTotal = 0, rgTotal = 0;
    for (const Needle &needle : kNeedles) {
        const std::string text = platform::utf8ToAnsi(needle.utf8);
        std::vector<FNode *> hits;
        FSearchThd thread;
        QObject::connect(&thread, &FSearchThd::OnFound,
                         [&hits](FSearchThd *, FNode *node) { hits.push_back(node); });
        QObject::connect(&thread, &FSearchThd::OnDone, [&app](FSearchThd *) { app.quit(); });
        const auto search = [&](bool fold) {
            hits.clear();
            FSearchJob job;
            job.SearchText = text;
            job.Tree = &tree;
            job.SearchMode = smContents;
            job.Encoding = catalog.Encoding;
            job.SearchFold = fold;
            thread.StartSearch(job);
            app.exec();
        };
        // Folded first, so that the plain search's hits are the ones left to check.
        const double folded = benchtime::bestSeconds(Runs, [&] { search(true); }) * 1000;
        const size_t foldedHits = hits.size();
        const double ours = benchtime::bestSeconds(Runs, [&] { search(false); }) * 1000;

        for (size_t i = 1; i < hits.size(); ++i) {
            if (treeIndex[hits[i - 1]] >= treeIndex[hits[i]]) {
                std::printf("FAULT: hits of '%s' out of tree order at %zu\n", needle.utf8, i);
                ok = false;
                break;
            }
        }
        // ripgrep takes bytes that are not UTF-8 only as escapes in a pattern; a pattern of one
        // literal goes to the same literal searcher as -F.
        const std::string rgCommand =
            "rg -l -j1 --no-ignore -g '*.txt' '(?-u:" + hexEscapes(text) + ")' .";
        std::vector<std::string> rgFiles;
        const double rg =
            benchtime::bestSeconds(Runs, [&] { rgFiles = runLines(folder, rgCommand); }) * 1000;
        const std::string grepCommand = "LC_ALL=C grep -rlF --include='*.txt' -e '" + text + "' .";
        size_t grepCount = 0;
        const double grep = benchtime::bestSeconds(
                                Runs, [&] { grepCount = runLines(folder, grepCommand).size(); }) *
                            1000;

        std::set<std::string> ourFiles, theirFiles(rgFiles.begin(), rgFiles.end());
        for (const FNode *n : hits)
            ourFiles.insert(platform::nativeName(n->Path().substr(catalog.Directory.size())));
        if (ourFiles != theirFiles) {
            std::printf("FAULT: '%s': we found %zu files, rg %zu, not the same\n", needle.utf8,
                        ourFiles.size(), theirFiles.size());
            ok = false;
        }
        std::printf("%s '%s': ours %.0f ms (%zu hits), rg -j1 %.0f ms (%zu files), grep %.0f ms "
                    "(%zu files), bare read %.0f ms\n",
                    needle.label, needle.utf8, ours, hits.size(), rg, rgFiles.size(), grep,
                    grepCount, bare);
        const std::string what = std::string("search ") + needle.label;
        benchgoal::ratioGoal("search", what, ours, rg, "ms", rg / ours, benchgoal::Cmp::AtLeast, 1,
                             "rg -j1");
        benchgoal::ratioGoal("search", what, ours, bare, "ms", ours / bare, benchgoal::Cmp::AtMost,
                             1.3, "bare read");
        benchgoal::figure("search", what + " vs grep", ours, grep, "ms", grep / ours);
        std::printf("%s '%s' folded: %.0f ms (%zu hits)\n", needle.label, needle.utf8, folded,
                    foldedHits);
        benchgoal::ratioGoal("search", what + " folded", folded, ours, "ms", folded / ours,
                             benchgoal::Cmp::AtMost, 2, "unfolded");

        const FNeedle plainNeedle(text, EMatchCoding::Ansi, false);
        const FNeedle foldNeedle(text, EMatchCoding::Ansi, true);
        size_t plainCount = 0, foldCount = 0;
        const double plainScan =
            benchtime::bestSeconds(Runs, [&] { plainCount = countAll(plainNeedle); }) * 1000;
        const double foldScan =
            benchtime::bestSeconds(Runs, [&] { foldCount = countAll(foldNeedle); }) * 1000;
        if (foldCount < plainCount) {
            std::printf("FAULT: '%s' folded finds %zu occurrences, fewer than %zu\n", needle.utf8,
                        foldCount, plainCount);
            ok = false;
        }
        std::printf("%s '%s' in %zu bytes in memory: %.1f ms (%zu), folded %.1f ms (%zu)\n",
                    needle.label, needle.utf8, texts.size(), plainScan, plainCount, foldScan,
                    foldCount);
        benchgoal::ratioGoal("search", what + " folded, in memory", foldScan, plainScan, "ms",
                             foldScan / plainScan, benchgoal::Cmp::AtMost, 2, "unfolded");
        oursTotal += ours;
        rgTotal += rg;
    }
    // The mean over the needles.
    const double count = static_cast<double>(std::size(kNeedles));
    std::printf("search: ours %.0f ms, rg -j1 %.0f ms, bare read %.0f ms\n", oursTotal / count,
                rgTotal / count, bare);
    return ok ? 0 : 1;
}
