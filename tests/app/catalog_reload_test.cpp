// A catalog loaded anew under a running search or after its toc.xml changed: the search thread
// walks the tree a reload frees, and the results window lists hits that point into it.
#include "app/main.h"

#include "catalog/cataunt.h"
#include "reader/frmrvunt.h"
#include "search/searchunt.h"
#include "support/appmachine.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <atomic>
#include <sstream>
#include <thread>

using testsupport::ansi;
using testsupport::TempDir;
using testsupport::TempHome;

namespace {

using Texts = std::vector<std::string>;

const char *const kCatalog = R"(<?xml version="1.0" encoding="UTF-8"?>
<TOC NAME="诗">
<ITEM FILE="a.txt">静夜思</ITEM>
<ITEM FILE="b.txt">春晓</ITEM>
<ITEM FILE="c.txt">月下独酌</ITEM>
</TOC>)";

struct Machine : testsupport::AppMachine {
    Machine() {
        coll.write("toc.xml", kCatalog);
        coll.write("a.txt", ansi("床前明月光，疑是地上霜。"));
        coll.write("b.txt", ansi("春眠不觉晓，处处闻啼鸟。"));
        coll.write("c.txt", ansi("举杯邀明月，对影成三人。"));
    }
};

struct Started {
    TMainForm form;
    FTocTree &toc;
    TSearchFrm &search;
    // What the open-catalog dialog answers; empty: it is cancelled.
    std::string chosen;
    int dialogs = 0;

    explicit Started(TMainFormOptions o)
        : form(std::move(o)), toc(*form.TocWindow()), search(*form.SearchWindow()) {
        form.show();
        QCoreApplication::sendPostedEvents(&form);
        QApplication::setActiveWindow(&form);
        form.RunOpenTocDialog = [this](const std::string &) {
            ++dialogs;
            // A dialog's own loop runs while it is open: the search goes on meanwhile.
            QCoreApplication::processEvents();
            return chosen;
        };
    }
    // Ctrl+O, as typed into the search box that has the focus.
    void openCatalog(const std::string &tocFile) {
        chosen = tocFile;
        form.EdSearch->setFocus();
        QTest::keyClick(form.EdSearch, Qt::Key_O, Qt::ControlModifier);
    }
    void type(const char *text) {
        form.EdSearch->lineEdit()->clear();
        for (const QChar c : QString::fromUtf8(text)) {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QCoreApplication::sendEvent(form.EdSearch, &commit);
        }
    }
    void startFullTextSearch(const char *text) {
        if (!form.SbFullText->isChecked()) QTest::mouseClick(form.SbFullText, Qt::LeftButton);
        type(text);
        QTest::keyClick(form.EdSearch, Qt::Key_Return);
    }
    void runFullTextSearch(const char *text) {
        startFullTextSearch(text);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !search.IsSearching(); }, 20000));
    }
    Texts hits() const {
        Texts out;
        for (int i = 0; i < search.ResultCount(); ++i)
            out.push_back(search.ResultNode(i)->TreeNode->text());
        return out;
    }
    Texts tree() const {
        Texts out;
        for (const TocNode *n = toc.tree().first(); n; n = toc.tree().next(n))
            out.push_back(n->text());
        return out;
    }
    // Double-clicks row (or, past the rows, the list's empty part).
    void doubleClickRow(int row) {
        QTreeView *list = search.LvSearchResu;
        const QModelIndex index = list->model()->index(row, 0);
        const QPoint at = index.isValid() ? list->visualRect(index).center()
                                          : QPoint(10, list->viewport()->height() - 3);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    int tabs() const { return form.PageControl()->count(); }
};

// Ctrl+O while the thread is held at an item: cancelled, the search goes on untouched; with a
// catalog chosen, the search ends before the tree goes, and no row keeps a node of it.
TEST(CatalogReload, OpeningACatalogWhileASearchRunsEndsItAndDropsItsHits) {
    Machine m;
    TempDir other;
    other.write("toc.xml", R"(<TOC NAME="other"><ITEM FILE="x.txt">x</ITEM></TOC>)");
    other.write("x.txt", ansi("明月几时有"));
    Started s(m.options());
    std::atomic<bool> held{false}, left{false};
    FSearchThd *thread = s.search.Thread();
    thread->OnItem = [&](const TocNode *n) {
        if (n->text() != ansi("春晓")) return;
        held = true;
        while (!thread->StopRequest())
            std::this_thread::yield();
        left = true;
    };
    s.startFullTextSearch("明月");
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load() && s.search.ResultCount() == 1; }));

    s.openCatalog("");
    ASSERT_EQ(s.dialogs, 1) << "Ctrl+O asked for a catalog";
    EXPECT_TRUE(s.search.IsSearching()) << "cancelled: the search goes on";
    EXPECT_FALSE(left.load());
    EXPECT_EQ(s.hits(), Texts{ansi("静夜思")});

    s.openCatalog(other.file("toc.xml"));
    ASSERT_EQ(s.dialogs, 2);
    EXPECT_TRUE(left.load()) << "the thread let go of the tree before it was freed";
    EXPECT_FALSE(s.search.IsSearching());
    EXPECT_EQ(s.search.ResultCount(), 0) << "no row points into the freed tree";
    EXPECT_EQ(s.tree(), (Texts{"other", "x"}));
    // Nothing of the old search arrives late.
    QCoreApplication::processEvents();
    EXPECT_EQ(s.search.ResultCount(), 0);
    s.doubleClickRow(0);
    EXPECT_EQ(s.tabs(), 0) << "an empty list opens nothing";

    thread->OnItem = nullptr;
    s.runFullTextSearch("明月");
    EXPECT_EQ(s.hits(), Texts{"x"}) << "the new tree is searched";
    s.doubleClickRow(0);
    EXPECT_EQ(s.tabs(), 1);
}

// The toc.xml changes under the reader: the loaded tree and its hits stand until the catalog is
// opened again, which lists the new catalog; a toc.xml gone by then leaves an empty tree, quietly.
TEST(CatalogReload, ACatalogReplacedOrRemovedUnderTheReaderIsLoadedAnewCleanly) {
    Machine m;
    Started s(m.options());
    s.runFullTextSearch("明月");
    ASSERT_EQ(s.hits(), (Texts{ansi("静夜思"), ansi("月下独酌")}));
    s.doubleClickRow(1);
    ASSERT_EQ(s.tabs(), 1);

    m.coll.write("toc.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<TOC NAME="新"><ITEM FILE="c.txt">对影</ITEM><ITEM FILE="d.txt">明月</ITEM></TOC>)");
    m.coll.write("d.txt", ansi("海上生明月"));
    EXPECT_EQ(s.hits(), (Texts{ansi("静夜思"), ansi("月下独酌")})) << "the loaded tree stands";
    s.doubleClickRow(0);
    EXPECT_EQ(s.tabs(), 2) << "and its hits still open";

    s.openCatalog(m.coll.file("toc.xml"));
    EXPECT_EQ(s.tree(), (Texts{ansi("新"), ansi("对影"), ansi("明月")}));
    EXPECT_EQ(s.search.ResultCount(), 0);
    EXPECT_EQ(s.tabs(), 0) << "the windows of the old nodes are closed";
    s.runFullTextSearch("明月");
    EXPECT_EQ(s.hits(), (Texts{ansi("对影"), ansi("明月")}));

    // Gone between the dialog and the load.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(m.coll.file("toc.xml"))));
    s.openCatalog(m.coll.file("toc.xml"));
    EXPECT_TRUE(s.toc.tree().isEmpty());
    EXPECT_EQ(s.search.ResultCount(), 0);
    EXPECT_TRUE(s.form.findChildren<QMessageBox *>().isEmpty()) << "no catalog is no error";
    s.runFullTextSearch("明月");
    EXPECT_EQ(s.search.ResultCount(), 0);
    s.doubleClickRow(0);
    EXPECT_EQ(s.tabs(), 0);
}

} // namespace
