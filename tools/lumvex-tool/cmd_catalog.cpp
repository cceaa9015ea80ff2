// catalog [--default-encoding N] DIR: the catalog of DIR as the catalog window loads it.
#include "commands.h"

#include "catalog/catacache.h"
#include "catalog/cataload.h"
#include "platform/codepage.h"
#include "platform/fs.h"

#include <charconv>
#include <cstdio>

namespace {

// The catalog's strings are in the ANSI code page; they are converted only here, on their way out.
void printUtf8(std::FILE *f, const std::string &ansi) {
    const std::string utf8 = platform::ansiToUtf8(ansi);
    std::fwrite(utf8.data(), 1, utf8.size(), f);
}

} // namespace

int cmdCatalog(const ToolArgs &args) {
    int defaultEncoding = 0;
    std::string dir;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--default-encoding") {
            if (i + 1 >= args.size())
                return usageError("catalog: --default-encoding needs a number");
            const std::string &v = args[++i];
            const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), defaultEncoding);
            // from_chars stops at the first character that does not fit and still reports success,
            // so "12x" is caught only by the test that all of it was read.
            if (ec != std::errc() || p != v.data() + v.size())
                return usageError("catalog: --default-encoding needs a number, not '" + v + "'");
        } else if (dir.empty() && !args[i].empty()) {
            dir = args[i];
        } else {
            return usageError("usage: catalog [--default-encoding N] DIR");
        }
    }
    if (dir.empty()) return usageError("usage: catalog [--default-encoding N] DIR");

    FTocCatalog catalog;
    // loadCatalog takes no arguments, so its settings are put into the catalog's fields before the
    // call.
    catalog.DefaultEncode = defaultEncoding;
    catalog.Directory = platform::withTrailingSlash(platform::ansiFromNative(dir));
    catalog.CacheFolder = CatalogCacheFolder();
    if (!platform::folderExists(catalog.Directory)) {
        std::fprintf(stderr, "lumvex-tool catalog: %s: no such folder\n", dir.c_str());
        return 1;
    }
    bool reported = false;
    // A message does not stop the listing: what was loaded is still printed, and the exit status
    // becomes 1.
    catalog.OnMessage = [&reported](const std::string &message) {
        printUtf8(stderr, message);
        std::fputc('\n', stderr);
        reported = true;
    };
    catalog.loadCatalog();

    std::string out = "Title: " + catalog.Title + "\nHome: " + catalog.Home +
                      "\nEncoding: " + std::to_string(catalog.Encoding) + "\n";
    const TocTree &tree = catalog.tree();
    // One line a node, indented two spaces a level: an item at level 1 prints as two spaces, "I ",
    // its text, a tab and its path.
    for (const TocNode *n = tree.first(); n; n = tree.next(n)) {
        out.append(static_cast<size_t>(2 * n->level()), ' ');
        const FNode *data = n->data();
        out += data && data->Kind == nkItem ? "I " : "F ";
        out += n->text();
        out += '\t';
        out += data->Path();
        out += '\n';
    }
    printUtf8(stdout, out);
    return reported ? 1 : 0;
}
