// The catalog window with real reading windows, as the main window wires it: opening nodes,
// their images and windows, links, the open-window limit, reloads, the reading background and
// the start with the bundled sample collection.
#include "app/main.h"

#include "catalog/cataunt.h"
#include "docking/dockpanels.h"
#include "platform/codepage.h"
#include "reader/frmrvunt.h"
#include "support/appmachine.h"
#include "support/testsupport.h"
#include "textview/docview.h"
#include "uitext/uistrings.h"
#include "uitext/versiontext.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTabBar>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

using testsupport::TempDir;
using testsupport::TempHome;

namespace {

// A root with a home page, three items and a folder with one more. The folder's DIRNAME becomes
// part of the path, so T2 is found as vol1/t002.txt. extra.txt has no entry here, which makes it
// the loose file of the link and reload tests.
const char *const kCatalog = R"(<TOC NAME="Coll" HOME="home.txt">
<ITEM FILE="a.txt">A</ITEM>
<ITEM FILE="b.txt">B</ITEM>
<ITEM FILE="c.txt">C</ITEM>
<DIR NAME="Vol" DIRNAME="vol1"><ITEM FILE="t002.txt">T2</ITEM></DIR>
</TOC>)";

// A collection named on the command line, and a home and program folder of the test's own.
struct Machine : testsupport::AppMachine {
    // An empty string writes no toc.xml, so a test can put a catalog of its own in place, such as
    // a toc.ini. The text files are written either way.
    explicit Machine(const std::string &catalog = kCatalog) {
        if (!catalog.empty()) coll.write("toc.xml", catalog);
        coll.write("home.txt", "home");
        // The order of the two links matters: the link test takes jump 0 for the file with a node
        // and jump 1 for the one without.
        coll.write("a.txt", "see <LINK file=vol1/t002.txt>two</LINK> and "
                            "<LINK file=extra.txt>extra</LINK>\r\nfind me\r\n");
        coll.write("b.txt", "bee, find me");
        coll.write("c.txt", "cee");
        coll.write("vol1/t002.txt", "second");
        coll.write("extra.txt", "not in the catalog");
    }
};

// A started main window: the deferred steps have run.
struct Started {
    // Declared before toc, and so constructed before it: the reference is taken from the finished
    // form.
    TMainForm form;
    FTocTree &toc;
    explicit Started(TMainFormOptions o) : form(std::move(o)), toc(*form.TocWindow()) {
        form.show();
        // Delivers what the form has posted to itself without running an event loop, so the tests
        // can check the tree and the home page as soon as the constructor returns.
        QCoreApplication::sendPostedEvents(&form);
    }
    // Takes the full path; a folder's path ends in a slash, as in vol1/.
    TocNode *node(const std::string &path) const { return toc.FindNodeByPath(path); }
    // Gives null for a null node, for a node without a window and for a window that is no TFrmRv,
    // so one null check covers all three.
    TFrmRv *windowOf(const TocNode *n) const {
        return n ? dynamic_cast<TFrmRv *>(toc.Window(n->data())) : nullptr;
    }
    // Counts every open reading window, those without a node included. With kCatalog the home page
    // already makes it 1.
    int tabs() const { return form.PageControl()->count(); }
};

// Goes through the mouse handling of the tree, unlike a direct OpenNode. The node must be made
// visible first, since the click is aimed at the centre of its row.
void doubleClick(TxTreeView &tree, TocNode *node) {
    tree.MakeVisible(node);
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, tree.RowRect(node).center());
}

TEST(CatalogWindow, ADoubleClickOpensAnItemItsImageShowsTheWindowAndTheWindowIsReused) {
    Machine m;
    Started s(m.options());
    TocNode *a = s.node(m.coll.file("a.txt"));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(s.tabs(), 1) << "the home page opens with the catalog";
    EXPECT_EQ(a->imageIndex(), imgItem);

    doubleClick(*s.toc.TreeView, a);
    TFrmRv *w = s.windowOf(a);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(a->imageIndex(), imgOpenItem);
    EXPECT_EQ(w->FTocNode, a->data());
    EXPECT_EQ(w->FFileName, m.coll.file("a.txt"));
    EXPECT_EQ(w->Caption(), "A");
    EXPECT_EQ(w->FImageDir, m.coll.path() + "images/");
    EXPECT_EQ(s.tabs(), 2);

    // Puts another window in front; otherwise the check of the current tab below would hold even
    // if the second double click did nothing.
    s.toc.OpenNode(s.node(m.coll.file("b.txt")), {});
    doubleClick(*s.toc.TreeView, a);
    EXPECT_EQ(s.windowOf(a), w) << "one window per node";
    // Home page, A and B: the second double click on A added no tab.
    EXPECT_EQ(s.tabs(), 3);
    EXPECT_EQ(s.form.PageControl()->currentIndex(), w->TabIndex()) << "brought forward";

    // The window may be destroyed some time after close() returns. The QPointer turns null at that
    // moment, so the wait ends when the object is really gone, and w must not be used from here
    // on.
    QPointer<TFrmRv> gone = w;
    w->Frame()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }));
    EXPECT_EQ(a->imageIndex(), imgItem);
    EXPECT_EQ(s.toc.Window(a->data()), nullptr);
    EXPECT_EQ(s.tabs(), 2);
}

TEST(CatalogWindow, FoldersOpenOnlyTheHomePageFromTheRoot) {
    Machine m;
    Started s(m.options());
    TocNode *root = s.toc.tree().first();
    TocNode *vol = s.node(m.coll.file("vol1/"));
    ASSERT_TRUE(root && vol);
    TFrmRv *home = s.windowOf(root);
    ASSERT_NE(home, nullptr) << "the load opened the home page";
    EXPECT_EQ(home->FFileName, m.coll.file("home.txt"));
    EXPECT_EQ(root->imageIndex(), imgFolder) << "a folder keeps its image";
    // With the home page closed the count starts from 0, so any window a folder opens shows up in
    // it.
    home->Frame()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.tabs() == 0; }));

    doubleClick(*s.toc.TreeView, vol);
    EXPECT_EQ(s.tabs(), 0) << "a folder below the root opens nothing";
    // The same gesture on the root does open a window, which shows that the click on the folder
    // above was not simply lost.
    doubleClick(*s.toc.TreeView, root);
    EXPECT_EQ(s.tabs(), 1);
    EXPECT_NE(s.windowOf(root), nullptr);
}

// The home-page test once came before the look at the node's kind, so no item of a catalog
// without a home page (every toc.ini catalog) ever opened.
TEST(CatalogWindow, ItemsOpenInACatalogWithoutAHomePage) {
    struct Row {
        const char *name;
        std::string file, catalog;
    };
    const Row rows[] = {
        {"toc.ini", "toc.ini", "[this]\ntitle=Ini\n[toc]\na.txt=A\n"},
        {"toc.xml without HOME", "toc.xml", R"(<TOC NAME="X"><ITEM FILE="a.txt">A</ITEM></TOC>)"},
    };
    for (const Row &r : rows) {
        // Without the default toc.xml the row's own file is the only catalog in the folder.
        Machine m("");
        m.coll.write(r.file, r.catalog);
        Started s(m.options());
        TocNode *a = s.node(m.coll.file("a.txt"));
        ASSERT_NE(a, nullptr) << r.name;
        // No home page opens here, so the count starts at 0 and the item's window alone makes it
        // 1.
        EXPECT_EQ(s.tabs(), 0) << r.name;
        doubleClick(*s.toc.TreeView, a);
        EXPECT_NE(s.windowOf(a), nullptr) << r.name;
        EXPECT_EQ(s.tabs(), 1) << r.name;
    }
}

// The catalog's title, home page and encoding name start empty; the default title of an ini
// catalog belongs to its root node only, and the caption carries what a toc.xml named.
TEST(CatalogWindow, TheCatalogWideValuesStartEmptyAndTheCaptionCarriesTheTitle) {
    // The caption up to the catalog's title. It ends in the separator even when there is no title,
    // so the first case compares with the bare prefix.
    const std::string prefix = UiString(kUiAppTitle) + " " + GetVersionText() + " - ";
    {
        Machine m("");
        // There is no title in this file, so Title stays empty while the root node still gets a
        // text to show.
        m.coll.write("toc.ini", "[toc]\na.txt=A\n");
        Started s(m.options());
        EXPECT_EQ(s.toc.Title, "");
        EXPECT_EQ(s.toc.Home, "");
        EXPECT_EQ(s.toc.EncodingName, "");
        EXPECT_EQ(s.toc.tree().first()->text(), UiString(kUiUntitled));
        EXPECT_EQ(platform::fromQString(s.form.windowTitle()), prefix);
    }
    Machine m;
    Started s(m.options());
    EXPECT_EQ(s.toc.Title, "Coll");
    EXPECT_EQ(platform::fromQString(s.form.windowTitle()), prefix + "Coll");
}

TEST(CatalogWindow, ANewFindTextReloadsAnOpenWindowTheSameOneOnlyActivatesIt) {
    Machine m;
    Started s(m.options());
    TocNode *b = s.node(m.coll.file("b.txt"));
    TFrmRv *w = dynamic_cast<TFrmRv *>(s.toc.OpenNode(b, {}));
    ASSERT_NE(w, nullptr);
    // Load times count in seconds, so a reload within the same second could leave an equal stamp.
    // The value 1 lies so far back that any reload raises it.
    w->FLoadTime = 1; // a reload stamps it anew
    EXPECT_EQ(s.toc.OpenNode(b, "find"), w);
    EXPECT_EQ(w->FFindText, "find");
    EXPECT_GT(w->FLoadTime, 1) << "reloaded to show the find text";
    w->FLoadTime = 1;
    // OpenSelected works on the tree's selection, so the node has to be selected first.
    s.toc.TreeView->SetSelected(b);
    s.toc.OpenSelected("find");
    EXPECT_EQ(w->FLoadTime, 1) << "the same find text only activates";
    // The home page and B: neither the reload nor the activation opened a second window.
    EXPECT_EQ(s.tabs(), 2);
}

TEST(CatalogWindow, OpeningPastMaxOpenClosesTheOldestWindowAndItsNodeForgetsIt) {
    Machine m;
    m.ini = "[SETUP]\nMaxOpen=2\n";
    Started s(m.options());
    TocNode *a = s.node(m.coll.file("a.txt")), *b = s.node(m.coll.file("b.txt")),
            *c = s.node(m.coll.file("c.txt"));
    // The home page would take one of the two places, so it is closed first; then A and B fill the
    // limit exactly and C is the one that exceeds it.
    s.windowOf(s.toc.tree().first())->Frame()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.tabs() == 0; }));
    s.toc.OpenNode(a, {});
    s.toc.OpenNode(b, {});
    ASSERT_TRUE(s.windowOf(a) && s.windowOf(b));
    // Loaded in earlier seconds, a first: the limit closes only windows older than now.
    s.windowOf(a)->FLoadTime -= 100;
    // A is now stamped 100 seconds back and B 50, which makes A the oldest. Without the shift all
    // three could carry the same second.
    s.windowOf(b)->FLoadTime -= 50;
    QPointer<TFrmRv> first = s.windowOf(a);
    s.toc.OpenNode(c, {});
    // Closing may finish later in the event loop, so the tab count is read only after A's window
    // is destroyed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));
    EXPECT_EQ(s.tabs(), 2);
    EXPECT_EQ(s.toc.Window(a->data()), nullptr);
    EXPECT_EQ(a->imageIndex(), imgItem);
    EXPECT_NE(s.windowOf(b), nullptr);
    EXPECT_NE(s.windowOf(c), nullptr) << "the new window stays";
}

TEST(CatalogWindow, LinksGoToCatalogNodesAndToLooseFilesOnce) {
    Machine m;
    Started s(m.options());
    TocNode *a = s.node(m.coll.file("a.txt"));
    TocNode *t2 = s.node(m.coll.file("vol1/t002.txt"));
    TFrmRv *w = dynamic_cast<TFrmRv *>(s.toc.OpenNode(a, {}));
    ASSERT_TRUE(w && t2);
    ASSERT_EQ(w->DocView1->Jumps().size(), 2u);
    // The folder has to be collapsed now, or the row found after the jump would not prove that the
    // jump revealed the node.
    ASSERT_FALSE(s.toc.TreeView->IsExpanded(t2->parent()));

    // Calls the installed handler directly with the link's own number. The window may open only
    // after the handler has returned, hence the wait.
    w->DocView1->OnJump(w->DocView1, w->DocView1->Jumps()[0].JumpNumber);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.windowOf(t2) != nullptr; }));
    EXPECT_EQ(t2->imageIndex(), imgOpenItem) << "opened through its node";
    EXPECT_GE(s.toc.TreeView->RowOf(t2), 0) << "revealed in the tree";

    const std::string extra = m.coll.file("extra.txt");
    w->DocView1->OnJump(w->DocView1, w->DocView1->Jumps()[1].JumpNumber);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.toc.FindWindowByFile(extra) != nullptr; }));
    auto *loose = dynamic_cast<TFrmRv *>(s.toc.FindWindowByFile(extra));
    // No node holds this file, so the window is found by its path and not through the tree.
    EXPECT_EQ(loose->FTocNode, nullptr);
    EXPECT_EQ(loose->Caption(), extra) << "captioned with the full path";
    const int tabs = s.tabs();
    // Brings A's window to the front again, so that the loose window becoming current can only
    // come from the second jump.
    w->ActivateWindow();
    w->DocView1->OnJump(w->DocView1, w->DocView1->Jumps()[1].JumpNumber);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return s.form.PageControl()->currentIndex() == loose->TabIndex(); }));
    EXPECT_EQ(s.tabs(), tabs) << "the same link brings that window forward";

    // A file by path opens through the node that holds it.
    FReadingWindow *c = s.toc.OpenFile(m.coll.file("c.txt"));
    // Both sides would be equal if both were null; the next check rules that out.
    EXPECT_EQ(c, s.windowOf(s.node(m.coll.file("c.txt"))));
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(s.node(m.coll.file("c.txt"))->imageIndex(), imgOpenItem);
}

TEST(CatalogWindow, AReloadClosesExactlyTheWindowsOfTheOldNodes) {
    Machine m;
    Started s(m.options());
    // One window of each kind: an item's, the root's home page and one without a node. The first
    // two must go with the old tree, the third must stay.
    QPointer<TFrmRv> a = dynamic_cast<TFrmRv *>(s.toc.OpenNode(s.node(m.coll.file("a.txt")), {}));
    QPointer<TFrmRv> home = s.windowOf(s.toc.tree().first());
    QPointer<TFrmRv> loose = dynamic_cast<TFrmRv *>(s.toc.OpenLooseFile(m.coll.file("extra.txt")));
    ASSERT_TRUE(a && home && loose);
    ASSERT_EQ(s.tabs(), 3);

    TempDir other;
    other.write("toc.xml", R"(<TOC NAME="Other"><ITEM FILE="x.txt">X</ITEM></TOC>)");
    // Reload reads the folder from Directory, so it is set first. x.txt is never written: the
    // catalog loads without its item's file, and nothing here opens it.
    s.toc.Directory = other.path();
    s.toc.Reload();
    // QPointers are needed because the reload destroys these windows while the test still holds
    // them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.isNull() && home.isNull(); }));
    EXPECT_FALSE(loose.isNull()) << "a window without a node stays";
    EXPECT_EQ(s.tabs(), 1);
    EXPECT_EQ(s.form.Config().LastToc, other.path());
    EXPECT_EQ(s.toc.tree().first()->text(), "Other");
    EXPECT_EQ(s.toc.Title, "Other");
}

// A catalog folder that is gone or cannot be read: an empty tree, and the program starts. What
// cannot be read is said in a box that waits for nobody.
TEST(CatalogWindow, AVanishedOrUnreadableCatalogFolderGivesAnEmptyTree) {
    {
        Machine m;
        // Names a folder that was never created.
        m.ini = "[THIS]\nBASEDIR=" + m.coll.path() + "gone/\n";
        TMainFormOptions o = m.options();
        // The machine names its collection on the command line; with the arguments cleared,
        // BASEDIR decides the folder.
        o.arguments.clear();
        Started s(o);
        EXPECT_EQ(s.toc.Directory, m.coll.path() + "gone/");
        EXPECT_TRUE(s.toc.tree().isEmpty());
        EXPECT_TRUE(s.form.isVisible());
        EXPECT_TRUE(s.form.findChildren<QMessageBox *>().isEmpty()) << "a missing folder is quiet";
    }
    Machine m;
    const TMainFormOptions o = m.options();
    // Mode 0 takes away reading and entering even for the owner. The mode is put back at the end,
    // once the window is gone, so that the folder can be used and removed again.
    ASSERT_EQ(::chmod(m.coll.path().c_str(), 0), 0);
    {
        // Permission bits do not hold back root, so the window starts inside this scope. It is
        // declared before the window and so also covers its destruction.
        testsupport::UnprivilegedScope as;
        Started s(o);
        EXPECT_EQ(s.toc.Directory, m.coll.path());
        EXPECT_TRUE(s.toc.tree().isEmpty());
        EXPECT_EQ(s.tabs(), 0);
        EXPECT_TRUE(s.form.isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing waits for an answer";
        // Exactly one box, and the check before shows that it is not modal.
        EXPECT_EQ(s.form.findChildren<QMessageBox *>().size(), 1);
    }
    ::chmod(m.coll.path().c_str(), 0700);
}

// Builds a BMP of 70 bytes, a 54-byte header and 16 bytes of filler, whatever size the header
// claims. At 24 bits a pixel, 60000 x 60000 would need about 10.8 billion bytes, so a loader that
// believed the header would try to allocate them.
std::string bmpHeaderClaiming(int width, int height) {
    std::string b(54, '\0');
    // Writes a 32-bit value with its low byte first, as BMP stores it: 60000 is 0xEA60 and becomes
    // 60 EA 00 00.
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    // The file size field tells the truth, 70 bytes, and the pixels do start at 54; only width and
    // height are false.
    put(2, 54 + 16);
    put(10, 54);
    put(14, 40);
    put(18, static_cast<uint32_t>(width));
    put(22, static_cast<uint32_t>(height));
    // One plane and 24 bits a pixel. Both fields are 16 bits wide, and their high bytes are
    // already zero from the fill.
    b[26] = 1;
    b[28] = 24;
    return b + std::string(16, '\x7f');
}

// A background that cannot be shown leaves the reading windows their plain colour, rather
// than a stale picture, a crash or a start held for a huge decode.
TEST(CatalogWindow, ABackgroundThatCannotBeShownLeavesThePlainColour) {
    TempDir pics;
    QImage good(4, 4, QImage::Format_RGB32);
    good.fill(Qt::red);
    const std::string goodFile = pics.file("good.png");
    ASSERT_TRUE(good.save(QString::fromStdString(goodFile)));
    const std::string huge = pics.file("huge.png");
    {
        const std::string png = testsupport::readFile(goodFile);
        testsupport::writeFile(huge, png);
        // Lengthens the copy to 65 x 1048576 = 68157440 bytes by adding zeros. The front is still
        // the complete good picture, so it is the size that sets this row apart from the first.
        ASSERT_EQ(::truncate(huge.c_str(), 65LL << 20), 0);
    }
    struct Row {
        const char *name;
        std::string file;
        bool shown;
    };
    // The damaged row keeps 30 bytes of the PNG: the 8-byte signature, 8 bytes of chunk length and
    // type, 13 of image header and 1 of its checksum. It begins like a picture but holds no
    // pixels.
    const Row rows[] = {
        {"a picture", goodFile, true},
        {"not a picture", pics.write("text.png", "just some text"), false},
        {"damaged", pics.write("cut.png", testsupport::readFile(goodFile).substr(0, 30)), false},
        {"a file of 65 MB", huge, false},
        {"a header claiming 60000 x 60000",
         pics.write("claim.bmp", bmpHeaderClaiming(60000, 60000)), false},
    };
    for (const Row &r : rows) {
        // A new machine and window for each row, so no picture from an earlier row can linger.
        Machine m;
        // The settings are the same for each row except the file name. The first row shows that
        // they do bring up a picture, so the others fail because of their file.
        m.ini = "[FONT]\nBkType=1\nBkFileName=" + r.file + "\n";
        Started s(m.options());
        // Checked twice: here the picture the catalog window holds for its reading windows, below
        // what a document view really uses.
        EXPECT_EQ(s.toc.ReadingBackground() != nullptr, r.shown) << r.name;
        TFrmRv *w = dynamic_cast<TFrmRv *>(s.toc.OpenNode(s.node(m.coll.file("a.txt")), {}));
        ASSERT_NE(w, nullptr) << r.name;
        EXPECT_EQ(w->DocView1->BackgroundStyle() != textview::bsNoBitmap, r.shown) << r.name;
    }
}

TEST(CatalogWindow, TheStartWithTheSampleCollectionShowsItsTreeAndItsHomePage) {
    TempHome home;
    TMainFormOptions o;
    // The program folder of the build, whose lumvex.ini names the sample collection, as
    // scripts/run starts it.
    o.exePath = LUMVEX_BIN_DIR "/lumvex";
    // A temporary home keeps the user's own settings out of the test and the test's out of theirs.
    o.appDataFolder = home.configHome();
    // Declared before the window, which is given a pointer to it, so it outlives the window.
    std::ostringstream diagnostics;
    o.diagnostics = &diagnostics;
    Started s(o);
    const std::string sample = LUMVEX_SOURCE_DIR "/data/sample/";
    EXPECT_EQ(s.toc.Directory, sample);
    TocNode *root = s.toc.tree().first();
    ASSERT_NE(root, nullptr);
    // Node texts are in the code page, so the text is converted before it is compared with the
    // UTF-8 literal.
    EXPECT_EQ(platform::ansiToUtf8(root->text()), "Lumvex 使用指南");
    EXPECT_TRUE(s.toc.TreeView->IsExpanded(root));
    EXPECT_GT(s.toc.TreeView->VisibleRows().size(), 3u);
    EXPECT_EQ(s.toc.HostDockSite(), s.form.DockSite()->LeftDockPanel);
    EXPECT_TRUE(s.toc.isVisible());
    ASSERT_EQ(s.tabs(), 1);
    TFrmRv *w = s.windowOf(root);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->FFileName, sample + "index.txt");
    EXPECT_FALSE(w->DocView1->Items().empty());
    EXPECT_TRUE(w->isVisible());
    // Looks for the title as a part of the caption, so the version text in front of it does not
    // matter.
    EXPECT_NE(platform::ansiToUtf8(platform::fromQString(s.form.windowTitle()))
                  .find(" - Lumvex 使用指南"),
              std::string::npos);

    // The show command closes and brings back the docked window.
    s.form.Action_ShowToc->trigger();
    EXPECT_FALSE(s.toc.Visible());
    EXPECT_FALSE(s.form.Action_ShowToc->isChecked());
    // The window counts as hidden as soon as the command returns, but the panel may collapse
    // later, so this is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.form.DockSite()->LeftDockPanel->Collapsed(); }));
    s.form.Action_ShowToc->trigger();
    EXPECT_TRUE(s.toc.Visible());
    EXPECT_TRUE(s.form.Action_ShowToc->isChecked());
    // No wait here: when the command that shows the window returns, the panel must already be
    // open.
    EXPECT_FALSE(s.form.DockSite()->LeftDockPanel->Collapsed());
}

} // namespace
