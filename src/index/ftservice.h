#pragma once
// The reader's use of the full-text index: the index of the catalog shown, checked in the
// background (the file states, the body's checksums, the items against the tree), a watch on
// the collection's folders so that a file changed while the reader runs is matched directly,
// and the build in the background with its progress. The search thread asks answer() first.

#include "index/ftindex.h"
#include "search/contentanswer.h"

#include <QObject>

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
    // same catalog again only asks for the build.
    void Attach(const TocTree &tree, const std::string &directory, int encoding, bool build);
    // Before the tree changes or goes: stops a build and forgets the tree.
    void Detach();
    void StopBuild() { m_stop = true; }
    bool Building() const { return m_building; }
    bool Ready() const;
    // Where the index files go; the per-user cache folder unless set.
    std::string CacheFile;

signals:
    void BuildProgress(int done, int total);
    void BuildEnded(bool ok);
    void Checked(bool ready);

private:
    void work(bool build);
    void join();

    const TocTree *m_tree = nullptr;
    std::shared_ptr<FIndexAnswer> m_answer;
    std::shared_ptr<FIndexSource> m_source;
    std::vector<FNode *> m_nodes;
    std::thread m_worker;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_building{false};
    bool m_buildAsked = false;
    std::atomic<unsigned> m_generation{0};
};
