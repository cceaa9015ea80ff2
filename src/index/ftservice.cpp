#include "ftservice.h"

#include "ftfiles.h"

#include "platform/fs.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <thread>

// The index as the search thread sees it: swapped in whole by the service, read by each search
// under the lock only long enough to take the changes the watch has seen.
class FIndexAnswer : public FContentAnswer {
public:
    ~FIndexAnswer() override { reset(); }

    void reset() {
        std::lock_guard lock(m_mutex);
        m_index.reset();
        m_nodes.clear();
        if (m_watch >= 0) ::close(m_watch);
        m_watch = -1;
        m_folders.clear();
    }

    // Watches first, then the pass over the files: a change in between is still seen.
    bool publish(std::unique_ptr<FTextIndex> index, std::vector<FNode *> nodes,
                 const std::atomic<bool> &stop) {
        const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        std::map<int, std::vector<uint32_t>> folders;
        bool watched = fd >= 0;
        std::map<std::string, int> byName;
        for (size_t i = 0; i < index->itemCount() && watched; ++i) {
            const std::string folder = ftfiles::osName(platform::folderOf(std::string(index->path(i))));
            auto it = byName.find(folder);
            if (it == byName.end()) {
                const int wd = ::inotify_add_watch(
                    fd, folder.empty() ? "." : folder.c_str(),
                    IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                        IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF);
                // A folder that is not there yet cannot be watched; its items are searched
                // directly, as changed ones are.
                it = byName.emplace(folder, wd).first;
            }
            if (it->second >= 0) folders[it->second].push_back(static_cast<uint32_t>(i));
        }
        FIndexState state = CheckFreshness(*index, FreshnessThreads(), &stop);
        if (stop) {
            if (fd >= 0) ::close(fd);
            return false;
        }
        for (const auto &[folder, wd] : byName)
            if (wd < 0)
                for (size_t i = 0; i < index->itemCount(); ++i)
                    if (platform::folderOf(std::string(index->path(i))) == folder) state.mark(i);
        std::lock_guard lock(m_mutex);
        if (m_watch >= 0) ::close(m_watch);
        m_watch = watched ? fd : -1;
        m_watchWhole = watched;
        m_folders = std::move(folders);
        m_state = std::move(state);
        m_index = std::move(index);
        m_nodes = std::move(nodes);
        return true;
    }

    bool ready() const {
        std::lock_guard lock(m_mutex);
        return m_index != nullptr;
    }

    bool Answer(const TocTree &, const std::string &text, int encoding, bool fold, bool wantContext,
                const std::atomic<bool> &stop,
                const std::function<void(FNode *, std::string)> &onHit) override {
        std::shared_ptr<FTextIndex> index;
        FIndexState state;
        std::vector<FNode *> nodes;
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
        const unsigned threads = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
        return FIndexSearch(
            *index, state, text, fold,
            [&](size_t item, const std::string &context) {
                onHit(nodes[item], context);
                return !stop.load(std::memory_order_relaxed);
            },
            &stop, threads, wantContext);
    }

private:
    // Each event names a folder: its items' states are looked at again, and those that moved
    // are matched directly from now on.
    void drainWatch() {
        if (m_watch < 0) return;
        alignas(inotify_event) char buf[16384];
        for (;;) {
            const ssize_t n = ::read(m_watch, buf, sizeof buf);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buf + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                if (e->mask & IN_Q_OVERFLOW) {
                    m_watchWhole = false;
                    continue;
                }
                const auto it = m_folders.find(e->wd);
                if (it == m_folders.end()) continue;
                for (const uint32_t i : it->second)
                    if (!m_state.Changed[i] && StatAnsiPath(std::string(m_index->path(i))) != m_index->itemState(i))
                        m_state.mark(i);
                if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF))
                    for (const uint32_t i : it->second)
                        m_state.mark(i);
            }
        }
    }

    mutable std::mutex m_mutex;
    std::shared_ptr<FTextIndex> m_index;
    FIndexState m_state;
    std::vector<FNode *> m_nodes;
    int m_watch = -1;
    std::atomic<bool> m_watchWhole{false};
    std::map<int, std::vector<uint32_t>> m_folders;
};

FIndexService::FIndexService(QObject *parent)
    : QObject(parent), m_answer(std::make_shared<FIndexAnswer>()) {}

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

void FIndexService::join() {
    if (m_worker.joinable()) m_worker.join();
}

void FIndexService::Attach(const TocTree &tree, const std::string &directory, int encoding,
                           bool build) {
    if (m_tree == &tree && m_source && m_source->Directory == platform::withTrailingSlash(directory) &&
        m_source->Encoding == encoding) {
        if (build && !m_buildAsked && !Ready() && !m_building && !m_worker.joinable()) {
            m_buildAsked = true;
            m_stop = false;
            ++m_generation;
            m_worker = std::thread([this] { work(true); });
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
    m_stop = false;
    ++m_generation;
    m_worker = std::thread([this, build] { work(build); });
}

void FIndexService::Detach() {
    m_stop = true;
    join();
    m_answer->reset();
    m_tree = nullptr;
    m_source.reset();
    m_nodes.clear();
    m_buildAsked = false;
}

void FIndexService::work(bool build) {
    const std::string file = CacheFile.empty() ? IndexFileFor(m_source->Directory) : CacheFile;
    const auto check = [&]() -> bool {
        auto index = std::make_unique<FTextIndex>();
        if (!index->open(file) || !index->sameItems(*m_source) || !index->verifyBody(4)) return false;
        return m_answer->publish(std::move(index), m_nodes, m_stop);
    };
    bool ready = check();
    if (!ready && build && !m_stop) {
        m_building = true;
        FBuildOptions options;
        options.Stop = &m_stop;
        options.ReadThreads = std::max(2u, std::min(8u, std::thread::hardware_concurrency() / 2));
        options.Progress = [this](size_t done, size_t total) {
            QMetaObject::invokeMethod(
                this, [this, done, total] { emit BuildProgress(static_cast<int>(done), static_cast<int>(total)); },
                Qt::QueuedConnection);
        };
        const FBuildResult r = BuildIndex(*m_source, file, options);
        ready = r.Ok && !m_stop && check();
        m_building = false;
        QMetaObject::invokeMethod(
            this, [this, ready] { emit BuildEnded(ready); }, Qt::QueuedConnection);
    }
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
