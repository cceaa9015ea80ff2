// The catalog loader on any document. Input starting with '[' is a toc.ini in a scratch folder
// (its lines may name folders anywhere, the loader's own folder and its parents included);
// anything else is a toc.xml fed from memory.
#include "catalog/cataload.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void checkTree(const TocTree &tree) {
    size_t count = 0;
    for (const TocNode *n = tree.first(); n; n = tree.next(n)) {
        if (!n->data() || n->data()->TreeNode != n) std::abort();
        if (tree.child(n->parent(), n->row()) != n) std::abort();
        if (++count > 10000000) std::abort();
    }
}

std::string g_scratch;

void removeScratch() {
    ::unlink((g_scratch + "toc.ini").c_str());
    ::rmdir(g_scratch.c_str());
}

std::string scratchFolder() {
    char tmpl[] = "/tmp/fuzz_catalog.XXXXXX";
    const char *dir = ::mkdtemp(tmpl);
    if (!dir) return {};
    g_scratch = std::string(dir) + "/";
    std::atexit(removeScratch);
    return g_scratch;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    FTocCatalog catalog;
    catalog.OnMessage = [](const std::string &) {};
    catalog.OnOpenHome = [](TocNode *root) {
        if (!root || !root->data()) std::abort();
    };
    if (!bytes.empty() && bytes[0] == '[') {
        static const std::string folder = scratchFolder();
        if (folder.empty()) return 0;
        std::FILE *f = std::fopen((folder + "toc.ini").c_str(), "wb");
        if (!f) return 0;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        catalog.Directory = folder;
        catalog.loadCatalog();
    } else {
        catalog.loadXmlDocument(nullptr, "/fuzz/toc.xml", bytes);
    }
    checkTree(catalog.tree());
    catalog.tree().clear();
    return 0;
}
