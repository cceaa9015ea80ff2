// Loads the catalog of a folder with our loader, and reads the same toc.xml with a bare
// QXmlStreamReader pass (every token read, nothing kept), in one run; prints both times and the
// ratio.
//
//   bench_catalog FOLDER              the folder's catalog
//   bench_catalog --make FOLDER N     writes a synthetic toc.xml of N items in nested DIRs
#include "catalog/cataload.h"
#include "platform/fs.h"

#include "benchgoal.h"
#include "benchtime.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int Runs = 7;

template <typename F> double bestSeconds(F f) {
    return benchtime::bestSeconds(Runs, f);
}

// Volumes of chapters of texts, titled in Chinese as the collections are.
int makeSynthetic(const std::string &folder, long items) {
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<TOC NAME=\"\xE5\x90\x88\xE6\x88\x90\xE7\x9B\xAE\xE5\xBD\x95\" "
                      "HOME=\"index.txt\" ENCODING=\"UTF-8\">\n";
    long n = 0;
    for (int v = 0; n < items; ++v) {
        doc += "  <DIR NAME=\"\xE7\xAC\xAC" + std::to_string(v + 1) + "\xE5\x8D\xB7\" DIRNAME=\"v" +
               std::to_string(v) + "\">\n";
        for (int c = 0; c < 20 && n < items; ++c) {
            doc += "    <DIR NAME=\"\xE7\xAB\xA0 " + std::to_string(c + 1) + "\" DIRNAME=\"c" +
                   std::to_string(c) + "\">\n";
            for (int t = 0; t < 25 && n < items; ++t, ++n) {
                doc += "      <ITEM FILE=\"t" + std::to_string(t) +
                       ".txt\">\xE5\xA6\x82\xE6\x98\xAF\xE6\x88\x91\xE8\x81\x9E \xE7\xAC\xAC" +
                       std::to_string(n + 1) + "</ITEM>\n";
            }
            doc += "    </DIR>\n";
        }
        doc += "  </DIR>\n";
    }
    doc += "</TOC>\n";
    const auto s =
        platform::writeWholeFileAtomic(platform::withTrailingSlash(folder) + "toc.xml", doc);
    if (!s.ok) {
        std::fprintf(stderr, "%s\n", s.error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::string(argv[1]) == "--make")
        return makeSynthetic(argv[2], std::atol(argv[3]));
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_catalog FOLDER | bench_catalog --make FOLDER N\n");
        return 2;
    }
    const std::string folder = platform::withTrailingSlash(argv[1]);
    const auto file = platform::readWholeFile(folder + "toc.xml");
    if (!file.ok) {
        std::fprintf(stderr, "%s\n", file.error.c_str());
        return 1;
    }

    long nodes = 0;
    bool clean = true;
    const double ours = bestSeconds([&] {
        FTocCatalog catalog;
        catalog.OnMessage = [&clean](const std::string &) { clean = false; };
        catalog.Directory = folder;
        catalog.loadCatalog();
        nodes = 0;
        for (const TocNode *n = catalog.tree().first(); n; n = catalog.tree().next(n))
            ++nodes;
    });
    long tokens = 0;
    const double peer = bestSeconds([&] {
        const auto bytes = platform::readWholeFile(folder + "toc.xml");
        QXmlStreamReader r(QByteArray::fromRawData(bytes.value.data(),
                                                   static_cast<qsizetype>(bytes.value.size())));
        tokens = 0;
        while (!r.atEnd()) {
            r.readNext();
            ++tokens;
        }
    });
    std::printf("catalog %s: %.1f MB, %ld nodes%s, best of %d runs\n", folder.c_str(),
                static_cast<double>(file.value.size()) / 1e6, nodes,
                clean ? "" : " (the loader reported a fault)", Runs);
    std::printf("  our loader            %8.1f ms\n", ours * 1e3);
    std::printf("  bare QXmlStreamReader %8.1f ms (%ld tokens)\n", peer * 1e3, tokens);
    benchgoal::ratioGoal("catalog", "load toc.xml", ours * 1e3, peer * 1e3, "ms", ours / peer,
                         benchgoal::Cmp::AtMost, 2, "bare QXmlStreamReader");
    return 0;
}
