#include "fsearchunt.h"

#include "catalog/catanode.h"
#include "filematch.h"
#include "text/texttrim.h"

namespace {

// Hits wait at most this long for a batch of their own.
constexpr std::chrono::milliseconds kBatchInterval{30};

} // namespace

FSearchThd::FSearchThd(QObject *parent) : QObject(parent), m_thread([this] { run(); }) {}

FSearchThd::~FSearchThd() {
    m_stop.store(true, std::memory_order_relaxed);
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_one();
    m_thread.join();
    // Deliveries still queued for this object go with it.
}

bool FSearchThd::StartSearch(FSearchJob job) {
    if (m_busy || !job.Tree) return false;
    job.SearchText = TrimBlanks(job.SearchText);
    if (job.SearchText.empty()) return false;
    m_busy = true;
    m_stop.store(false, std::memory_order_relaxed);
    {
        std::lock_guard lock(m_mutex);
        m_job = Job{std::move(job), OnItem};
    }
    m_wake.notify_one();
    return true;
}

void FSearchThd::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_job.has_value() || m_quit; });
        if (m_quit) return;
        const Job job = std::move(*m_job);
        m_job.reset();
        lock.unlock();

        Stats stats;
        const auto start = std::chrono::steady_clock::now();
        walk(job, stats);
        stats.elapsed = std::chrono::steady_clock::now() - start;
        stats.stopped = StopRequest();
        postBatch(true);
        QMetaObject::invokeMethod(
            this, [this, stats] { deliverDone(stats); }, Qt::QueuedConnection);

        lock.lock();
    }
}

void FSearchThd::walk(const Job &job, Stats &stats) {
    const FSearchJob &search = job.search;
    const TocTree &tree = *search.Tree;
    const FNeedle title(search.SearchText, EMatchCoding::Ansi, search.SearchFold);
    FFileMatcher contents;
    if (search.SearchMode == smContents) {
        contents = FFileMatcher(search.SearchText, search.Encoding, search.SearchFold);
        contents.setWantContext(search.WithContext);
    }
    // Tree order: a node, its children, then its next sibling. Roots and folders are walked
    // through, never tested.
    for (const TocNode *n = tree.first(); n; n = tree.next(n)) {
        FNode *node = n->data();
        if (!node || node->Kind != nkItem) continue;
        if (job.onItem) job.onItem(n);
        ++stats.items;
        bool hit = false;
        if (search.SearchMode == smContents) {
            hit = contents.matchFile(node->Path, &m_stop);
        } else {
            const std::string &t = n->text();
            hit = title.find(reinterpret_cast<const unsigned char *>(t.data()), t.size()) !=
                  FNeedle::npos;
        }
        if (hit) {
            ++stats.hits;
            addHit(node, search.SearchMode == smContents ? contents.context() : std::string());
        } else {
            postBatch(false);
        }
        if (StopRequest()) break;
    }
    stats.files = contents.stats().files;
    stats.bytes = contents.stats().bytes;
}

void FSearchThd::addHit(FNode *node, std::string context) {
    {
        std::lock_guard lock(m_hitMutex);
        m_pending.push_back({node, std::move(context)});
    }
    postBatch(false);
}

void FSearchThd::postBatch(bool force) {
    std::lock_guard lock(m_hitMutex);
    if (m_posted || m_pending.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - m_lastPost < kBatchInterval) return;
    m_posted = true;
    m_lastPost = now;
    QMetaObject::invokeMethod(
        this, [this] { deliverHits(); }, Qt::QueuedConnection);
}

void FSearchThd::deliverHits() {
    std::vector<Hit> batch;
    {
        std::lock_guard lock(m_hitMutex);
        batch.swap(m_pending);
        m_posted = false;
    }
    for (Hit &hit : batch) {
        m_foundContext = std::move(hit.context);
        emit OnFound(this, hit.node);
    }
    m_foundContext.clear();
}

void FSearchThd::deliverDone(const Stats &stats) {
    // The worker posted its last batch before this, so every hit has been delivered.
    m_stats = stats;
    m_busy = false;
    emit OnDone(this);
}
