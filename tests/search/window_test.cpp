// The search results window over a tree of the test's own: rows in tree order and in batches,
// the running indicator, the stop button, a double-click on a hit, the wait for the end of a
// search that a reload needs, and the widths of the index bar and of the context column.
#include "search/searchunt.h"

#include "catalog/catanode.h"
#include "docking/dockpanels.h"
#include "platform/codepage.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using testsupport::ansi;

namespace {

struct Window {
    testsupport::TempDir dir;
    TocTree tree;
    TSearchFrm form;
    // The catalog's encoding code the searches are given.
    int encoding = 0;
    // Set by hold(): the thread waits at that item until released or stopped.
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};

    Window() {
        form.resize(500, 300);
        form.show();
    }
    TocNode *folder(TocNode *parent, const std::string &title) {
        return tree.addChild(parent, ansi(title), imgFolder, nkFolder, dir.path());
    }
    // contents is UTF-8, written in CP936 unless raw.
    TocNode *item(TocNode *parent, const std::string &title, const std::string &contents = "",
                  bool raw = false) {
        const std::string path =
            dir.write(std::to_string(++files) + ".txt", raw ? contents : ansi(contents));
        return tree.addChild(parent, ansi(title), imgItem, nkItem, path);
    }
    void hold(const std::string &title) {
        FSearchThd *thread = form.Thread();
        const std::string at = ansi(title);
        thread->OnItem = [this, thread, at](const TocNode *n) {
            if (n->text() != at) return;
            held = true;
            while (!release && !thread->StopRequest())
                std::this_thread::yield();
        };
    }
    bool start(const std::string &text, int mode = smTitles) {
        FSearchJob job;
        job.SearchText = ansi(text);
        job.SearchMode = mode;
        job.Tree = &tree;
        job.Encoding = encoding;
        return form.StartSearch(job);
    }
    bool waitDone() {
        return QTest::qWaitFor([&] { return !form.IsSearching(); }, 20000);
    }
    // The texts of a column, top to bottom, in CP936.
    std::vector<std::string> column(int c) const {
        std::vector<std::string> out;
        const QAbstractItemModel *m = form.LvSearchResu->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out.push_back(platform::fromQString(m->index(r, c).data().toString()));
        return out;
    }
    QPoint rowCentre(int row) const {
        const QTreeView *v = form.LvSearchResu;
        return v->visualRect(v->model()->index(row, 0)).center();
    }

    int files = 0;
};

using Texts = std::vector<std::string>;

// Items of a folder come before the items after the folder; roots and folders are never listed.
TEST(SearchWindow, TitleHitsAreListedInTreeOrderWithTitleAndFile) {
    Window w;
    TocNode *root = w.folder(nullptr, "月 root");
    TocNode *vol = w.folder(root, "月 vol");
    TocNode *a = w.item(vol, "明月 a");
    w.item(vol, "清风");
    TocNode *b = w.item(root, "月 b");
    TocNode *c = w.item(nullptr, "月 c");
    ASSERT_TRUE(w.start("月"));
    ASSERT_TRUE(w.waitDone());
    EXPECT_EQ(w.column(0), (Texts{ansi("明月 a"), ansi("月 b"), ansi("月 c")}));
    EXPECT_EQ(w.column(1), (Texts{a->data()->Path(), b->data()->Path(), c->data()->Path()}));
    EXPECT_EQ(w.form.ResultNode(1), b->data());
    EXPECT_EQ(w.form.ResultNode(3), nullptr);

    const QAbstractItemModel *m = w.form.LvSearchResu->model();
    EXPECT_EQ(platform::fromQString(m->headerData(0, Qt::Horizontal).toString()), ansi("搜索结果"));
    EXPECT_EQ(platform::fromQString(m->headerData(1, Qt::Horizontal).toString()), ansi("文件"));
    EXPECT_EQ(w.form.LvSearchResu->columnWidth(0), 150);
    EXPECT_EQ(w.form.LvSearchResu->columnWidth(1), 300);

    // A new search lists its own hits only, and one that finds nothing leaves the list empty.
    w.form.ClearResults();
    ASSERT_TRUE(w.start("清风"));
    ASSERT_TRUE(w.waitDone());
    EXPECT_EQ(w.column(0), Texts{ansi("清风")});
    w.form.ClearResults();
    ASSERT_TRUE(w.start("nowhere"));
    ASSERT_TRUE(w.waitDone());
    EXPECT_EQ(w.form.ResultCount(), 0);
}

// The catalog's encoding reaches the thread: its UTF-8 files match, a CP936 one does not.
TEST(SearchWindow, ContentSearchMatchesFilesInTheCatalogsEncoding) {
    Window w;
    w.item(nullptr, "one", "床前明月光", true);
    w.item(nullptr, "two", "疑是地上霜", true);
    w.item(nullptr, "cp936", "举头望明月");
    w.item(nullptr, "three", "举头望明月", true);
    w.encoding = 2;
    ASSERT_TRUE(w.start("明月", smContents));
    ASSERT_TRUE(w.waitDone());
    EXPECT_EQ(w.column(0), (Texts{"one", "three"}));
}

// Hits arrive many to a turn of the event loop; each turn is one insertion into the list, so
// thousands of hits do not mean thousands of layouts and repaints.
TEST(SearchWindow, ThousandsOfHitsReachTheListInFewInsertions) {
    Window w;
    constexpr int kHits = 6000;
    for (int i = 0; i < kHits; ++i) {
        w.tree.addChild(nullptr, "hit " + std::to_string(i), imgItem, nkItem,
                        "t" + std::to_string(i));
    }
    int insertions = 0;
    QObject::connect(w.form.LvSearchResu->model(), &QAbstractItemModel::rowsInserted,
                     [&] { ++insertions; });
    ASSERT_TRUE(w.start("hit"));
    ASSERT_TRUE(w.waitDone());
    ASSERT_EQ(w.form.ResultCount(), kHits);
    for (int i : {0, 1, 2999, kHits - 1})
        EXPECT_EQ(w.form.ResultNode(i)->Path(), "t" + std::to_string(i));
    EXPECT_LE(insertions, kHits / 20);
}

// The indicator shows only while a search runs; a stop ends the walk after the item being
// tested and keeps what was found.
TEST(SearchWindow, StopButtonKeepsTheHitsAndHidesTheIndicator) {
    Window w;
    for (int i = 0; i < 8; ++i)
        w.item(nullptr, "t" + std::to_string(i));
    EXPECT_TRUE(w.form.Panel1->isHidden());
    w.hold("t3");
    ASSERT_TRUE(w.start("t"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.held.load(); }));
    EXPECT_TRUE(w.form.IsSearching());
    EXPECT_TRUE(w.form.Panel1->isVisible());
    EXPECT_TRUE(w.form.Animate1->Active());
    EXPECT_EQ(platform::fromQString(w.form.Label1->text()), ansi("正在查找......"));
    EXPECT_EQ(platform::fromQString(w.form.Button1->text()), ansi("停止查找"));
    EXPECT_FALSE(w.start("t")) << "one search at a time";

    QTest::mouseClick(w.form.Button1, Qt::LeftButton);
    ASSERT_TRUE(w.waitDone());
    EXPECT_EQ(w.column(0), (Texts{"t0", "t1", "t2", "t3"}));
    EXPECT_TRUE(w.form.Panel1->isHidden());
    EXPECT_FALSE(w.form.Animate1->Active());
}

TEST(SearchWindow, ADoubleClickOnAHitAsksForItWithTheSearchText) {
    Window w;
    w.item(nullptr, "甲 one");
    TocNode *two = w.item(nullptr, "甲 two");
    std::vector<std::pair<FNode *, std::string>> opened;
    w.form.OnOpenHit = [&](TSearchFrm *, FNode *node, const std::string &text, bool) {
        opened.emplace_back(node, text);
    };
    ASSERT_TRUE(w.start("甲"));
    ASSERT_TRUE(w.waitDone());
    ASSERT_EQ(w.form.ResultCount(), 2);
    QWidget *viewport = w.form.LvSearchResu->viewport();

    // Below the last row: no row is hit, even with one selected.
    w.form.LvSearchResu->setCurrentIndex(w.form.LvSearchResu->model()->index(0, 0));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(10, viewport->height() - 3));
    EXPECT_TRUE(opened.empty());

    QTest::mouseClick(viewport, Qt::LeftButton, {}, w.rowCentre(1));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, w.rowCentre(1));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, two->data());
    EXPECT_EQ(opened[0].second, ansi("甲"));
}

// A reload must not free the tree under the thread: the wait ends the search, lists its last
// hits and hides the indicator, and lets no other event in meanwhile.
TEST(SearchWindow, StopAndWaitEndsTheSearchBeforeReturning) {
    Window w;
    for (int i = 0; i < 6; ++i)
        w.item(nullptr, "t" + std::to_string(i));
    w.hold("t2");
    ASSERT_TRUE(w.start("t"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.held.load(); }));

    struct Counter : QObject {
        int events = 0;
        bool event(QEvent *) override { return ++events, true; }
    } other;
    QCoreApplication::postEvent(&other, new QEvent(QEvent::User));
    w.form.StopAndWait();
    EXPECT_FALSE(w.form.IsSearching());
    EXPECT_FALSE(w.form.Thread()->Busy());
    EXPECT_EQ(w.column(0), (Texts{"t0", "t1", "t2"}));
    EXPECT_TRUE(w.form.Panel1->isHidden());
    EXPECT_EQ(other.events, 0) << "only the search's own events ran during the wait";
    QCoreApplication::processEvents();
    EXPECT_EQ(other.events, 1);
    EXPECT_EQ(w.form.ResultCount(), 3) << "nothing of the ended search arrives later";

    w.form.StopAndWait(); // idle: returns at once
    w.form.Thread()->OnItem = nullptr;
    w.form.ClearResults();
    ASSERT_TRUE(w.start("t"));
    ASSERT_TRUE(w.waitDone());
    EXPECT_EQ(w.form.ResultCount(), 6) << "the next search starts afresh";
}

} // namespace

// The context column shows the text as the reading window does, with the hit marked.
TEST(SearchWindowContext, ShowsTheTextWithoutMarkupAndMarksTheHit) {
    struct Row {
        const char *name;
        const char *contents; // UTF-8
        const char *search;
        const char *shown;
        QPoint hit; // start and length in UTF-16 units
    };
    const std::string longName(40, 'a');
    const std::string cutTag = "<LINK FILE=\"" + longName + ".txt\">目标</LINK>";
    const Row rows[] = {
        {"tags are left out, their contents kept",
         "<LINK FILE=\"ng/02-rare.txt\">缺字与缺字库</LINK>，看", "缺字", "缺字与缺字库，看",
         QPoint(0, 2)},
        {"a tag cut by the left edge is dropped", cutTag.c_str(), "目标", "目标", QPoint(0, 2)},
        {"a reference shows as its character", "有[U+20000]字", "字", "有\xF0\xA0\x80\x80字",
         QPoint(3, 1)},
        {"a reference cut by the right edge is dropped",
         "目一二三四五六七八九十一二三四[U+20000]", "目", "目一二三四五六七八九十一二三四",
         QPoint(0, 1)},
    };
    for (const Row &r : rows) {
        Window w;
        TocNode *root = w.folder(nullptr, "root");
        w.item(root, "t", r.contents);
        ASSERT_TRUE(w.start(r.search, smContents)) << r.name;
        ASSERT_TRUE(w.waitDone()) << r.name;
        const QAbstractItemModel *m = w.form.LvSearchResu->model();
        ASSERT_EQ(m->rowCount(), 1) << r.name;
        const QModelIndex context = m->index(0, 2);
        EXPECT_EQ(context.data().toString().toStdString(), r.shown) << r.name;
        EXPECT_EQ(context.data(HitRole).toPoint(), r.hit) << r.name;
    }
}

// The count of hits shows while a search runs and stays after it; a search within a folder
// lists only the items below it.
TEST(SearchWindowCount, CountsTheHitsAndKeepsToTheFolderGiven) {
    Window w;
    TocNode *root = w.folder(nullptr, "root");
    TocNode *one = w.folder(root, "one");
    TocNode *two = w.folder(root, "two");
    w.item(one, "月 a");
    w.item(one, "月 b");
    w.item(two, "月 c");
    struct Row {
        const char *name;
        const TocNode *within;
        Texts hits;
        const char *count;
    };
    const Row rows[] = {
        {"the whole tree", nullptr, {ansi("月 a"), ansi("月 b"), ansi("月 c")}, "3 篇"},
        {"one folder", one, {ansi("月 a"), ansi("月 b")}, "2 篇"},
        {"the other folder", two, {ansi("月 c")}, "1 篇"},
    };
    for (const Row &r : rows) {
        w.form.ClearResults();
        FSearchJob job;
        job.SearchText = ansi("月");
        job.Tree = &w.tree;
        job.Within = r.within;
        ASSERT_TRUE(w.form.StartSearch(job)) << r.name;
        ASSERT_TRUE(w.waitDone()) << r.name;
        EXPECT_EQ(w.column(0), r.hits) << r.name;
        EXPECT_EQ(w.form.LbCount->text().toStdString(), r.count) << r.name;
        EXPECT_TRUE(w.form.LbCount->isVisible()) << r.name;
    }
}

// The index bar's label keeps the width of its text in either wording, floating at the window's
// own size and docked in a side panel narrower than the bar's widths together (there the layout
// cut the widest of them first, the label); the progress bar gives way and takes what is left.
TEST(SearchWindowIndexBar, TheLabelKeepsItsTextsWidthAndTheBarTakesTheRest) {
    QWidget main;
    auto *fill = new QVBoxLayout(&main);
    fill->setContentsMargins(0, 0, 0, 0);
    auto *site = new TDockSite(new QWidget, &main);
    fill->addWidget(site);
    main.setGeometry(100, 100, 800, 600);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    auto *form = new TSearchFrm(&main);
    form->show();
    for (const bool docked : {false, true}) {
        if (docked) {
            ASSERT_TRUE(form->ManualDock(site->LeftDockPanel));
        }
        for (const bool rebuild : {false, true}) {
            SCOPED_TRACE(std::string(docked ? "docked" : "floating") +
                         (rebuild ? ", rebuilding" : ", building"));
            form->IndexBuildStarted(rebuild);
            form->ShowIndexProgress(3, 1000);
            const QLabel *label = form->LbIndex;
            const QWidget *bar = form->PbIndex, *stop = form->BtnStopIndex,
                          *panel = form->PanelIndex;
            ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }));
            // The layouts settle on their posted requests.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const int textWidth = QFontMetrics(label->font()).horizontalAdvance(label->text());
            std::ostringstream where;
            where << "panel " << panel->width() << ": label " << label->x() << "+" << label->width()
                  << ", bar " << bar->x() << "+" << bar->width() << ", stop " << stop->x() << "+"
                  << stop->width() << "; text " << textWidth;
            EXPECT_GE(label->width(), textWidth) << where.str();
            EXPECT_GT(bar->x(), label->geometry().right()) << where.str();
            EXPECT_GT(bar->width(), 0) << where.str();
            EXPECT_GT(stop->x(), bar->geometry().right()) << where.str();
            // The row's right margin is 2 pixels.
            EXPECT_EQ(stop->geometry().right(), panel->width() - 3) << where.str();
        }
        form->IndexBuildEnded();
    }
}

// A content search's context column fills the list to its right edge, however the window is
// resized; the title and file columns keep their widths and stay the user's to resize. A title
// search afterwards has its two columns as before, the file column not stretched.
TEST(SearchWindowContext, TheContextColumnFillsTheListAndFollowsItsWidth) {
    Window w;
    w.item(nullptr, "t", "床前明月光");
    ASSERT_TRUE(w.start("明月", smContents));
    ASSERT_TRUE(w.waitDone());
    QTreeView *list = w.form.LvSearchResu;
    QHeaderView *header = list->header();
    auto contextReachesTheRightEdge = [&] {
        return header->count() == 3 &&
               header->sectionViewportPosition(2) + header->sectionSize(2) ==
                   list->viewport()->width();
    };
    for (const int width : {1280, 1600, 900}) {
        SCOPED_TRACE(width);
        w.form.resize(width, 300);
        ASSERT_TRUE(QTest::qWaitFor(contextReachesTheRightEdge))
            << header->sectionViewportPosition(2) << " + " << header->sectionSize(2) << " vs "
            << list->viewport()->width();
        EXPECT_EQ(list->columnWidth(0), 150);
        EXPECT_EQ(list->columnWidth(1), 300);
    }
    // Too narrow for its 360 pixels the context column keeps them, and the list scrolls.
    w.form.resize(600, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->horizontalScrollBar()->maximum() > 0; }));
    EXPECT_EQ(list->columnWidth(2), 360);
    w.form.resize(1280, 300);
    ASSERT_TRUE(QTest::qWaitFor(contextReachesTheRightEdge));

    // The user drags the edge between the title and the file column 50 pixels right.
    QWidget *handles = header->viewport();
    const int y = header->height() / 2;
    QTest::mousePress(handles, Qt::LeftButton, {}, QPoint(149, y));
    QTest::mouseMove(handles, QPoint(175, y));
    QTest::mouseMove(handles, QPoint(199, y));
    QTest::mouseRelease(handles, Qt::LeftButton, {}, QPoint(199, y));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->columnWidth(0) == 200; }))
        << list->columnWidth(0);
    EXPECT_EQ(list->columnWidth(1), 300);
    EXPECT_TRUE(contextReachesTheRightEdge());

    w.form.ClearResults();
    ASSERT_TRUE(w.start("t"));
    ASSERT_TRUE(w.waitDone());
    ASSERT_EQ(header->count(), 2);
    EXPECT_EQ(list->columnWidth(0), 200);
    EXPECT_EQ(list->columnWidth(1), 300);
}
