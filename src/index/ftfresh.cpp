// What changed since a build, and a search that answers from the index for what did not.
#include "ftindex.h"
#include "ftfiles.h"
#include "ftformat.h"
#include "platform/fs.h"

#include "search/filematch.h"
#include "search/hitcontext.h"
#include "text/texttrim.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <unordered_map>

void FIndexState::mark(size_t item) {
    if (item >= Changed.size()) return;
    if (!Changed[item]) ++ChangedCount;
    Changed[item] = 1;
}

namespace {

// Items in tree order share their folder in long runs: each run is stat'ed relative to its
// folder's descriptor, so that a stat is one name lookup rather than a walk of the whole path.
struct FolderRun {
    size_t begin, end;   // items
    size_t nameAt;       // where the name starts in each path of the run
};

std::vector<FolderRun> folderRuns(const FTextIndex &index, size_t most) {
    std::vector<FolderRun> runs;
    const size_t n = index.itemCount();
    for (size_t i = 0; i < n;) {
        const std::string_view first = index.path(i);
        const size_t slash = first.rfind('/');
        const size_t nameAt = slash == std::string_view::npos ? 0 : slash + 1;
        const std::string_view folder = first.substr(0, nameAt);
        size_t j = i + 1;
        while (j < n && j - i < most) {
            const std::string_view p = index.path(j);
            if (p.size() <= nameAt || p.substr(0, nameAt) != folder ||
                p.find('/', nameAt) != std::string_view::npos)
                break;
            ++j;
        }
        runs.push_back({i, j, nameAt});
        i = j;
    }
    return runs;
}

// The state of name in the folder open as dirFd (-1: none), else through the whole path with
// its case-insensitive fallback.
FFileState stateAt(int dirFd, const std::string &name, const std::string &ansiPath) {
    struct stat st {};
    if (dirFd >= 0 && ::fstatat(dirFd, platform::nativeName(name).c_str(), &st, 0) == 0)
        return ftfiles::stateOf(st);
    return StatAnsiPath(ansiPath);
}

} // namespace

unsigned FreshnessThreads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cores = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
    return static_cast<unsigned>(std::max(2, cores));
}

FIndexState CheckFreshness(const FTextIndex &index, unsigned threads,
                           const std::atomic<bool> *stop) {
    FIndexState state;
    const size_t n = index.itemCount();
    state.Changed.assign(n, 0);
    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };

    const std::vector<FolderRun> runs = folderRuns(index, 1024);
    const auto catalog = index.catalogFiles();
    // The record of each catalog file's folder (none: catalog.size()).
    std::vector<size_t> folderRecord(catalog.size(), catalog.size());
    {
        std::unordered_map<std::string_view, size_t> folders;
        for (size_t c = 0; c < catalog.size(); ++c)
            if (!catalog[c].first.empty() && catalog[c].first.back() == '/')
                folders.emplace(catalog[c].first, c);
        for (size_t c = 0; c < catalog.size(); ++c) {
            const std::string_view p = catalog[c].first;
            const auto it = folders.find(p.substr(0, p.rfind('/') + 1));
            if (it != folders.end() && it->second != c) folderRecord[c] = it->second;
        }
    }
    std::atomic<bool> catalogChanged{false};
    // The catalog's files first, so that its few folders are not left to one thread at the end.
    std::atomic<size_t> nextCatalog{0}, nextRun{0};
    const auto work = [&] {
        for (size_t c; (c = nextCatalog.fetch_add(1)) < catalog.size();) {
            if (catalogChanged.load(std::memory_order_relaxed) || stopped()) break;
            const auto &[path, stored] = catalog[c];
            // A folder only vouches for its missing catalog files: a text added to it
            // changes no catalog.
            if (!path.empty() && path.back() == '/') continue;
            struct stat st {};
            const std::string exact = platform::nativeName(path);
            FFileState now;
            if (::stat(exact.c_str(), &st) == 0) {
                now = ftfiles::stateOf(st);
            } else if (stored.Size == -1 && (errno == ENOENT || errno == ENOTDIR)) {
                // Missing as it was: the folder's own record, unchanged, vouches that no other
                // case of the name has appeared.
                const size_t f = folderRecord[c];
                if (f < catalog.size() && ::stat(platform::nativeName(catalog[f].first).c_str(), &st) == 0 &&
                    ftfiles::stateOf(st) == catalog[f].second)
                    continue;
                now = StatAnsiPath(path);
            } else {
                now = StatAnsiPath(path);
            }
            if (now != stored) catalogChanged = true;
        }
        std::string name, path;
        for (size_t r; (r = nextRun.fetch_add(1)) < runs.size();) {
            if (stopped()) return;
            const FolderRun &run = runs[r];
            const std::string_view first = index.path(run.begin);
            const std::string folder(first.substr(0, run.nameAt));
            const int dirFd = folder.empty()
                                  ? -1
                                  : ::open(platform::nativeName(folder).c_str(),
                                           O_PATH | O_DIRECTORY | O_CLOEXEC);
            for (size_t i = run.begin; i < run.end; ++i) {
                if (!index.itemHeld(i)) {
                    state.Changed[i] = 1;
                    continue;
                }
                const std::string_view p = index.path(i);
                name.assign(p.substr(run.nameAt));
                path.assign(p);
                if (stateAt(dirFd, name, path) != index.itemState(i)) state.Changed[i] = 1;
            }
            if (dirFd >= 0) ::close(dirFd);
        }
    };
    ftformat::RunOnThreads(threads, work);
    state.CatalogChanged = catalogChanged;
    if (stopped()) {
        // Cut short: what was not looked at cannot be taken as unchanged.
        state.Changed.assign(n, 1);
    }
    state.ChangedCount = static_cast<size_t>(std::count(state.Changed.begin(), state.Changed.end(), 1));
    return state;
}

namespace {

// The byte-order mark a decoder drops, so that a context shows none of it.
size_t markLength(EMatchCoding coding, std::string_view t) {
    const auto at = [&t](size_t i) { return static_cast<unsigned char>(t[i]); };
    switch (coding) {
    case EMatchCoding::Utf8:
        return t.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF ? 3 : 0;
    case EMatchCoding::Utf16LE:
        return t.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE ? 2 : 0;
    case EMatchCoding::Utf16BE:
        return t.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF ? 2 : 0;
    case EMatchCoding::Ansi:
        break;
    }
    return 0;
}

} // namespace

bool FIndexSearch(const FTextIndex &index, const FIndexState &state, std::string_view typed,
                  bool fold, const FIndexHit &onHit, const std::atomic<bool> *stop,
                  unsigned threads, bool wantContext) {
    // Trimmed as the thread trims it: blanks at the ends are no part of what is searched.
    const std::string text = TrimBlanks(typed);
    if (text.empty()) return true;
    std::vector<uint32_t> hits;
    if (!index.query(text, fold, state.Changed, hits, threads)) return false;
    FFileMatcher direct(text, index.info().Encoding, fold);
    direct.setWantContext(wantContext);
    std::vector<FNeedle> needles;
    if (wantContext)
        for (int c = 0; c < 4; ++c)
            needles.emplace_back(text, static_cast<EMatchCoding>(c), fold);
    std::string context;
    // A stop ends the answer before the next hit, as it ends the walk before the next item:
    // what is listed is always the start of the whole list.
    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    const auto held = [&](size_t item) {
        if (stopped()) return false;
        context.clear();
        if (wantContext) {
            const std::string_view t = index.storedText(item);
            const auto coding = static_cast<EMatchCoding>(index.storedCoding(item));
            const auto *data = reinterpret_cast<const unsigned char *>(t.data());
            size_t length = 0;
            const size_t at = needles[static_cast<size_t>(coding)].find(data, t.size(), &length);
            if (at != FNeedle::npos) {
                const size_t mark = std::min(at, markLength(coding, t));
                context = HitContext(data + mark, t.size() - mark, at - mark, length, coding);
            }
        }
        return onHit(item, context);
    };
    size_t h = 0;
    const size_t n = index.itemCount();
    // Tree order: the index's hits, and between them the changed items matched on disk.
    for (size_t i = 0; i < n;) {
        size_t nextChanged = i;
        if (state.ChangedCount == 0) {
            nextChanged = n;
        } else {
            while (nextChanged < n && !state.Changed[nextChanged])
                ++nextChanged;
        }
        for (; h < hits.size() && hits[h] < nextChanged; ++h)
            if (!held(hits[h])) return true;
        if (nextChanged >= n) break;
        if (stopped()) return true;
        if (direct.matchFile(std::string(index.path(nextChanged)), stop) &&
            !onHit(nextChanged, direct.context()))
            return true;
        i = nextChanged + 1;
    }
    return true;
}
