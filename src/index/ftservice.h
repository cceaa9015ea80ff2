#pragma once
// The reader's use of the full-text index: the index of the catalog shown, checked in the
// background (the file states, the body's checksums, the items against the tree), a watch on
// the collection's folders so that a file changed while the reader runs is matched directly,
// and the build in the background with its progress. The search thread asks answer() first.
//
// Once enough of the collection has changed, seen by the pass at the check or by the watch,
// the index is built again in the background: searches meanwhile answer from the old index
// with the changed files matched directly, and the new index takes its place whole when it is
// complete and checked.

#include "index/ftindex.h"
#include "search/contentanswer.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FIndexAnswer;

class FIndexService : public QObject {
    Q_OBJECT
public:
    explicit FIndexService(QObject *parent = nullptr);
    // Stops a build and waits for the background work.
    ~FIndexService() override;

    // Given to the search thread; declines while no checked index matches the tree.
    std::shared_ptr<FContentAnswer> answer() const;

    // The catalog now shown. Copies what it needs from the tree (on this thread) and checks its
    // index in the background; with build, a missing or unusable index is built. Attaching the
    // same catalog again only asks for the build; another tree detaches the one before.
    void Attach(const TocTree &tree, const std::string &directory, int encoding, bool build);
    // Before the tree changes or goes: stops a build and forgets the tree.
    void Detach();
    // Stops the build or rebuild under way; no other starts by itself until the next Attach of
    // another tree.
    void StopBuild();
    bool Building() const { return m_building; }
    bool Ready() const;
    // The files the index answers for no longer and that are matched directly.
    size_t ChangedFiles() const;
    // Where the index files go; the per-user cache folder unless set.
    std::string CacheFile;
    // How long the collection must stay quiet before a rebuild starts: a copy of many files
    // arrives as a burst of changes, and a rebuild started in its middle would be stale at once.
    int QuietMs = 2000;

    // How many changed files make a rebuild worth its cost for a collection of items. A
    // rebuild reads every file once; matching the changed ones directly reads them at every
    // search. The share makes the rebuild pay for itself within 64 searches; the cap keeps the
    // direct reads (some 5-10 microseconds each, warm) to a few milliseconds a search.
    static size_t RebuildThreshold(size_t items);

signals:
    // A build starts: the first of the collection, or a rebuild of a changed one.
    void BuildStarted(bool rebuild);
    void BuildProgress(int done, int total);
    void BuildEnded(bool ok);
    // A background pass (the check, or a look at what the watch saw) has ended.
    void Checked(bool ready);

private:
    enum class EPass { Check, Refresh };
    void start(EPass pass, bool build);
    void work(EPass pass, bool build);
    bool rebuild(const std::shared_ptr<const FTextIndex> &from);
    bool check(const std::string &file);
    bool buildInto(const std::string &file, const std::vector<FFileState> &catalogStates,
                   bool again);
    void tick();
    void join();

    const TocTree *m_tree = nullptr;
    std::shared_ptr<FIndexAnswer> m_answer;
    std::shared_ptr<FIndexSource> m_source;
    std::vector<FNode *> m_nodes;
    std::thread m_worker;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_building{false};
    // Cleared by a stopped or failed rebuild: the collection is not built again by itself.
    std::atomic<bool> m_autoRebuild{true};
    bool m_buildAsked = false;
    std::atomic<unsigned> m_generation{0};
    // Looks at what the watch has seen, on this thread; the look itself runs in the background.
    QTimer m_watchTimer;
};
