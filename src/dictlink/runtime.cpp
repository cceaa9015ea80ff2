#include "runtime.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace dictlink {

namespace {

// A folder of ours that no other user can write: only then are the names in it ours too.
bool safeFolder(const std::string &path, bool followLink, struct stat *st) {
    if ((followLink ? ::stat(path.c_str(), st) : ::lstat(path.c_str(), st)) != 0) return false;
    return S_ISDIR(st->st_mode) && st->st_uid == ::geteuid() && (st->st_mode & 022) == 0;
}

std::string findFolder(struct stat *st) {
    const char *xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && xdg[0] == '/') {
        std::string dir = xdg;
        if (dir.back() != '/') dir += '/';
        return safeFolder(dir, true, st) ? dir : std::string();
    }
    const std::string dir = "/tmp/lumvex-runtime-" + std::to_string(::geteuid());
    ::mkdir(dir.c_str(), 0700);
    // /tmp is shared: a link or a folder someone else made there is not ours to use.
    return safeFolder(dir, false, st) ? dir + "/" : std::string();
}

} // namespace

std::string runtimeFolder() {
    struct stat st {};
    return findFolder(&st);
}

std::string sessionTag() {
    struct stat st {};
    if (findFolder(&st).empty()) return "0";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%llx.%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return buf;
}

} // namespace dictlink
