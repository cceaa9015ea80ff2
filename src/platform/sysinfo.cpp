/*
 * Answers questions about the process, its user and the machine from system calls, environment
 * variables and /proc. Nothing is cached, so a later call sees a changed environment or memory
 * state. The two data-folder functions share baseFolder(), and memoryRoom() starts from no limit
 * and narrows it with each source it can read.
 */
#include "sysinfo.h"

#include "codepage.h"
#include "fs.h"

#include <pwd.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {

std::string programPath() {
    char buf[4096];
    // readlink() writes no terminating zero, so the text is bounded by the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return ansiFromNative(std::string_view(buf, static_cast<size_t>(n)));
}

std::string programFolder() {
    return withTrailingSlash(folderOf(programPath()));
}

namespace {

// A base folder of the user's: the XDG variable when it holds an absolute path (relative values
// are invalid per the base-directory rules and are ignored), else the home folder's fallback.
std::string baseFolder(const char *variable, const char *fallback) {
    const char *xdg = std::getenv(variable);
    if (xdg && xdg[0] == '/') return withTrailingSlash(ansiFromNative(xdg));
    const char *home = std::getenv("HOME");
    std::string h = home && home[0] ? home : "";
    if (h.empty()) {
        if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_dir) h = pw->pw_dir;
    }
    if (h.empty()) return {};
    // Just the home route adds the fallback: a home of /home/u gives /home/u/.config/, while an
    // XDG value of /cfg gives /cfg/.
    return withTrailingSlash(ansiFromNative(h)) + fallback;
}

} // namespace

std::string appDataFolder() {
    return baseFolder("XDG_CONFIG_HOME", ".config/");
}

std::string cacheFolder() {
    return baseFolder("XDG_CACHE_HOME", ".cache/");
}

FileVersion fileVersion() {
    FileVersion v;
#if defined(LUMVEX_VERSION_MAJOR)
    v.known = true;
    v.major = LUMVEX_VERSION_MAJOR;
    v.minor = LUMVEX_VERSION_MINOR;
    v.release = LUMVEX_VERSION_PATCH;
    v.build = LUMVEX_VERSION_TWEAK;
#endif
    return v;
}

std::string computerName() {
    char buf[256] = {};
    // The zeroed buffer and the byte held back keep the name terminated even when it fills the
    // space.
    if (::gethostname(buf, sizeof buf - 1) != 0 || !buf[0]) return {};
    return ansiFromNative(buf);
}

std::string userName() {
    // The effective user's account entry comes first; USER is an environment variable that may
    // differ from it, so it serves when the entry gives no name.
    if (const passwd *pw = ::getpwuid(::geteuid()); pw && pw->pw_name && pw->pw_name[0])
        return ansiFromNative(pw->pw_name);
    if (const char *u = std::getenv("USER"); u && u[0]) return ansiFromNative(u);
    return {};
}

std::string osVersionText() {
    utsname u{};
    if (::uname(&u) != 0) return {};
    std::string release = u.release;
    // "6.1.0-26-amd64" -> "6.1.0": the numeric part is the version, the rest is the build.
    const size_t dash = release.find('-');
    // Without a dash the position is npos, and substr() keeps the whole release.
    const std::string number = release.substr(0, dash);
    return ansiFromNative(std::string(u.sysname) + " " + number + " (build:" + u.version + ")");
}

uint64_t memoryRoom() {
    uint64_t room = UINT64_MAX;
    if (rlimit limit{}; ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        // Everything mapped counts against the limit, reserved but untouched pages too.
        unsigned long long pages = 0;
        if (std::FILE *f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        const uint64_t used = pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
        // Unsigned subtraction would wrap once use passes the limit, so that case gives 0; a limit
        // of 1000 MB with 300 MB mapped leaves 700 MB.
        room = limit.rlim_cur > used ? limit.rlim_cur - used : 0;
    }
    if (std::FILE *f = std::fopen("/proc/meminfo", "r")) {
        uint64_t available = 0;
        bool known = false;
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned long long kb = 0;
            if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
                available += kb * 1024;
                known = true;
            } else if (std::sscanf(line, "SwapFree: %llu kB", &kb) == 1) {
                available += kb * 1024;
            }
        }
        std::fclose(f);
        // Without a MemAvailable line the sum would hold free swap alone, so it is dropped and the
        // address-space figure stands.
        if (known) room = std::min(room, available);
    }
    return room;
}

} // namespace platform
