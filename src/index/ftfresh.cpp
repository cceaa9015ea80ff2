// What changed since a build, and a search that answers from the index for what did not.
#include "ftindex.h"

#include "search/filematch.h"
#include "search/hitcontext.h"
#include "text/texttrim.h"

#include <algorithm>
#include <thread>

void FIndexState::mark(size_t item) {
    if (item >= Changed.size()) return;
    if (!Changed[item]) ++ChangedCount;
    Changed[item] = 1;
}

FIndexState CheckFreshness(const FTextIndex &index, unsigned threads,
                           const std::atomic<bool> *stop) {
    FIndexState state;
    const size_t n = index.itemCount();
    state.Changed.assign(n, 0);
    for (const auto &[path, st] : index.catalogFiles())
        if (StatAnsiPath(path) != st) state.CatalogChanged = true;
    std::atomic<size_t> next{0};
    // Stat calls wait on the file system, not the processor: more threads than cores help.
    const auto work = [&] {
        constexpr size_t kStep = 512;
        for (size_t b; (b = next.fetch_add(kStep)) < n;) {
            if (stop && stop->load(std::memory_order_relaxed)) return;
            for (size_t i = b; i < std::min(n, b + kStep); ++i) {
                if (!index.itemHeld(i) || StatAnsiPath(std::string(index.path(i))) != index.itemState(i))
                    state.Changed[i] = 1;
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < std::max(1u, threads); ++t)
        pool.emplace_back(work);
    work();
    for (std::thread &t : pool)
        t.join();
    if (stop && stop->load(std::memory_order_relaxed)) {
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
    const auto held = [&](size_t item) {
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
        if (stop && stop->load(std::memory_order_relaxed)) return true;
        if (direct.matchFile(std::string(index.path(nextChanged)), stop) &&
            !onHit(nextChanged, direct.context()))
            return true;
        i = nextChanged + 1;
    }
    return true;
}
