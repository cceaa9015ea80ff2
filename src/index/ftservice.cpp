#include "ftservice.h"

#include "ftfiles.h"

#include "platform/fs.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <thread>

namespace {

// How often the service looks at what the watch has seen.
constexpr int kLookMs = 1000;

unsigned answerThreads() {
    return std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
}

} // namespace

// The index as the search thread sees it: swapped in whole by the service, read by each search
// under the lock only long enough to take the changes the watch has seen.
class FIndexAnswer : public FContentAnswer {
public:
    // What the service decides a rebuild by.
    struct Look {
        std::shared_ptr<FTextIndex> index;
        size_t changed = 0; // items matched directly
        // Of those, the ones a rebuild would not hold either: not held by the build of this
        // index (unreadable, too large, written while read), or in a folder without a watch.
        size_t stuck = 0;
        bool catalogChanged = false;
        bool watchLost = false; // events were lost since the last look
    };

    ~FIndexAnswer() override { reset(); }

    void reset() {
        std::lock_guard lock(m_mutex);
        m_index.reset();
        m_nodes.reset();
        if (m_watch >= 0) ::close(m_watch);
        m_watch = -1;
        m_folders.clear();
        m_state = {};
        m_stuck = 0;
        m_looked = 0;
        m_lost = false;
    }

    // Watches first, then the pass over the files: a change in between is still seen.
    bool publish(std::unique_ptr<FTextIndex> index,
                 std::shared_ptr<const std::vector<FNode *>> nodes, const std::atomic<bool> &stop) {
        const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        std::map<int, std::vector<uint32_t>> folders;
        bool watched = fd >= 0;
        std::map<std::string, int> byName;
        // Items whose folder cannot be watched (one not there yet, or past the watch limit):
        // they are searched directly, as changed ones are.
        std::vector<uint32_t> unwatched;
        for (size_t i = 0; i < index->itemCount() && watched; ++i) {
            const std::string folder = platform::nativeName(platform::folderOf(std::string(index->path(i))));
            auto it = byName.find(folder);
            if (it == byName.end()) {
                const int wd = ::inotify_add_watch(
                    fd, folder.empty() ? "." : folder.c_str(),
                    IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                        IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF);
                it = byName.emplace(folder, wd).first;
            }
            if (it->second >= 0)
                folders[it->second].push_back(static_cast<uint32_t>(i));
            else
                unwatched.push_back(static_cast<uint32_t>(i));
        }
        FIndexState state = CheckFreshness(*index, FreshnessThreads(), &stop);
        if (stop) {
            if (fd >= 0) ::close(fd);
            return false;
        }
        size_t stuck = 0;
        for (size_t i = 0; i < index->itemCount(); ++i)
            if (!index->itemHeld(i)) ++stuck;
        for (const uint32_t i : unwatched)
            if (!state.Changed[i]) state.mark(i), ++stuck;
        std::lock_guard lock(m_mutex);
        if (m_watch >= 0) ::close(m_watch);
        m_watch = watched ? fd : -1;
        m_watchWhole = watched;
        m_lost = false;
        m_folders = std::move(folders);
        m_state = std::move(state);
        m_stuck = stuck;
        m_looked = 0;
        m_index = std::move(index);
        m_nodes = std::move(nodes);
        return true;
    }

    bool ready() const {
        std::lock_guard lock(m_mutex);
        return m_index != nullptr;
    }

    size_t changedCount() const {
        std::lock_guard lock(m_mutex);
        return m_index ? m_state.ChangedCount : 0;
    }

    // Something for the service to look at: events waiting, events lost, or changes a search
    // took from the watch since the last look.
    bool pending() const {
        std::lock_guard lock(m_mutex);
        if (!m_index) return false;
        if (m_lost || m_state.ChangedCount != m_looked) return true;
        if (m_watch < 0) return false;
        pollfd p{m_watch, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

    // Takes what the watch has seen. A loss of events is reported once: the whole pass the
    // service then runs, started after it, covers what was lost.
    Look look() {
        std::lock_guard lock(m_mutex);
        drainWatch();
        m_looked = m_state.ChangedCount;
        Look l{m_index, m_state.ChangedCount, m_stuck, m_state.CatalogChanged, m_lost};
        m_lost = false;
        return l;
    }

    // Joins a whole pass over index's files to what the watch found. After a loss of events
    // the watch is whole again, unless more were lost during the pass.
    void merge(const std::shared_ptr<FTextIndex> &index, const FIndexState &pass, bool afterLoss) {
        std::lock_guard lock(m_mutex);
        if (m_index != index || pass.Changed.size() != m_state.Changed.size()) return;
        for (size_t i = 0; i < pass.Changed.size(); ++i)
            if (pass.Changed[i]) m_state.mark(i);
        m_state.CatalogChanged = m_state.CatalogChanged || pass.CatalogChanged;
        if (afterLoss && !m_lost && m_watch >= 0) m_watchWhole = true;
    }

    bool Answer(const TocTree &, const std::string &text, int encoding, bool fold, bool wantContext,
                const std::atomic<bool> &stop,
                const std::function<void(FNode *, std::string)> &onHit) override {
        std::shared_ptr<FTextIndex> index;
        FIndexState state;
        std::shared_ptr<const std::vector<FNode *>> nodes;
        {
            std::lock_guard lock(m_mutex);
            if (!m_index || m_index->info().Encoding != encoding) return false;
            drainWatch();
            index = m_index;
            state = m_state;
            nodes = m_nodes;
        }
        if (!m_watchWhole) state = CheckFreshness(*index, FreshnessThreads());
        if (state.CatalogChanged) return false;
        return FIndexSearch(
            *index, state, text, fold,
            [&](size_t item, const std::string &context) {
                onHit((*nodes)[item], context);
                return !stop.load(std::memory_order_relaxed);
            },
            &stop, answerThreads(), wantContext);
    }

private:
    // Each event names a folder: its items' states are looked at again, once however many
    // events name it, and those that moved are matched directly from now on.
    void drainWatch() {
        if (m_watch < 0) return;
        std::set<int> touched, gone;
        alignas(inotify_event) char buf[16384];
        for (;;) {
            const ssize_t n = ::read(m_watch, buf, sizeof buf);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buf + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                if (e->mask & IN_Q_OVERFLOW) {
                    m_watchWhole = false;
                    m_lost = true;
                    continue;
                }
                if (!m_folders.count(e->wd)) continue;
                touched.insert(e->wd);
                if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) gone.insert(e->wd);
            }
        }
        for (const int wd : touched) {
            const bool whole = gone.count(wd) != 0;
            for (const uint32_t i : m_folders[wd])
                if (!m_state.Changed[i] &&
                    (whole || StatAnsiPath(std::string(m_index->path(i))) != m_index->itemState(i)))
                    m_state.mark(i);
        }
    }

    mutable std::mutex m_mutex;
    std::shared_ptr<FTextIndex> m_index;
    FIndexState m_state;
    std::shared_ptr<const std::vector<FNode *>> m_nodes;
    int m_watch = -1;
    std::atomic<bool> m_watchWhole{false};
    bool m_lost = false;
    size_t m_stuck = 0;
    size_t m_looked = 0;
    std::map<int, std::vector<uint32_t>> m_folders;
};

FIndexService::FIndexService(QObject *parent)
    : QObject(parent), m_answer(std::make_shared<FIndexAnswer>()) {
    m_watchTimer.setInterval(kLookMs);
    connect(&m_watchTimer, &QTimer::timeout, this, &FIndexService::tick);
}

FIndexService::~FIndexService() {
    m_stop = true;
    join();
}

std::shared_ptr<FContentAnswer> FIndexService::answer() const {
    return m_answer;
}

bool FIndexService::Ready() const {
    return m_answer->ready();
}

size_t FIndexService::ChangedFiles() const {
    return m_answer->changedCount();
}

size_t FIndexService::RebuildThreshold(size_t items) {
    return std::clamp<size_t>(items / 64, 1, 1024);
}

void FIndexService::join() {
    if (m_worker.joinable()) m_worker.join();
}

void FIndexService::start(EPass pass, bool build) {
    m_stop = false;
    ++m_generation;
    m_worker = std::thread([this, pass, build] { work(pass, build); });
}

void FIndexService::Attach(const TocTree &tree, const std::string &directory, int encoding,
                           bool build) {
    if (m_tree == &tree && m_source && m_source->Directory == platform::withTrailingSlash(directory) &&
        m_source->Encoding == encoding) {
        if (build && !m_buildAsked && !Ready() && !m_worker.joinable()) {
            m_buildAsked = true;
            start(EPass::Check, true);
        }
        return;
    }
    Detach();
    m_tree = &tree;
    m_source = std::make_shared<FIndexSource>(FIndexSource::FromTree(tree, directory, encoding));
    m_nodes.clear();
    for (const TocNode *n = tree.first(); n; n = tree.next(n))
        if (n->data() && n->data()->Kind == nkItem) m_nodes.push_back(n->data());
    m_buildAsked = build;
    m_autoRebuild = true;
    start(EPass::Check, build);
    m_watchTimer.start();
}

void FIndexService::Detach() {
    m_watchTimer.stop();
    m_stop = true;
    join();
    m_answer->reset();
    m_tree = nullptr;
    m_source.reset();
    m_nodes.clear();
    m_buildAsked = false;
}

void FIndexService::StopBuild() {
    m_autoRebuild = false;
    m_stop = true;
}

void FIndexService::tick() {
    if (!m_source || m_worker.joinable() || !m_answer->pending()) return;
    start(EPass::Refresh, false);
}

bool FIndexService::check(const std::string &file) {
    auto index = std::make_unique<FTextIndex>();
    if (!index->open(file) || !index->sameItems(*m_source) || !index->verifyBody(4)) return false;
    return m_answer->publish(std::move(index), std::make_shared<const std::vector<FNode *>>(m_nodes),
                             m_stop);
}

bool FIndexService::buildInto(const std::string &file, const std::vector<FFileState> &catalogStates,
                              bool again) {
    m_building = true;
    QMetaObject::invokeMethod(
        this, [this, again] { emit BuildStarted(again); }, Qt::QueuedConnection);
    FBuildOptions options;
    options.Stop = &m_stop;
    options.ReadThreads = std::max(2u, std::min(8u, std::thread::hardware_concurrency() / 2));
    options.CatalogStates = &catalogStates;
    options.Progress = [this](size_t done, size_t total) {
        QMetaObject::invokeMethod(
            this, [this, done, total] { emit BuildProgress(static_cast<int>(done), static_cast<int>(total)); },
            Qt::QueuedConnection);
    };
    const FBuildResult r = BuildIndex(*m_source, file, options);
    const bool ok = r.Ok && !m_stop && check(file);
    // A rebuild stopped or failed is not tried again by itself: the old index goes on
    // answering, with the changed files matched directly.
    if (!ok && again) m_autoRebuild = false;
    m_building = false;
    QMetaObject::invokeMethod(
        this, [this, ok] { emit BuildEnded(ok); }, Qt::QueuedConnection);
    return ok;
}

bool FIndexService::rebuild(const std::shared_ptr<const FTextIndex> &from) {
    // The catalog files' states as the index replaced recorded them: its items are the tree's
    // (checked when it was taken), and the tree was read from the catalog in those states.
    const auto stored = from->catalogFiles();
    std::vector<FFileState> states;
    for (size_t c = 0; c < stored.size() && c < m_source->CatalogFiles.size(); ++c)
        if (stored[c].first == m_source->CatalogFiles[c]) states.push_back(stored[c].second);
    if (states.size() != m_source->CatalogFiles.size()) {
        m_autoRebuild = false;
        return false;
    }
    const std::string file = CacheFile.empty() ? IndexFileFor(m_source->Directory) : CacheFile;
    return buildInto(file, states, true);
}

void FIndexService::work(EPass pass, bool build) {
    const auto worth = [this](const FIndexAnswer::Look &l) {
        // A catalog changed on disk is read again by a reload, which brings another tree and
        // its own check: the items of the tree shown are not rebuilt under its new states.
        return l.index && m_autoRebuild && !l.catalogChanged &&
               l.changed - std::min(l.changed, l.stuck) >= RebuildThreshold(l.index->itemCount());
    };
    if (pass == EPass::Check) {
        const std::string file = CacheFile.empty() ? IndexFileFor(m_source->Directory) : CacheFile;
        // The catalog files as near the tree's reading as the service sees them: a first build
        // records these, so that a catalog changed later leaves its index stale.
        std::vector<FFileState> catalogStates;
        for (const std::string &path : m_source->CatalogFiles)
            catalogStates.push_back(StatAnsiPath(path));
        bool ready = check(file);
        if (!ready && build && !m_stop) ready = buildInto(file, catalogStates, false);
        // What changed while the reader was not running: rebuilt at once, the changes have had
        // their time to settle.
        if (ready && !m_stop) {
            const FIndexAnswer::Look l = m_answer->look();
            if (worth(l)) rebuild(l.index);
        }
    } else {
        FIndexAnswer::Look l = m_answer->look();
        if (l.index && l.watchLost) {
            const FIndexState whole = CheckFreshness(*l.index, FreshnessThreads(), &m_stop);
            if (!m_stop) m_answer->merge(l.index, whole, true);
            l = m_answer->look();
        }
        if (worth(l)) {
            // Until the collection has been quiet for a while.
            for (;;) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(QuietMs);
                while (!m_stop && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (m_stop || !m_answer->pending()) break;
                l = m_answer->look();
            }
            // A whole pass before a build of everything: it sees what no watch does (a catalog
            // file changed) and what the watch may have missed.
            if (!m_stop) {
                const FIndexState whole = CheckFreshness(*l.index, FreshnessThreads(), &m_stop);
                if (!m_stop) {
                    m_answer->merge(l.index, whole, false);
                    l = m_answer->look();
                    if (worth(l)) rebuild(l.index);
                }
            }
        }
    }
    const bool ready = Ready();
    const unsigned generation = m_generation;
    QMetaObject::invokeMethod(
        this, [this, ready, generation] {
            // The worker is done: its thread can be joined at once, unless another took its
            // place meanwhile.
            if (generation != m_generation) return;
            join();
            emit Checked(ready);
        },
        Qt::QueuedConnection);
}
