/*
 * Searches the catalog tree on a worker thread and hands the results back to the thread that owns
 * the object. StartSearch parks a job under m_mutex; run takes it out and walk tests the nodes.
 * Hits pass through addHit into m_pending, under m_hitMutex, and postBatch queues deliverHits on
 * the owner's event loop, with deliverDone queued last. m_busy, m_stats and m_foundContext are
 * touched only by the owner's thread and so need no lock.
 */
#include "fsearchunt.h"

#include "catalog/catanode.h"
#include "filematch.h"
#include "text/texttrim.h"

namespace {

// Hits wait at most this long for a batch of their own.
constexpr std::chrono::milliseconds kBatchInterval{30};

} // namespace

// m_thread is declared last in the class, so the other members are already built when run starts
// using them.
FSearchThd::FSearchThd(QObject *parent) : QObject(parent), m_thread([this] { run(); }) {}

FSearchThd::~FSearchThd() {
    m_stop.store(true, std::memory_order_relaxed);
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex, or the worker could test its predicate, miss the notify and sleep
        // on while join waits.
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
    // Cleared before the job is published; a stop left from the last search would otherwise cut
    // this one short.
    m_stop.store(false, std::memory_order_relaxed);
    {
        std::lock_guard lock(m_mutex);
        // The callbacks are copied into the job, so the worker never reads the public members.
        m_job = Job{std::move(job), OnItem, ContentAnswer};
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
        // Forces out hits the interval held back. If a delivery is already queued this does
        // nothing, since that delivery takes everything pending.
        postBatch(true);
        QMetaObject::invokeMethod(
            this, [this, stats] { deliverDone(stats); }, Qt::QueuedConnection);

        lock.lock();
    }
}

// The climb starts at the parent, so within itself does not count as inside.
bool InSearchedFolder(const TocNode *node, const TocNode *within) {
    if (!within) return true;
    for (const TocNode *n = node ? node->parent() : nullptr; n; n = n->parent())
        if (n == within) return true;
    return false;
}

void FSearchThd::walk(const Job &job, Stats &stats) {
    const FSearchJob &search = job.search;
    const TocTree &tree = *search.Tree;
    if (search.SearchMode == smContents && job.answer &&
        job.answer->Answer(tree, search.SearchText, search.Encoding, search.SearchFold,
                           search.WithContext, m_stop, [&](FNode *node, std::string context) {
                               // The answer covers the whole tree, so the folder limit is applied
                               // here, before a hit is counted.
                               if (!InSearchedFolder(node ? node->TreeNode : nullptr,
                                                     search.Within))
                                   return;
                               ++stats.hits;
                               addHit(node, std::move(context));
                           }))
        return;
    if (search.SearchMode == smContents) {
        walkContents(job, stats);
        return;
    }
    const FNeedle title(search.SearchText, EMatchCoding::Ansi, search.SearchFold);
    // Tree order: a node, its children, then its next sibling. Roots and folders are walked
    // through, never tested.
    for (const TocNode *n = tree.first(); n; n = tree.next(n)) {
        FNode *node = n->data();
        if (!node || node->Kind != nkItem || !InSearchedFolder(n, search.Within)) continue;
        if (job.onItem) job.onItem(n);
        ++stats.items;
        const std::string &t = n->text();
        if (title.find(reinterpret_cast<const unsigned char *>(t.data()), t.size()) !=
            FNeedle::npos) {
            ++stats.hits;
            addHit(node, std::string());
        } else {
            // A miss also posts, so hits held back by the interval don't wait for the next hit.
            postBatch(false);
        }
        if (StopRequest()) break;
    }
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
    // One delivery is queued at a time; later hits join it. With none queued, a hit 10 ms after
    // the last post waits, one at 30 ms goes out.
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
        // Swapped out so that handlers run without the lock; m_posted falls in the same step, so a
        // later hit queues a new delivery.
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
    // Cleared before the signal, so an OnDone handler can start the next search.
    m_busy = false;
    emit OnDone(this);
}
