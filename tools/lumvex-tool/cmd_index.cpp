// index build|status|drop DIR: the collection's full-text index in the per-user cache folder.
#include "commands.h"

#include "catalog/cataload.h"
#include "index/ftindex.h"
#include "platform/codepage.h"
#include "platform/fs.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

namespace {

// Answers one verb about the full-text index of one collection folder. The folder name is first
// brought to an absolute form, and the index file's name is derived from that, so each verb
// reaches the same file. Dropping ends once that file is gone; building loads the catalog, writes
// the index and then runs on into the status report, which opens the file anew. The exit status is
// 1 for an index that is damaged or cannot be opened, but 0 for a stale one.
constexpr const char *kUsage = "usage: index build|status|drop DIR";

// hardware_concurrency() may return 0 when the count is unknown; the bounds turn 0 into 2, leave 8
// as it is and cut 64 to 16.
unsigned threadsToUse() {
    return std::max(2u, std::min(16u, std::thread::hardware_concurrency()));
}

} // namespace

// The content search forms its folder name here too and compares it with the directory kept in the
// index, so both commands must go on using the same form.
std::string toolCatalogFolder(const std::string &utf8Dir) {
    return platform::withTrailingSlash(
        platform::absolutePath(platform::utf8ToAnsi(platform::toSlashes(utf8Dir))));
}

int cmdIndex(const ToolArgs &args) {
    if (args.size() != 2) return usageError(kUsage);
    const std::string &verb = args[0];
    const std::string dir = toolCatalogFolder(args[1]);
    if (verb != "build" && verb != "status" && verb != "drop") return usageError(kUsage);
    if (!platform::folderExists(dir)) {
        std::fprintf(stderr, "lumvex-tool index: %s: no such folder\n", args[1].c_str());
        return 1;
    }
    const std::string file = IndexFileFor(dir);
    if (verb == "drop") {
        // A file that does not exist counts as dropped, so dropping twice succeeds both times.
        if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
            std::fprintf(stderr, "lumvex-tool index: cannot remove %s: %s\n", file.c_str(),
                         std::strerror(errno));
            return 1;
        }
        return 0;
    }
    if (verb == "build") {
        FTocCatalog catalog;
        catalog.Directory = dir;
        bool reported = false;
        catalog.OnMessage = [&reported](const std::string &message) {
            std::fprintf(stderr, "%s\n", platform::ansiToUtf8(message).c_str());
            reported = true;
        };
        catalog.loadCatalog();
        // A single message is enough to stop here, before BuildIndex touches the file, so an
        // earlier index stays in place.
        if (reported) {
            std::fprintf(stderr, "lumvex-tool index: the catalog did not load whole; no index built\n");
            return 1;
        }
        const FIndexSource source = FIndexSource::FromTree(catalog.tree(), dir, catalog.Encoding);
        FBuildOptions options;
        options.ReadThreads = threadsToUse();
        const FBuildResult r = BuildIndex(source, file, options);
        if (!r.Ok) {
            std::fprintf(stderr, "lumvex-tool index: %s\n", r.Error.c_str());
            return 1;
        }
    }
    // A build arrives here as well, so its success also depends on the new file opening and its
    // body verifying.
    FTextIndex index;
    std::string why;
    if (!index.open(file, &why)) {
        std::fprintf(stderr, "lumvex-tool index: %s: %s\n", args[1].c_str(), why.c_str());
        return 1;
    }
    const FTextIndex::Info &info = index.info();
    const FIndexState state = CheckFreshness(index, FreshnessThreads());
    const bool whole = index.verifyBody(threadsToUse());
    const std::time_t built = static_cast<std::time_t>(info.BuiltAtNs / 1'000'000'000);
    char when[64];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", std::localtime(&built));
    std::printf("Files: %llu\nSize: %llu bytes\nBuilt: %s in %.1f s\n",
                static_cast<unsigned long long>(info.Items),
                static_cast<unsigned long long>(info.FileBytes), when, info.BuildMs / 1000.0);
    if (!whole) {
        std::printf("damaged\n");
        return 1;
    }
    std::printf("%s\n", state.CatalogChanged || state.ChangedCount ? "stale" : "fresh");
    return 0;
}
