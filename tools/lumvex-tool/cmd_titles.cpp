// search [--fold] [--context] [--stats] DIR TEXT: the catalog items whose titles hold TEXT, in
// tree order, each printed as title, a tab and path (and with --context a tab and nothing: a
// title has no occurrence in a file). A fresh catalog cache answers without a tree being built;
// otherwise the catalog is loaded, which makes the cache for the next time. The items and their
// order are the search thread's: the same walk over the same tree with the same matcher.
#include "commands.h"

#include "catalog/catacache.h"
#include "catalog/cataload.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "text/textmatch.h"
#include "text/texttrim.h"

#include <chrono>
#include <cstdio>

namespace {

constexpr const char *kUsage = "usage: search [--contents] [--fold] [--context] [--stats] DIR TEXT";

void printUtf8(std::FILE *f, const std::string &ansi) {
    const std::string utf8 = platform::ansiToUtf8(ansi);
    std::fwrite(utf8.data(), 1, utf8.size(), f);
}

struct Options {
    bool stats = false, fold = false, context = false;
    std::vector<std::string> operands;
    bool other = false; // --contents, or an option this command does not know
};

Options parse(const ToolArgs &args) {
    Options o;
    for (const std::string &a : args) {
        if (a == "--stats") {
            o.stats = true;
        } else if (a == "--fold") {
            o.fold = true;
        } else if (a == "--context") {
            o.context = true;
        } else if (a == "--no-index") {
            // The full-text index answers content searches only.
        } else if (a == "--contents" || (a.size() > 1 && a[0] == '-' && o.operands.empty())) {
            o.other = true;
        } else {
            o.operands.push_back(a);
        }
    }
    return o;
}

} // namespace

bool searchesTitlesOnly(const ToolArgs &args) {
    return !parse(args).other;
}

int cmdSearchTitles(const ToolArgs &args) {
    const Options o = parse(args);
    if (o.operands.size() != 2 || o.operands[0].empty()) return usageError(kUsage);
    const std::string text = TrimBlanks(platform::utf8ToAnsi(o.operands[1]));
    if (text.empty()) return usageError("search: TEXT holds nothing but blanks");

    FTocCatalog catalog;
    catalog.Directory = platform::withTrailingSlash(platform::utf8ToAnsi(o.operands[0]));
    if (!platform::folderExists(catalog.Directory)) {
        std::fprintf(stderr, "lumvex-tool search: %s: no such folder\n", o.operands[0].c_str());
        return 1;
    }
    catalog.CacheFolder = CatalogCacheFolder();
    bool reported = false;
    const auto report = [&reported](const std::string &message) {
        printUtf8(stderr, message);
        std::fputc('\n', stderr);
        reported = true;
    };

    const FNeedle needle(text, EMatchCoding::Ansi, o.fold);
    unsigned long long hits = 0, items = 0;
    std::string out;
    const auto test = [&](std::string_view title, auto &&path) {
        ++items;
        if (needle.find(reinterpret_cast<const unsigned char *>(title.data()), title.size()) ==
            FNeedle::npos)
            return;
        ++hits;
        out.append(title);
        out += '\t';
        out += path();
        if (o.context) out += '\t';
        out += '\n';
    };
    std::chrono::steady_clock::duration elapsed{};
    if (const auto image = FCatalogImage::open(catalog.CacheFolder, catalog.Directory,
                                               catalog.MaxFolderLoads, catalog.MaxNodes)) {
        for (const std::string &m : image->messages())
            report(m);
        const auto start = std::chrono::steady_clock::now();
        FCatalogImage::Cursor cursor;
        FCatalogImageNode node;
        while (image->nextNode(cursor, node))
            if (node.kind == nkItem) test(node.title, [&] { return image->path(node); });
        elapsed = std::chrono::steady_clock::now() - start;
    } else {
        catalog.OnMessage = report;
        catalog.loadCatalog();
        const TocTree &tree = catalog.tree();
        const auto start = std::chrono::steady_clock::now();
        for (const TocNode *n = tree.first(); n; n = tree.next(n))
            if (n->data()->Kind == nkItem) test(n->text(), [n] { return n->data()->Path(); });
        elapsed = std::chrono::steady_clock::now() - start;
    }
    printUtf8(stdout, out);
    std::fflush(stdout);
    if (o.stats) {
        const auto ms = std::chrono::duration<double, std::milli>(elapsed).count();
        std::fprintf(stderr, "search: %llu hits in %llu items, 0 files, 0 bytes, %.1f ms\n", hits,
                     items, ms);
    }
    return reported ? 1 : 0;
}
