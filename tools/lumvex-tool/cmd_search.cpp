// search [--contents] [--fold] [--context] [--stats] DIR TEXT: DIR's catalog searched by the
// search thread, each hit printed as it arrives: title, a tab, path, and with --context a tab
// and the text around the file's first occurrence. --fold matches simplified and traditional
// forms alike. A content search is answered by the collection's full-text index when a whole
// one exists for the catalog as it is now (--no-index: always the thread); the list is the same.
#include "commands.h"

#include "index/ftindex.h"

#include "catalog/catacache.h"
#include "catalog/cataload.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "search/fsearchunt.h"
#include "search/hitcontext.h"
#include "text/texttrim.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr const char *kUsage =
    "usage: search [--contents] [--fold] [--context] [--stats] [--no-index] DIR TEXT";

void printUtf8(std::FILE *f, const std::string &ansi) {
    const std::string utf8 = platform::ansiToUtf8(ansi);
    std::fwrite(utf8.data(), 1, utf8.size(), f);
}

// The hits of a content search through DIR's index, printed as the thread would print them:
// the exit status, or -1 when no index can answer (none, damaged, or the catalog changed).
int searchThroughIndex(const std::string &utf8Dir, const std::string &givenDir,
                       const std::string &text, bool fold, bool context, bool stats) {
    const auto start = std::chrono::steady_clock::now();
    const std::string dir = toolCatalogFolder(utf8Dir);
    FTextIndex index;
    if (!index.open(IndexFileFor(dir)) || index.info().Directory != dir) return -1;
    const unsigned threads = std::max(2u, std::min(16u, std::thread::hardware_concurrency()));
    const FIndexState state = CheckFreshness(index, FreshnessThreads());
    if (state.CatalogChanged || !index.verifyBody(threads)) return -1;
    std::string out;
    size_t hits = 0;
    const bool ok = FIndexSearch(index, state, text, fold, [&](size_t item, const std::string &around) {
        const std::string_view path = index.path(item);
        out.append(index.title(item));
        out += '\t';
        // Paths as the catalog named them for the folder given.
        if (path.substr(0, dir.size()) == dir)
            out.append(givenDir).append(path.substr(dir.size()));
        else
            out.append(path);
        // The context as the reading window shows the text: no markup, whole characters.
        if (context) out.append("\t").append(ShownContext(around));
        out += '\n';
        ++hits;
        return true;
    }, nullptr, threads, context);
    if (!ok) return -1;
    printUtf8(stdout, out);
    std::fflush(stdout);
    if (stats) {
        const auto ms = std::chrono::duration<double, std::milli>(
                            std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, "search: %zu hits in %zu items, index, %zu files matched directly, %.1f ms\n",
                     hits, index.itemCount(), state.ChangedCount, ms);
    }
    return 0;
}

} // namespace

int cmdSearch(const ToolArgs &args) {
    bool contents = false, stats = false, fold = false, context = false, useIndex = true;
    std::vector<std::string> operands;
    for (const std::string &a : args) {
        if (a == "--contents") {
            contents = true;
        } else if (a == "--stats") {
            stats = true;
        } else if (a == "--fold") {
            fold = true;
        } else if (a == "--context") {
            context = true;
        } else if (a == "--no-index") {
            useIndex = false;
        } else if (a.size() > 1 && a[0] == '-' && operands.empty()) {
            return usageError("search: unknown option '" + a + "'; " + kUsage);
        } else {
            operands.push_back(a);
        }
    }
    if (operands.size() != 2 || operands[0].empty()) return usageError(kUsage);
    const std::string text = TrimBlanks(platform::utf8ToAnsi(operands[1]));
    if (text.empty()) return usageError("search: TEXT holds nothing but blanks");

    FTocCatalog catalog;
    catalog.Directory = platform::withTrailingSlash(platform::utf8ToAnsi(operands[0]));
    catalog.CacheFolder = CatalogCacheFolder();
    if (!platform::folderExists(catalog.Directory)) {
        std::fprintf(stderr, "lumvex-tool search: %s: no such folder\n", operands[0].c_str());
        return 1;
    }
    if (contents && useIndex) {
        const int status =
            searchThroughIndex(operands[0], catalog.Directory, text, fold, context, stats);
        if (status >= 0) return status;
    }
    bool reported = false;
    catalog.OnMessage = [&reported](const std::string &message) {
        printUtf8(stderr, message);
        std::fputc('\n', stderr);
        reported = true;
    };
    catalog.loadCatalog();

    static int argc = 1;
    static char name[] = "lumvex-tool";
    static char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    FSearchThd thread;
    FSearchJob job;
    job.SearchText = text;
    job.Tree = &catalog.tree();
    job.SearchMode = contents ? smContents : smTitles;
    job.Encoding = catalog.Encoding;
    job.SearchFold = fold;
    job.WithContext = context;
    QObject::connect(&thread, &FSearchThd::OnFound, [context](FSearchThd *t, FNode *node) {
        const TocNode *n = node->TreeNode;
        std::string line = std::string(n ? n->text() : std::string_view()) + '\t' + node->Path();
        // A title search has no occurrence in a file; its field stays empty.
        if (context) line += '\t' + ShownContext(t->FoundContext());
        printUtf8(stdout, line + '\n');
    });
    QObject::connect(&thread, &FSearchThd::OnDone, [&app](FSearchThd *) { app.quit(); });
    if (thread.StartSearch(std::move(job))) {
        // Hits come in batches; each batch is flushed so that a pipe sees it at once.
        QObject::connect(&thread, &FSearchThd::OnFound, [] { std::fflush(stdout); });
        app.exec();
    }
    std::fflush(stdout);
    if (stats) {
        const FSearchThd::Stats &s = thread.LastStats();
        const auto ms = std::chrono::duration<double, std::milli>(s.elapsed).count();
        std::fprintf(
            stderr, "search: %llu hits in %llu items, %llu files, %llu bytes, %.1f ms\n",
            static_cast<unsigned long long>(s.hits), static_cast<unsigned long long>(s.items),
            static_cast<unsigned long long>(s.files), static_cast<unsigned long long>(s.bytes), ms);
    }
    return reported ? 1 : 0;
}
