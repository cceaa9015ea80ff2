// The search bar of the main window with its search window: title and full-text searches typed
// into the box, the history from one start to the next, a hit opened highlighted, a window that
// stays usable while a large search runs, and a catalog reload that waits for the search.
#include "app/main.h"

#include "catalog/cataunt.h"
#include "docking/dockpanels.h"
#include "platform/codepage.h"
#include "reader/frmrvunt.h"
#include "reader/readingbuild.h"
#include "index/ftservice.h"
#include "search/searchunt.h"
#include "support/appmachine.h"
#include "support/testsupport.h"
#include "textview/docview.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include <QCheckBox>
#include <QAction>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <atomic>
#include <sstream>
#include <thread>

using testsupport::ansi;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::TempHome;

namespace {

const char *const kCatalog = R"(<?xml version="1.0" encoding="UTF-8"?>
<TOC NAME="诗">
<DIR NAME="卷一" DIRNAME="vol1">
  <ITEM FILE="a.txt">静夜思</ITEM>
  <ITEM FILE="b.txt">明月篇</ITEM>
</DIR>
<ITEM FILE="c.txt">春晓</ITEM>
<DIR NAME="卷二" DIRNAME="vol2"><ITEM FILE="d.txt">月下独酌</ITEM></DIR>
<ITEM FILE="e.txt">明月何皎皎</ITEM>
</TOC>)";

struct Machine : testsupport::AppMachine {
    explicit Machine(const std::string &catalog = kCatalog) {
        coll.write("toc.xml", catalog);
        coll.write("vol1/a.txt", ansi("床前明月光，\r\n疑是地上霜。\r\n"));
        coll.write("vol1/b.txt", ansi("清风"));
        coll.write("c.txt", ansi("春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。"));
        coll.write("vol2/d.txt", ansi("花间一壶酒，独酌无相亲。举杯邀明月，对影成三人。"));
        coll.write("e.txt", ansi("忧愁不能寐"));
    }
};

struct Started {
    TMainForm form;
    FTocTree &toc;
    TSearchFrm &search;
    explicit Started(TMainFormOptions o)
        : form(std::move(o)), toc(*form.TocWindow()), search(*form.SearchWindow()) {
        form.show();
        QCoreApplication::sendPostedEvents(&form);
    }
    QLineEdit *edit() const { return form.EdSearch->lineEdit(); }
    // Types text (UTF-8) into an emptied search box: ASCII as key presses, other characters as
    // an input method commits them. They go to the box, which has the focus, as on a display.
    void type(const char *text) {
        edit()->clear();
        for (const QChar c : QString::fromUtf8(text)) {
            if (c.unicode() < 0x80) {
                QTest::keyClicks(form.EdSearch, QString(c));
                continue;
            }
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QCoreApplication::sendEvent(form.EdSearch, &commit);
        }
    }
    // Types, clicks the search button and waits for the search to end.
    void runSearch(const char *text, bool fullText) {
        if (form.SbFullText->isChecked() != fullText)
            QTest::mouseClick(form.SbFullText, Qt::LeftButton);
        type(text);
        QTest::mouseClick(form.SbSearch, Qt::LeftButton);
        waitDone();
    }
    void waitDone() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !search.IsSearching(); }, 20000));
    }
    std::vector<std::string> hits() const {
        std::vector<std::string> out;
        for (int i = 0; i < search.ResultCount(); ++i)
            out.push_back(search.ResultNode(i)->TreeNode->text());
        return out;
    }
    std::vector<std::string> boxItems() const {
        std::vector<std::string> out;
        for (int i = 0; i < form.EdSearch->count(); ++i)
            out.push_back(platform::fromQString(form.EdSearch->itemText(i)));
        return out;
    }
    // The thread waits at the item of this title until the search is stopped.
    std::atomic<bool> held{false};
    std::atomic<bool> left{false};
    void holdAt(const char *title) {
        FSearchThd *thread = search.Thread();
        thread->OnItem = [this, thread, at = ansi(title)](const TocNode *n) {
            if (n->text() != at) return;
            held = true;
            while (!thread->StopRequest())
                std::this_thread::yield();
            left = true;
        };
    }
};

using Texts = std::vector<std::string>;

TEST(SearchBar, TitleAndFullTextSearchListTheirHitsInTreeOrder) {
    Machine m;
    Started s(m.options());
    TDockPanel *bottom = s.form.DockSite()->BottomDockPanel;
    EXPECT_FALSE(s.search.Visible()) << "hidden at start";
    EXPECT_TRUE(bottom->Collapsed());
    EXPECT_EQ(s.search.HostDockSite(), bottom);

    s.runSearch("明月", false);
    EXPECT_EQ(s.hits(), (Texts{ansi("明月篇"), ansi("明月何皎皎")}));
    EXPECT_TRUE(s.search.Visible()) << "a search shows the window";
    EXPECT_FALSE(bottom->Collapsed());
    EXPECT_TRUE(s.form.Action_ShowSearchFrm->isChecked());
    EXPECT_EQ(s.form.LastSearchText(), ansi("明月"));

    // Full text, started by Enter: the text only in titles is not a hit there.
    QTest::mouseClick(s.form.SbFullText, Qt::LeftButton);
    ASSERT_TRUE(s.form.SbFullText->isChecked());
    s.type("明月");
    QTest::keyClick(s.form.EdSearch, Qt::Key_Return);
    EXPECT_TRUE(s.search.IsSearching() || s.search.ResultCount() > 0) << "Enter started it";
    s.waitDone();
    EXPECT_EQ(s.hits(), (Texts{ansi("静夜思"), ansi("月下独酌")}));
    EXPECT_EQ(s.form.EdSearch->count(), 1) << "Enter adds nothing beyond the history";

    // Leading blanks are not searched for.
    s.runSearch("  不知", true);
    EXPECT_EQ(s.hits(), Texts{});
    s.runSearch("　不觉", true);
    EXPECT_EQ(s.hits(), Texts{ansi("春晓")});
    EXPECT_EQ(s.form.LastSearchText(), ansi("不觉"));
}

// The show command closes and reopens the window; a blank box and a search asked for while one
// runs change neither the hits nor the history.
TEST(SearchBar, BlankAndOverlappingSearchesChangeNothing) {
    Machine m;
    Started s(m.options());
    s.runSearch("明月", false);
    ASSERT_EQ(s.search.ResultCount(), 2);
    s.form.Action_ShowSearchFrm->trigger();
    EXPECT_FALSE(s.search.Visible());
    EXPECT_FALSE(s.form.Action_ShowSearchFrm->isChecked());

    s.runSearch(" \t", false);
    EXPECT_TRUE(s.search.Visible()) << "a blank search still shows the window";
    EXPECT_TRUE(s.form.Action_ShowSearchFrm->isChecked());
    EXPECT_EQ(s.search.ResultCount(), 2);
    EXPECT_EQ(s.boxItems(), Texts{ansi("明月")});

    s.holdAt("明月篇");
    s.type("春");
    QTest::keyClick(s.form.EdSearch, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.held.load(); }));
    s.type("月");
    QTest::keyClick(s.form.EdSearch, Qt::Key_Return);
    EXPECT_EQ(s.boxItems(), (Texts{ansi("春"), ansi("明月")})) << "the second search was dropped";
    QTest::mouseClick(s.search.Button1, Qt::LeftButton);
    s.waitDone();
    EXPECT_EQ(s.hits(), Texts{}) << "the held search stopped at 明月篇, before 春晓";
    EXPECT_EQ(s.form.LastSearchText(), ansi("春"));
}

// The history is newest first without duplicates, bounded by HistroyNum, written as CR LF lines
// and read back by the next start.
TEST(SearchBar, TheHistorySurvivesARestart) {
    Machine m;
    m.program.write("lumvex.ini", "[SETUP]\nHistroyNum=3\n");
    {
        Started s(m.options());
        EXPECT_EQ(readFile(m.historyFile()), "") << "made empty at the first start";
        for (const char *text : {"abc", "abc", "xyz", "abc", "明月"})
            s.runSearch(text, false);
        EXPECT_EQ(s.boxItems(), (Texts{ansi("明月"), "abc"}))
            << "reaching HistroyNum drops the entry at that place";
        s.runSearch("  abc", false);
        EXPECT_EQ(s.boxItems(), (Texts{"  abc", ansi("明月")})) << "kept as typed";
        EXPECT_EQ(s.edit()->text(), QStringLiteral("  abc"));
        EXPECT_EQ(readFile(m.historyFile()), "  abc\r\n" + ansi("明月") + "\r\n");
    }
    {
        Started s(m.options());
        EXPECT_EQ(s.boxItems(), (Texts{"  abc", ansi("明月")}));
        EXPECT_EQ(s.edit()->text(), QString()) << "the box starts empty";
    }
    testsupport::writeFile(m.historyFile(), "one\r\ntwo\nthree\rfour\r\n");
    Started s(m.options());
    EXPECT_EQ(s.boxItems(), (Texts{"one", "two", "three"})) << "only the first HistroyNum lines";
}

TEST(SearchBar, ADoubleClickOpensTheHitWithTheTextHighlighted) {
    Machine m;
    Started s(m.options());
    s.runSearch("明月", true);
    ASSERT_EQ(s.search.ResultCount(), 2);
    QTreeView *list = s.search.LvSearchResu;
    const QPoint at = list->visualRect(list->model()->index(1, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);

    TocNode *d = s.toc.FindNodeByPath(m.coll.file("vol2/d.txt"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(s.toc.TreeView->Selected(), d) << "the hit is selected in the catalog";
    auto *w = dynamic_cast<TFrmRv *>(s.toc.Window(d->data()));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->FFindText, ansi("明月"));
    bool highlighted = false;
    for (int i = 0; i < w->DocView1->Document().Count(); ++i)
        highlighted = highlighted || (w->DocView1->Items()[i].StyleNumber == kFindStyle &&
                                      w->DocView1->ItemText(i) == ansi("明月"));
    EXPECT_TRUE(highlighted) << "an item in the find style holds the text";
}

// An opened hit is a step Back undoes, as a followed link is: the text read before comes back.
TEST(SearchBar, BackFromAnOpenedHitReturnsToTheTextReadBefore) {
    Machine m;
    Started s(m.options());
    TFrmRv *before = s.form.OpenFile(m.coll.file("c.txt"));
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(s.form.ActiveReadingWindow(), before);
    s.runSearch("明月", true);
    ASSERT_EQ(s.search.ResultCount(), 2);
    QTreeView *list = s.search.LvSearchResu;
    const QPoint at = list->visualRect(list->model()->index(1, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    TocNode *d = s.toc.FindNodeByPath(m.coll.file("vol2/d.txt"));
    ASSERT_NE(d, nullptr);
    auto *hit = dynamic_cast<TFrmRv *>(s.toc.Window(d->data()));
    ASSERT_NE(hit, nullptr);
    ASSERT_NE(hit, before);
    ASSERT_TRUE(hit->GoBack()) << "the hit's window knows where the reader came from";
    EXPECT_EQ(s.form.ActiveReadingWindow(), before);
    EXPECT_TRUE(before->GoForward());
    EXPECT_EQ(s.form.ActiveReadingWindow(), hit);
}

// The thread is held in mid-walk until timer ticks and the first rows have reached the list:
// were the search done on the user-interface thread, neither could happen.
TEST(SearchBar, TheWindowStaysUsableWhileALargeSearchRuns) {
    std::string catalog = "<TOC NAME=\"big\">";
    Machine m("");
    for (int i = 0; i < 2000; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        catalog += "<ITEM FILE=\"" + name + "\">t" + std::to_string(i) + "</ITEM>";
        m.coll.write(name, ansi(i % 2 ? "月光" : "清风"));
    }
    m.coll.write("toc.xml", catalog + "</TOC>");
    Started s(m.options());
    std::atomic<int> ticks{0};
    std::atomic<int> rows{0};
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        rows = s.search.ResultCount();
    });
    timer.start(1);
    FSearchThd *thread = s.search.Thread();
    std::atomic<bool> waited{false};
    thread->OnItem = [&](const TocNode *n) {
        if (n->text() != "t1000") return;
        while ((ticks < 3 || rows < 1) && !thread->StopRequest())
            std::this_thread::yield();
        waited = !thread->StopRequest();
    };
    s.runSearch("月光", true);
    EXPECT_TRUE(waited.load());
    EXPECT_EQ(s.search.ResultCount(), 1000);
    EXPECT_FALSE(thread->LastStats().stopped);
}

// A reload frees the tree the thread walks: it stops the search and waits for it to end first,
// and the hits into the old tree go with it.
TEST(SearchBar, AReloadWaitsForTheSearch) {
    Machine m;
    Started s(m.options());
    s.holdAt("春晓");
    QTest::mouseClick(s.form.SbFullText, Qt::LeftButton);
    s.type("明月");
    QTest::keyClick(s.form.EdSearch, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.held.load() && s.search.ResultCount() == 1; }));

    s.form.LoadCatalogAndCaption();
    EXPECT_TRUE(s.left.load()) << "the thread had let go of the tree";
    EXPECT_FALSE(s.search.IsSearching());
    EXPECT_EQ(s.search.ResultCount(), 0);
    ASSERT_NE(s.toc.FindNodeByPath(m.coll.file("vol2/d.txt")), nullptr) << "reloaded";

    s.search.Thread()->OnItem = nullptr;
    s.runSearch("明月", true);
    EXPECT_EQ(s.hits(), (Texts{ansi("静夜思"), ansi("月下独酌")})) << "the new tree is searched";
}

} // namespace

// A simplified needle in a traditional text: with the fold box on, the hit is listed with the
// text around it and opens with the traditional form highlighted; with it off there is none.
TEST(SearchBar, TheFoldBoxFindsTraditionalFormsWithTheirContext) {
    Machine m;
    m.coll.write("c.txt", ansi("春眠不覺曉，處處聞啼鳥。"));
    Started s(m.options());
    ASSERT_TRUE(s.form.SbFold->isChecked()) << "folding is on by default";
    s.runSearch("觉", true);
    ASSERT_EQ(s.hits(), Texts{ansi("春晓")});
    QAbstractItemModel *model = s.search.LvSearchResu->model();
    ASSERT_EQ(model->columnCount(), 3) << "a content search shows the context";
    EXPECT_TRUE(model->index(0, 2).data().toString().contains(QStringLiteral("春眠不覺曉")));

    QTreeView *list = s.search.LvSearchResu;
    const QPoint at = list->visualRect(model->index(0, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    TocNode *c = s.toc.FindNodeByPath(m.coll.file("c.txt"));
    ASSERT_NE(c, nullptr);
    auto *w = dynamic_cast<TFrmRv *>(s.toc.Window(c->data()));
    ASSERT_NE(w, nullptr);
    bool highlighted = false;
    for (int i = 0; i < w->DocView1->Document().Count(); ++i)
        highlighted = highlighted || (w->DocView1->Items()[i].StyleNumber == kFindStyle &&
                                      w->DocView1->ItemText(i) == ansi("覺"));
    EXPECT_TRUE(highlighted) << "the folded occurrence is highlighted";

    QTest::mouseClick(s.form.SbFold, Qt::LeftButton);
    EXPECT_EQ(s.form.Config().SearchFold, 0) << "the box's choice goes into the settings";
    s.runSearch("觉", true);
    EXPECT_TRUE(s.hits().empty()) << "unfolded, a simplified needle misses traditional text";
}

// Files just written are too new for the index to hold; dated back, they are held.
static void backdate(const std::string &path) {
    struct timespec old[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), old, 0);
}

TEST(SearchIndex, TheFirstContentSearchBuildsItAndLaterOnesAnswerFromItAsTheThreadDid) {
    Machine m;
    for (const char *f : {"vol1/a.txt", "vol1/b.txt", "c.txt", "vol2/d.txt", "e.txt", "toc.xml"})
        backdate(m.coll.file(f));
    Started s(m.options());
    s.runSearch("明月", true);
    const Texts walked = s.hits();
    EXPECT_GT(s.search.Thread()->LastStats().files, 0u) << "no index yet: the walk";
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.form.IndexService()->Ready(); }, 20000));

    s.runSearch("明月", true);
    EXPECT_EQ(s.hits(), walked);
    EXPECT_EQ(s.search.Thread()->LastStats().files, 0u) << "answered by the index";

    // A text changed on disk is found by its new words at the next search.
    m.coll.write("c.txt", ansi("春眠不觉晓，新的句子在此。"));
    s.runSearch("新的句子", true);
    EXPECT_EQ(s.hits(), Texts{ansi("春晓")});
    s.runSearch("明月", true);
    EXPECT_EQ(s.hits(), walked);

    // Switched off, the thread walks the files again.
    s.form.Config().SearchIndex = 0;
    s.runSearch("明月", true);
    EXPECT_EQ(s.hits(), walked);
    EXPECT_GT(s.search.Thread()->LastStats().files, 0u);
}

TEST(SearchIndex, AChangedTextIsRebuiltIntoTheIndexWithTheBarShowingTheUpdate) {
    Machine m;
    for (const char *f : {"vol1/a.txt", "vol1/b.txt", "c.txt", "vol2/d.txt", "e.txt", "toc.xml"})
        backdate(m.coll.file(f));
    Started s(m.options());
    FIndexService &index = *s.form.IndexService();
    index.QuietMs = 300;
    s.runSearch("明月", true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return index.Ready() && !index.Building(); }, 20000));
    const Texts walked = s.hits();

    m.coll.write("c.txt", ansi("春眠不觉晓，新的句子在此。"));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return s.search.LbIndex->text() == QStringLiteral("正在更新全文索引") && !index.Building() &&
               index.ChangedFiles() == 0;
    }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.search.PanelIndex->isVisible(); }, 20000));
    s.runSearch("新的句子", true);
    EXPECT_EQ(s.hits(), Texts{ansi("春晓")});
    EXPECT_EQ(s.search.Thread()->LastStats().files, 0u) << "answered by the new index alone";
    s.runSearch("明月", true);
    EXPECT_EQ(s.hits(), walked);
}
