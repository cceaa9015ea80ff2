#pragma once
// The search thread: one for the program's life, idle until a search wakes it. It walks the
// catalog tree in tree order and tests each item by its title (mode 1) or by the contents of
// its file (mode 2); hits and the end of each search reach the thread that owns this object
// (the user-interface thread), in order, through its event loop.
//
// Hits are handed over in batches, at most a few dozen a second, so that thousands of hits do
// not mean thousands of repaints; each batch is delivered as one OnFound per hit, in one turn
// of the event loop.
//
// The tree is read, never changed, while a search runs: it must not be loaded or cleared while
// Busy() is true.

#include "contentanswer.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct FNode;
class TocNode;
class TocTree;

enum ESearchMode : int { smTitles = 1, smContents = 2 };

// One search, as the search command asks for it and as the thread runs it: handed down once, from
// the main window through the results window to the thread.
struct FSearchJob {
    // CP936; trimmed by the thread. The text a hit opens highlighted.
    std::string SearchText;
    // The catalog's data tree, walked by the thread; it must not change while the search runs.
    const TocTree *Tree = nullptr;
    // When set, a folder of Tree: only the items below it are searched.
    const TocNode *Within = nullptr;
    int SearchMode = smTitles;
    // The catalog's encoding code, the one its reading windows decode with and its files are
    // matched in.
    int Encoding = 0;
    // Each character of SearchText stands for all its simplified and traditional forms
    // (text/textmatch.h). Off: the match is byte for byte.
    bool SearchFold = false;
    // Content mode: each hit carries the text around its file's first occurrence, read by
    // FoundContext while OnFound is delivered.
    bool WithContext = false;
};

// Whether node lies below within (always, without a within).
bool InSearchedFolder(const TocNode *node, const TocNode *within);

class FSearchThd : public QObject {
    Q_OBJECT
public:
    struct Stats {
        uint64_t items = 0; // items tested
        uint64_t files = 0; // files opened and searched
        uint64_t bytes = 0; // bytes searched
        uint64_t hits = 0;
        bool stopped = false;
        std::chrono::steady_clock::duration elapsed{};
    };

    explicit FSearchThd(QObject *parent = nullptr);
    // Stops a running search and waits for the thread; hits not yet delivered are dropped.
    ~FSearchThd() override;

    // Asked first for a content search (an index); null, or declining, means the walk. Set
    // while idle; it must outlive the search.
    std::shared_ptr<FContentAnswer> ContentAnswer;

    // Called on the search thread before each item is tested (progress; tests hold a search
    // in mid-walk with it). Set while idle.
    std::function<void(const TocNode *item)> OnItem;

    // Wakes the thread for one search of the job's trimmed SearchText. False, and nothing
    // happens, while a search runs or when there is no tree or nothing to search for.
    bool StartSearch(FSearchJob job);
    // From StartSearch until OnDone has been delivered, so that no hit of one search can
    // reach the window after the next has started.
    bool Busy() const { return m_busy; }
    // The walk ends after the item being tested (a large file's test is cut short too).
    void RequestStop() { m_stop.store(true, std::memory_order_relaxed); }
    bool StopRequest() const { return m_stop.load(std::memory_order_relaxed); }
    // Figures of the last finished search; valid in and after OnDone.
    const Stats &LastStats() const { return m_stats; }
    // The context of the hit being delivered (HitContext: about 15 characters either side of
    // the first occurrence, CP936, line ends as blanks); valid only inside an OnFound handler,
    // empty in title mode and without WithContext.
    const std::string &FoundContext() const { return m_foundContext; }

signals:
    // One hit, in tree order.
    void OnFound(FSearchThd *sender, FNode *node);
    // Once for each StartSearch that returned true, after its last OnFound, stopped or not.
    void OnDone(FSearchThd *sender);

private:
    struct Job {
        FSearchJob search;
        std::function<void(const TocNode *)> onItem;
        std::shared_ptr<FContentAnswer> answer;
    };
    struct Hit {
        FNode *node = nullptr;
        std::string context;
    };

    void run();
    void walk(const Job &job, Stats &stats);
    // The content walk, read ahead on the cores this process may use (fsearchunt_ahead.cpp).
    void walkContents(const Job &job, Stats &stats);
    void addHit(FNode *node, std::string context);
    void postBatch(bool force);
    void deliverHits();
    void deliverDone(const Stats &stats);

    bool m_busy = false;
    Stats m_stats;
    std::atomic<bool> m_stop{false};

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Job> m_job;
    bool m_quit = false;

    // Hits waiting for delivery, guarded by m_hitMutex; m_posted while a delivery is queued.
    std::mutex m_hitMutex;
    std::vector<Hit> m_pending;
    std::string m_foundContext; // the user-interface thread's, during OnFound
    bool m_posted = false;
    std::chrono::steady_clock::time_point m_lastPost{};

    std::thread m_thread;
};
