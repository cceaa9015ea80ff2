// The content walk read ahead on several cores: workers test the items ahead of the one being
// delivered, and the search thread delivers each result in tree order, as a walk on one core
// would, testing an item itself when no worker has taken it yet. The stop rule is the walk's:
// the item being delivered when a stop comes is the last one listed.
#include "fsearchunt.h"

#include "catalog/catanode.h"
#include "filematch.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// How far the workers may run ahead of the delivery: enough to keep every core busy behind a
// slow file, little enough that a stop wastes little reading.
constexpr size_t kAhead = 4096;

enum : uint8_t { slFree, slTaken, slDone };

struct Slot {
    std::atomic<uint8_t> state{slFree};
    bool hit = false;
    std::string context;
};

unsigned readAheadThreads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cores = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
    return static_cast<unsigned>(std::clamp(cores, 2, 64));
}

} // namespace

void FSearchThd::walkContents(const Job &job, Stats &stats) {
    std::vector<const TocNode *> items;
    for (const TocNode *n = job.search.Tree->first(); n; n = job.search.Tree->next(n)) {
        const FNode *node = n->data();
        if (node && node->Kind == nkItem && InSearchedFolder(n, job.search.Within))
            items.push_back(n);
    }
    const size_t count = items.size();
    const std::unique_ptr<Slot[]> results(new Slot[count]);
    std::atomic<size_t> next{0}, delivered{0}, waitingFor{SIZE_MAX};
    std::atomic<bool> finished{false};
    std::mutex mutex;
    std::condition_variable doneCv, roomCv;

    const auto matcher = [&job] {
        FFileMatcher m(job.search.SearchText, job.search.Encoding, job.search.SearchFold);
        m.setWantContext(job.search.WithContext);
        return m;
    };
    const auto test = [&](FFileMatcher &m, size_t i) {
        Slot &s = results[i];
        s.hit = m.matchFile(items[i]->data()->Path, &m_stop);
        if (s.hit) s.context = m.context();
        s.state.store(slDone);
        if (waitingFor.load() == i) {
            std::lock_guard lock(mutex);
            doneCv.notify_one();
        }
    };
    const unsigned workers = readAheadThreads();
    std::vector<FFileMatcher::Stats> workerStats(workers);
    const auto work = [&](unsigned w) {
        FFileMatcher m = matcher();
        for (;;) {
            if (StopRequest() || finished.load()) break;
            const size_t i = next.fetch_add(1);
            if (i >= count) break;
            if (i >= delivered.load() + kAhead) {
                std::unique_lock lock(mutex);
                roomCv.wait(lock, [&] {
                    return i < delivered.load() + kAhead || StopRequest() || finished.load();
                });
            }
            uint8_t free = slFree;
            if (!results[i].state.compare_exchange_strong(free, slTaken)) continue;
            test(m, i);
        }
        workerStats[w] = m.stats();
    };
    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (unsigned w = 0; w < workers; ++w)
        pool.emplace_back(work, w);

    FFileMatcher own = matcher();
    for (size_t i = 0; i < count; ++i) {
        if (job.onItem) job.onItem(items[i]);
        ++stats.items;
        Slot &s = results[i];
        uint8_t free = slFree;
        if (s.state.compare_exchange_strong(free, slTaken)) {
            test(own, i);
        } else if (s.state.load() != slDone) {
            waitingFor.store(i);
            std::unique_lock lock(mutex);
            doneCv.wait(lock, [&s] { return s.state.load() == slDone; });
        }
        waitingFor.store(SIZE_MAX);
        if (s.hit) {
            ++stats.hits;
            addHit(items[i]->data(), std::move(s.context));
        } else {
            postBatch(false);
        }
        delivered.store(i + 1);
        if ((i & 255) == 0) {
            std::lock_guard lock(mutex);
            roomCv.notify_all();
        }
        if (StopRequest()) break;
    }
    {
        std::lock_guard lock(mutex);
        finished = true;
        roomCv.notify_all();
    }
    for (std::thread &t : pool)
        t.join();
    stats.files = own.stats().files;
    stats.bytes = own.stats().bytes;
    for (const FFileMatcher::Stats &w : workerStats) {
        stats.files += w.files;
        stats.bytes += w.bytes;
    }
}
