#pragma once
// The search results window: a dockable tool window listing the hits of the one search thread,
// one row per hit (the item's title, then its file), with a running indicator and a stop
// button above the list while a search runs. A double-click on a hit asks its creator to open
// it with the searched text highlighted.
//
// It sees the catalog only as its data tree: the main window hands it each search as one job
// (the tree, the catalog's encoding, the text and the mode), and opens the hits through
// OnOpenHit, so this window never knows the catalog window's type.

#include "docking/dockfrmunt.h"
#include "search/fsearchunt.h"

#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QLabel;
class QPushButton;
class QProgressBar;
class QTreeView;
struct FNode;
class FSearchResults;
class TocTree;

// A spinning glyph that shows a search is running; it ticks only while Active.
class TBusyGlyph : public QWidget {
public:
    explicit TBusyGlyph(QWidget *parent = nullptr);
    void Start();
    void Stop();
    bool Active() const { return m_timer.isActive(); }
    int Frame() const { return m_frame; }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer m_timer;
    int m_frame = 0;
};

// The context column: its text as shown (tags left out, a reference a font can draw as its
// character) and, under HitRole, the hit within it as a QPoint (start, length) in UTF-16 units,
// (0, 0) when it is not found there.
constexpr int HitRole = Qt::UserRole + 1;
// The shown text of a context and where the search text lies in it, folded or not.
QString ShownContextText(std::string_view context, std::string_view searchText, bool fold,
                         QPoint *hit = nullptr);

class TSearchFrm : public TDockableForm {
    Q_OBJECT

public:
    static constexpr int DesignWidth = 543;
    static constexpr int DesignHeight = 353;

    explicit TSearchFrm(QWidget *mainWindow = nullptr);
    ~TSearchFrm() override;

    // The search the rows come from: its text is the one a hit opens highlighted.
    const FSearchJob &Job() const { return m_job; }
    const std::string &SearchText() const { return m_job.SearchText; }

    // A double-clicked hit: select its node in the catalog and open it with findText, folded
    // when the search that found it was. Raised only when assigned.
    std::function<void(TSearchFrm *, FNode *node, const std::string &findText, bool fold)>
        OnOpenHit;

    // The one search thread, made with the window and kept while it lives.
    FSearchThd *Thread() const { return m_thread.get(); }
    void EnsureThread();
    bool IsSearching() const;
    // Removes every row.
    void ClearResults();
    // Starts the search of job (its SearchText CP936 and trimmed); content searches carry the
    // text around each hit. False, and nothing changes, when there is nothing to search for or
    // a search runs.
    bool StartSearch(FSearchJob job);
    // Appends a row for a hit; rows reach the list together, once per turn of the event loop.
    void AddResult(FNode *node);
    // Stops the indicator and hides the panel.
    void SearchDone();
    void Button1Click();
    void LvSearchResuDblClick();
    // The progress of the index being built (shown above the list, with its stop button), and
    // its end. The stop raises OnStopIndex. A build starting says whether it is the first of the
    // collection or a rebuild of a changed one, which the label tells apart.
    void IndexBuildStarted(bool rebuild);
    void ShowIndexProgress(int done, int total);
    void IndexBuildEnded();
    std::function<void(TSearchFrm *)> OnStopIndex;

    // Ends a running search and returns once it has ended, its hits listed and the indicator
    // gone; other events wait meanwhile. For whoever must change the tree.
    void StopAndWait();

    // The hits listed, and the node of a row (null when out of range).
    int ResultCount() const;
    FNode *ResultNode(int row) const;

    QTreeView *LvSearchResu = nullptr;
    QWidget *Panel1 = nullptr;
    QLabel *Label1 = nullptr;
    TBusyGlyph *Animate1 = nullptr;
    QPushButton *Button1 = nullptr;
    QWidget *PanelIndex = nullptr;
    QLabel *LbIndex = nullptr;
    QProgressBar *PbIndex = nullptr;
    QPushButton *BtnStopIndex = nullptr;
    // The hit count ("5,816 篇"), while the search runs and after it.
    QLabel *LbCount = nullptr;

private:
    void flushResults();
    void updateCount();
    // Shows or hides the context column of a content search.
    void showContextColumn(bool on);

    std::unique_ptr<FSearchThd> m_thread;
    FSearchResults *m_results = nullptr;
    FSearchJob m_job;
};
