// The load of a catalog by our loader, against bare passes of XML parsers over the same toc.xml,
// in one run, the runs of the three taking turns. Each side reads the file itself and stops when
// it has seen the whole document:
//   ours            FTocCatalog::loadCatalog into a new catalog, nothing cached (the cache
//                   folder is emptied before every load); the catalog is freed after the
//                   timing, since a load never pays for the tree's end
//   QXmlStreamReader every token read, nothing kept
//   expat           every start tag (its attributes), end tag and run of text handed to a
//                   handler that does nothing with it
// and the memory the loaded tree keeps, per node: the heap the load left in use (every live
// block of the allocator) and the growth of the resident set.
//
//   bench_catalog FOLDER              the folder's catalog
//   bench_catalog --make FOLDER N     writes a synthetic toc.xml of N items in nested DIRs
#include "catalog/cataload.h"
#include "platform/fs.h"

#include "benchgoal.h"
#include "benchmem.h"
#include "benchproc.h"
#include "benchtime.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#ifdef LUMVEX_BENCH_EXPAT
#include <expat.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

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

// Kilobytes of the named line of /proc/self/status.
long statusKb(const char *key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(f, line))
        if (line.compare(0, k.size(), k) == 0) return std::atol(line.c_str() + k.size());
    return 0;
}

long countNodes(const TocTree &tree) {
    long nodes = 0;
    for (const TocNode *n = tree.first(); n; n = tree.next(n))
        ++nodes;
    return nodes;
}

long qtPass(const std::string &file) {
    const auto bytes = platform::readWholeFile(file);
    QXmlStreamReader r(
        QByteArray::fromRawData(bytes.value.data(), static_cast<qsizetype>(bytes.value.size())));
    long tokens = 0;
    while (!r.atEnd()) {
        r.readNext();
        ++tokens;
    }
    return r.hasError() ? -1 : tokens;
}

#ifdef LUMVEX_BENCH_EXPAT
long expatPass(const std::string &file) {
    const auto bytes = platform::readWholeFile(file);
    XML_Parser p = XML_ParserCreate(nullptr);
    long events = 0;
    XML_SetUserData(p, &events);
    XML_SetElementHandler(
        p, [](void *d, const XML_Char *, const XML_Char **) { ++*static_cast<long *>(d); },
        [](void *d, const XML_Char *) { ++*static_cast<long *>(d); });
    XML_SetCharacterDataHandler(p, [](void *d, const XML_Char *, int) {
        ++*static_cast<long *>(d);
    });
    const bool ok = XML_Parse(p, bytes.value.data(), static_cast<int>(bytes.value.size()),
                              XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(p);
    return ok ? events : -1;
}
#endif

} // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::string(argv[1]) == "--make")
        return makeSynthetic(argv[2], std::atol(argv[3]));
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_catalog FOLDER | bench_catalog --make FOLDER N\n");
        return 2;
    }
    const std::string folder = platform::withTrailingSlash(argv[1]);
    const std::string file = folder + "toc.xml";
    const auto bytes = platform::readWholeFile(file);
    if (!bytes.ok) {
        std::fprintf(stderr, "%s\n", bytes.error.c_str());
        return 1;
    }
    // A cache folder of our own, emptied before every load: every load here parses.
    QTemporaryDir cacheHome;
    const std::string cache = cacheHome.path().toStdString();
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);

    bool clean = true;
    const auto newCatalog = [&] {
        auto c = std::make_unique<FTocCatalog>();
        c->OnMessage = [&clean](const std::string &) { clean = false; };
        c->Directory = folder;
        return c;
    };

    // The memory first, while the heap holds nothing freed that a load could reuse.
    long nodes = 0;
    double heapPerNode = 0, rssPerNode = 0;
    size_t cacheFiles = 0;
    {
        auto c = newCatalog();
        const long rss0 = statusKb("VmRSS");
        const benchmem::HeapGrowth heap;
        c->loadCatalog();
        const size_t heapBytes = heap.bytes();
        const long rss1 = statusKb("VmRSS");
        nodes = countNodes(c->tree());
        if (nodes == 0) {
            std::fprintf(stderr, "bench catalog: the catalog of %s holds no nodes\n",
                         folder.c_str());
            return 1;
        }
        heapPerNode = static_cast<double>(heapBytes) / static_cast<double>(nodes);
        rssPerNode = static_cast<double>(rss1 - rss0) * 1024 / static_cast<double>(nodes);
        cacheFiles = benchproc::filesIn(cache);
    }

    long tokens = 0, events = 0;
    const std::vector<benchtime::Sample> s = benchtime::sampleTogether(
        {
            [&] {
                benchproc::emptyFolder(cache);
                auto c = newCatalog();
                const double t = benchtime::secondsOf([&] { c->loadCatalog(); });
                if (countNodes(c->tree()) != nodes) clean = false;
                return t;
            },
            [&] { return benchtime::secondsOf([&] { tokens = qtPass(file); }); },
#ifdef LUMVEX_BENCH_EXPAT
            [&] { return benchtime::secondsOf([&] { events = expatPass(file); }); },
#endif
        },
        benchtime::atLeast(7, 20));
    const benchtime::Sample &ours = s[0], &qt = s[1];

    std::printf("input: %s, %.1f MB, %ld nodes%s\n", file.c_str(),
                static_cast<double>(bytes.value.size()) / 1e6, nodes,
                clean ? "" : " (the loader reported a fault)");
    std::printf("  (a load leaves %zu files in its cache folder; it is emptied before each)\n",
                cacheFiles);
    std::printf("  our loader            %s\n", ours.describe().c_str());
    std::printf("  bare QXmlStreamReader %s (%ld tokens)\n", qt.describe().c_str(), tokens);
#ifdef LUMVEX_BENCH_EXPAT
    const benchtime::Sample &expat = s[2];
    std::printf("  bare expat            %s (%ld events)\n", expat.describe().c_str(), events);
#else
    std::printf("  bare expat            not built (libexpat1-dev was missing)\n");
#endif
    std::printf("  tree memory per node: heap %.0f bytes, resident %.0f bytes (toc.xml: %.0f "
                "bytes per node)\n",
                heapPerNode, rssPerNode,
                static_cast<double>(bytes.value.size()) / static_cast<double>(nodes));

    const double oursMs = ours.best() * 1e3, qtMs = qt.best() * 1e3;
    benchgoal::ratioGoal("catalog", "load toc.xml", oursMs, qtMs, "ms", oursMs / qtMs,
                         benchgoal::Cmp::AtMost, 2, "bare QXmlStreamReader",
                         {ours.spread(), qt.spread()});
#ifdef LUMVEX_BENCH_EXPAT
    const double expatMs = expat.best() * 1e3;
    benchgoal::figure("catalog", "load toc.xml (ours / bare expat)", oursMs, expatMs, "ms",
                      oursMs / expatMs, {ours.spread(), expat.spread()});
#endif
    benchgoal::figure("catalog", "loaded tree heap per node", heapPerNode, NAN, "B", NAN);
    benchgoal::figure("catalog", "loaded tree resident per node", rssPerNode, NAN, "B", NAN);
    return clean ? 0 : 1;
}
