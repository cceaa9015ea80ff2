// Where an index lives, what it is built from, and the state of a file.
#include "ftformat.h"
#include "ftindex.h"
#include "ftfiles.h"

#include "platform/fs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace ftfiles {

// Anything but a regular file or a folder, such as a device or a pipe, gives the default state,
// the same one StatAnsiPath returns for a name it cannot examine.
FFileState stateOf(const struct stat &st) {
    FFileState s;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return s;
    // The size the system reports for a folder depends on the file system, so a fixed marker
    // stands in for it.
    s.Size = S_ISDIR(st.st_mode) ? FFileState::kFolderSize : st.st_size;
    // The seconds are widened before the multiplication so that the product is computed in 64
    // bits: 2 s and 5 ns become 2000000005.
    s.MtimeNs = int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
    s.Inode = st.st_ino;
    return s;
}

} // namespace ftfiles

// The exact name is tried first, because the case-insensitive search lists folders and is needed
// only when the name is absent. Other errors, such as a refused permission, end the lookup at
// once.
FFileState StatAnsiPath(const std::string &ansiPath) {
    struct stat st {};
    const std::string exact = platform::nativeName(ansiPath);
    if (::stat(exact.c_str(), &st) == 0) return ftfiles::stateOf(st);
    if (errno != ENOENT && errno != ENOTDIR) return {};
    // Collections are made on case-insensitive file systems.
    const std::string resolved = platform::resolvePath(ansiPath);
    // An unchanged name means that the search found nothing new, so a second stat would only fail
    // again.
    if (resolved != exact && ::stat(resolved.c_str(), &st) == 0) return ftfiles::stateOf(st);
    return {};
}

std::string IndexCacheFolder() {
    const char *xdg = std::getenv("XDG_CACHE_HOME");
    std::string base;
    // A relative XDG_CACHE_HOME is ignored, as the XDG rules ask; HOME then serves, so "/home/u/"
    // gives "/home/u/.cache/Lumvex/". The folder is only named here, not created.
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char *home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/tmp");
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
        base += "/.cache";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    base += '/';
    return base + "Lumvex/";
}

// The path is made absolute, with forward slashes and a closing slash, before it is hashed, so
// these spellings of one folder share an index file. Case is not folded and links are not
// followed.
std::string IndexFileFor(const std::string &catalogDirectory) {
    const std::string dir =
        platform::withTrailingSlash(platform::absolutePath(platform::toSlashes(catalogDirectory)));
    const uint64_t h = ftformat::Hash(reinterpret_cast<const unsigned char *>(dir.data()), dir.size());
    char name[40];
    std::snprintf(name, sizeof name, "index-%016llx.lvx", static_cast<unsigned long long>(h));
    return IndexCacheFolder() + name;
}

FIndexSource FIndexSource::FromTree(const TocTree &tree, const std::string &directory,
                                    int encoding) {
    FIndexSource s;
    s.Directory = platform::withTrailingSlash(directory);
    s.Encoding = encoding;
    s.CatalogFiles.push_back(s.Directory);
    // The catalog names go in without a look at the disk, so the list may hold files that do not
    // exist.
    s.CatalogFiles.push_back(s.Directory + "toc.xml");
    s.CatalogFiles.push_back(s.Directory + "toc.ini");
    for (const TocNode *n = tree.first(); n; n = tree.next(n)) {
        const FNode *node = n->data();
        if (!node) continue;
        const std::string path = node->Path();
        if (node->Kind == nkItem) {
            s.Items.push_back({std::string(n->text()), path});
        } else if (!path.empty() && path != s.Directory) {
            // A folder's own catalog may be what put its nodes there.
            s.CatalogFiles.push_back(platform::withTrailingSlash(path));
            s.CatalogFiles.push_back(path + "toc.xml");
            s.CatalogFiles.push_back(path + "toc.ini");
        }
    }
    // Several nodes can name the same folder; the first mention stays and the order is kept.
    std::set<std::string> seen;
    std::erase_if(s.CatalogFiles, [&seen](const std::string &f) { return !seen.insert(f).second; });
    return s;
}
