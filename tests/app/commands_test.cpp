// The main window's commands: bookmarks and their keys, the font and background commands, the
// auto-scroll speed, window tiling, the tab strip, opening another catalog, the bars, help, the
// reopening of the last windows, and the About box.
#include "app/about.h"
#include "app/bkfrmunt.h"
#include "app/main.h"

#include "catalog/cataunt.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/inifile.h"
#include "platform/sysinfo.h"
#include "reader/frmrvunt.h"
#include "support/appmachine.h"
#include "support/testsupport.h"
#include "text/texttrim.h"
#include "textview/docview.h"
#include "textview/dvstyle.h"
#include "uitext/uistrings.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <sstream>

using testsupport::TempDir;
using testsupport::TempHome;

namespace {

std::string lines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "line " + std::to_string(i) + "\r\n";
    return s;
}

// A collection with a home page, two long texts and a text outside the catalog; a home and a
// program folder of the test's own.
struct Machine : testsupport::AppMachine {
    // Everything is on disk before a main window starts on it. A test declares its Machine before
    // its Started, so the window is destroyed first and the folders last.
    Machine() {
        // The catalog names a home page, which opens at start and takes a tab of its own. Its
        // ENCODING is what the reopened a.txt is later expected to carry. loose/c.txt is left out
        // of the items on purpose, so it has no catalog node.
        coll.write("toc.xml", R"(<TOC NAME="Coll" HOME="home.txt" ENCODING="UTF-8">
<ITEM FILE="a.txt">A</ITEM>
<ITEM FILE="b.txt">B</ITEM>
</TOC>)");
        coll.write("home.txt", "home");
        coll.write("a.txt", "find me\r\n" + lines(600));
        coll.write("b.txt", lines(300));
        coll.write("loose/c.txt", "loose");
    }
};

// A main window, shown and ready for input. The size is set before it is shown, the events already
// posted to the form are delivered at once instead of waiting for an event loop, and the form is
// made the active window because focus and shortcuts depend on that.
struct Started {
    TMainForm form;
    explicit Started(TMainFormOptions o) : form(std::move(o)) {
        form.resize(900, 700);
        form.show();
        QCoreApplication::sendPostedEvents(&form);
        QApplication::setActiveWindow(&form);
    }
    // The reference is taken without a null check, so the catalog window has to exist by the time
    // a test asks for it.
    FTocTree &toc() { return *form.TocWindow(); }
    TFrmRv *open(const std::string &file) { return form.OpenFile(file); }
    int tabs() const { return form.PageControl()->count(); }
};

// A reading window is the inner widget of an MDI frame, and closing, maximizing and geometry
// belong to the frame. The cast gives null for a window with another kind of parent, and the
// callers use the result unchecked.
QMdiSubWindow *frameOf(TFrmRv *w) {
    return qobject_cast<QMdiSubWindow *>(w->parentWidget());
}

// The keys go where a user's would: to the focused text view of the active reading window.
void key(TFrmRv *w, Qt::Key k, Qt::KeyboardModifiers m) {
    w->DocView1->setFocus();
    QTest::keyClick(w->DocView1, k, m);
}

// One bookmark is followed all the way: stored in the settings, shown in both menus, written to
// the ini file, then used after its window is gone and the main window has another size. The later
// steps all rely on slot 3 as set at the beginning.
TEST(MainFormBookmarks, CtrlDigitSetsAltDigitGoesAndOtherKeysPassThrough) {
    Machine m;
    Started s(m.options());
    TFrmRv *a = s.open(m.coll.file("a.txt"));
    ASSERT_TRUE(a);
    a->SetReadPos(4000);
    // The position is read back, and everything below compares with what the window reports rather
    // than with the 4000 asked for.
    const int position = a->GetReadPos();
    // The text must really have scrolled. A position near zero would let the later checks, with
    // their tolerance of 20, pass without any jump.
    ASSERT_GT(position, 3000);

    key(a, Qt::Key_3, Qt::ControlModifier);
    const Bookmark &slot = s.form.Config().Bookmarks[3];
    EXPECT_EQ(slot.FileName, m.coll.file("a.txt"));
    EXPECT_EQ(slot.Caption, "A");
    EXPECT_EQ(slot.Position, position);
    // The caption is the prefix, the slot number and the catalog's title for the file, so it ends
    // in "3 - A" and not in the file name.
    const QString caption = platform::toQString(UiString(kUiBookmark) + "3 - A");
    EXPECT_EQ(s.form.N01_BookMark[3]->text(), caption) << "the add item renamed at once";
    EXPECT_EQ(s.form.N_BookMark[3]->text(), caption) << "and the go item with it";
    // The saved entry is file, position and caption joined by commas; at position 4000 it would
    // end in "a.txt,4000,A".
    EXPECT_EQ(m.saved("BOOKMARK", "3"),
              m.coll.file("a.txt") + "," + std::to_string(position) + ",A")
        << "a new bookmark is saved";
    EXPECT_EQ(s.form.Config().Bookmarks[2].FileName, "") << "only slot 3";

    // The numeric keypad's digits are not bookmark keys.
    key(a, Qt::Key_5, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(s.form.Config().Bookmarks[5].FileName, "");

    // The window goes, the main window changes size: the position is a fraction of the text.
    QPointer<TFrmRv> gone = a;
    frameOf(a)->close();
    // The closed window is destroyed later, from the event loop. The QPointer turns null at that
    // moment, and only then does finding a.txt again prove that it was reopened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }));
    s.form.resize(700, 500);
    TFrmRv *b = s.open(m.coll.file("b.txt"));
    ASSERT_TRUE(b);
    // The key is pressed in the window of b.txt, so the jump has to leave the active text and open
    // another.
    key(b, Qt::Key_3, Qt::AltModifier);
    TFrmRv *back = s.form.FindWindowByFile(m.coll.file("a.txt"));
    ASSERT_TRUE(back) << "Alt+3 reopens the file of slot 3";
    EXPECT_EQ(back->FTocNode, s.toc().FindNodeByPath(m.coll.file("a.txt"))->data())
        << "through its catalog node";
    // Within one scroll step of the view (ten pixels of a text some twelve thousand high).
    EXPECT_NEAR(back->GetReadPos(), position, 20) << "at the same fraction of its length";

    // Alt wins over Ctrl: the slot is gone to, not overwritten.
    back->SetReadPos(0);
    key(back, Qt::Key_3, Qt::AltModifier | Qt::ControlModifier);
    EXPECT_EQ(s.form.Config().Bookmarks[3].Position, position);
    EXPECT_NEAR(back->GetReadPos(), position, 20);

    // A free slot: nothing opens, and the key counts as handled.
    const int tabs = s.tabs();
    bool handled = false;
    // The direct call shows the handled flag, which a key press cannot; the key press after it
    // goes the whole way through the view.
    s.form.AppShortCut(Qt::AltModifier, 7, handled);
    EXPECT_TRUE(handled);
    key(back, Qt::Key_7, Qt::AltModifier);
    EXPECT_EQ(s.tabs(), tabs);

    // Ctrl without a digit is left to the menus: Ctrl+F reaches the find command.
    handled = false;
    s.form.AppShortCut(Qt::ControlModifier, -1, handled);
    EXPECT_FALSE(handled);
    // Qt matches shortcuts only for an active window, so Ctrl+F has to wait for the activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.form));
    key(back, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return back->FindDialog1->isVisible(); }))
        << "Ctrl+F opened the active window's find dialog";
}

TEST(MainFormBookmarks, AMenuItemSetsItsOwnSlotAndAVanishedFileLeavesTheSlot) {
    Machine m;
    Started s(m.options());
    TFrmRv *b = s.open(m.coll.file("b.txt"));
    ASSERT_TRUE(b);
    // The N01_BookMark items store a slot and the N_BookMark items go to one. Both arrays are
    // indexed by the slot number.
    s.form.N01_BookMark[8]->trigger();
    EXPECT_EQ(s.form.Config().Bookmarks[8].FileName, m.coll.file("b.txt"));

    // This closes the home page too, so the tab count starts from 0 and any window the go item
    // opened would show.
    s.form.CloseAllReadingWindows();
    EXPECT_EQ(s.tabs(), 0);
    ::unlink(m.coll.file("b.txt").c_str());
    s.form.N_BookMark[8]->trigger();
    EXPECT_EQ(s.tabs(), 0) << "nothing opens";
    EXPECT_EQ(s.form.Config().Bookmarks[8].FileName, m.coll.file("b.txt")) << "the slot stays";
}

// The font dialog's choice replaces the styles of the reading font and of the catalog tree,
// both ways, within one run.
TEST(MainFormFonts, BoldGoesOnAndOffAgainForTheBodyTextAndTheTree) {
    Machine m;
    Started s(m.options());
    // The lambda captures this by reference, so changing it changes the answer of the next font
    // dialog.
    bool bold = true;
    s.form.RunFontDialog = [&](QFont &font) {
        font.setBold(bold);
        font.setItalic(false);
        return true;
    };
    textview::TDVStyle &style = *s.form.DVStyle();
    // Style is a set of bits, and the mask picks out the bold one. The lambda reads the form's
    // live style at each call, so it sees a change without being made again.
    auto bodyBold = [&] { return (style.GetTextStyle(style.Tag).Style & textview::fsBold) != 0; };

    s.form.Action_ChangeFont->trigger();
    EXPECT_TRUE(bodyBold());
    EXPECT_EQ(m.saved("FONT", "FontBold"), "1");
    s.form.Action_TocFont->trigger();
    EXPECT_TRUE(s.toc().TreeView->font().bold());

    // The second round matters because code that only adds styles would pass the first and leave
    // bold on for good.
    bold = false;
    s.form.Action_ChangeFont->trigger();
    EXPECT_FALSE(bodyBold()) << "bold switched off goes off at once";
    EXPECT_EQ(m.saved("FONT", "FontBold"), "0");
    s.form.Action_TocFont->trigger();
    EXPECT_FALSE(s.toc().TreeView->font().bold());

    // A cancelled dialog changes and saves nothing.
    s.form.RunFontDialog = [](QFont &font) {
        // The font is changed before the refusal, so the command has to go by the returned false
        // and not by what the font now holds.
        font.setBold(true);
        return false;
    };
    s.form.Action_ChangeFont->trigger();
    EXPECT_FALSE(bodyBold());
    EXPECT_EQ(m.saved("FONT", "FontBold"), "0");
}

// Each background dialog edits its own section only; OK stores and saves, Cancel does neither.
TEST(BackgroundDialog, EditsOnlyItsOwnSectionAndOnlyOnOk) {
    // One pass through the dialog: the section it edits, the kind chosen, the text typed as file
    // name and the button pressed. The name only labels failures.
    struct Row {
        const char *name;
        bool forCatalog;
        bool picture;
        const char *typed;
        bool ok;
    };
    const Row rows[] = {
        {"reading windows, picture with blanks around its name", false, true, "  /p/a b.png ",
         true},
        {"catalog, picture with blanks around its name", true, true, " /p/t.png", true},
        {"catalog, picture kind with an empty name", true, true, "", true},
        {"reading windows, a colour", false, false, "/p/kept.png", true},
        {"catalog, cancelled", true, true, "/p/x.png", false},
    };
    for (const Row &r : rows) {
        // Each row gets a folder of its own, so the ini file does not exist yet and the cancelled
        // row can tell that nothing was written.
        TempDir dir;
        FMyConfig config;
        config.IniFileName = dir.file("s.ini");
        config.Load();
        config.MainFont.BkColor = 0x111111;
        config.MainFont.BkFileName = "/main.png";
        config.TocFont.BkColor = 0x222222;
        config.TocFont.BkFileName = "/toc.png";
        // These are copies, not references, since the dialog edits the same config and the checks
        // need the values from before.
        const FontSetting mainBefore = config.MainFont, tocBefore = config.TocFont;

        TBkFrm dialog;
        // The config and the section must be set before LoadFromSettings, which takes the swatch
        // colour from that section: 0x222222 for the catalog, 0x111111 for the reading windows.
        dialog.FConfig = &config;
        dialog.FForCatalog = r.forCatalog;
        dialog.LoadFromSettings();
        EXPECT_EQ(dialog.SwatchColor(), r.forCatalog ? 0x222222 : 0x111111) << r.name;
        // Stands in for the colour dialog that a click on Panel1 opens. The colour differs from
        // both sections' own, so a stored swatch can be told from an untouched one.
        dialog.RunColorDialog = [](int &colour) {
            colour = 0x0000FF;
            return true;
        };
        QTest::mouseClick(dialog.Panel1, Qt::LeftButton);
        QTest::mouseClick(r.picture ? dialog.RadioButton2 : dialog.RadioButton1, Qt::LeftButton);
        dialog.Edit1->setText(QString::fromUtf8(r.typed));
        QTest::mouseClick(r.ok ? dialog.BitBtn1 : dialog.BitBtn2, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), r.ok ? QDialog::Accepted : QDialog::Rejected) << r.name;

        FontSetting &edited = r.forCatalog ? config.TocFont : config.MainFont;
        const FontSetting &other = r.forCatalog ? config.MainFont : config.TocFont;
        const FontSetting &before = r.forCatalog ? tocBefore : mainBefore;
        const FontSetting &otherBefore = r.forCatalog ? mainBefore : tocBefore;
        EXPECT_EQ(other.BkType, otherBefore.BkType) << r.name;
        EXPECT_EQ(other.BkColor, otherBefore.BkColor) << r.name;
        EXPECT_EQ(other.BkFileName, otherBefore.BkFileName) << r.name;
        // A cancelled dialog must leave both the config in memory and the file alone. A missing
        // ini file counts as nothing saved, and so does one without a BkColor key.
        if (!r.ok) {
            EXPECT_EQ(edited.BkColor, before.BkColor) << r.name;
            EXPECT_EQ(edited.BkFileName, before.BkFileName) << r.name;
            EXPECT_FALSE(platform::fileExists(config.IniFileName) &&
                         testsupport::readFile(config.IniFileName).find("BkColor") !=
                             std::string::npos)
                << r.name << ": nothing saved";
            continue;
        }
        // BkType is 1 for a picture and 0 for a colour. The kind does not decide what else is
        // stored: the colour row keeps "/p/kept.png" as its file name, and the picture rows keep
        // the new colour.
        EXPECT_EQ(edited.BkType, r.picture ? 1 : 0) << r.name;
        EXPECT_EQ(edited.BkColor, 0x0000FF) << r.name << ": the swatch is stored either way";
        // Blanks around the name are dropped, so " /p/t.png" is stored as "/p/t.png". The empty
        // name stays empty and is accepted.
        EXPECT_EQ(edited.BkFileName, TrimBlanks(r.typed)) << r.name;
        // A second config reads the file afresh, so these checks cannot be met by values that are
        // only in memory. The other section's name was set in memory alone, and finding it here
        // shows that OK writes both sections.
        FMyConfig reread;
        reread.IniFileName = config.IniFileName;
        reread.Load();
        const FontSetting &savedOther = r.forCatalog ? reread.MainFont : reread.TocFont;
        const FontSetting &savedEdited = r.forCatalog ? reread.TocFont : reread.MainFont;
        EXPECT_EQ(savedEdited.BkFileName, edited.BkFileName) << r.name << ": saved";
        EXPECT_EQ(savedOther.BkFileName, otherBefore.BkFileName) << r.name;
    }
}

TEST(BackgroundDialog, TheCommandAppliesTheColourOnlyWhenTheDialogSaysOk) {
    Machine m;
    Started s(m.options());
    int answer = QDialog::Rejected;
    // Takes the place of running the dialog modally, which would block the test. A dialog of
    // another type is refused, and the answer is captured by reference so one hook serves both
    // runs.
    s.form.RunDialog = [&](QDialog &d) {
        auto *bk = qobject_cast<TBkFrm *>(&d);
        if (!bk) return static_cast<int>(QDialog::Rejected);
        // The swatch is changed before either button is pressed, so a cancelled dialog does hold a
        // new colour that the command has to ignore.
        bk->SetSwatchColor(0x00FF00);
        QTest::mouseClick(answer == QDialog::Accepted ? bk->BitBtn1 : bk->BitBtn2, Qt::LeftButton);
        return bk->result();
    };
    const textview::TColor before = s.form.DVStyle()->Color;
    s.form.Action_Bk->trigger();
    EXPECT_EQ(s.form.DVStyle()->Color, before);
    answer = QDialog::Accepted;
    s.form.Action_Bk->trigger();
    EXPECT_EQ(s.form.DVStyle()->Color, 0x00FF00);
    s.form.Action_TocBk->trigger();
    // The answer is still Accepted here. Green is the middle byte of 0x00FF00, so the check holds
    // whichever end of the number red is at.
    EXPECT_EQ(s.toc().TreeView->palette().color(QPalette::Base).green(), 255);
}

// The speed handed to the reading window is 51 less the track bar, ten milliseconds a unit.
TEST(MainFormAutoScroll, TheTrackBarCountsOnlyWhileTheButtonIsDown) {
    Machine m;
    Started s(m.options());
    TFrmRv *a = s.open(m.coll.file("a.txt"));
    ASSERT_TRUE(a);
    // At the initial 45 the speed is 51 - 45 = 6, or 60 milliseconds.
    EXPECT_EQ(s.form.Tb_AutoScrollStep->value(), 45);
    s.form.Tb_AutoScrollStep->setValue(50);
    EXPECT_FALSE(a->AutoScrolling()) << "moving the bar while off starts nothing";
    s.form.Action_AutoScroll->trigger();
    ASSERT_TRUE(a->AutoScrolling());
    // The bar was moved to 50 while scrolling was off, and 51 - 50 = 1 unit gives 10 milliseconds.
    // The initial 45 would have given 60.
    EXPECT_EQ(a->FScrollTimer->interval(), 10) << "switched on, it takes the current position";
    s.form.Tb_AutoScrollStep->setValue(1);
    // While scrolling runs, a move takes effect at once: 51 - 1 = 50 units, or 500 milliseconds.
    EXPECT_EQ(a->FScrollTimer->interval(), 500);
    s.form.Action_AutoScroll->trigger();
    EXPECT_FALSE(a->AutoScrolling());
    s.form.Tb_AutoScrollStep->setValue(45);
    EXPECT_EQ(a->FScrollTimer->interval(), 500) << "off again: the bar is not followed";
}

TEST(MainFormWindows, HorizontalTilingStacksTheWindowsVerticalPutsThemSideBySide) {
    Machine m;
    Started s(m.options());
    // Without the home page only two windows are left to tile, so each pair of edges can be
    // compared directly.
    s.form.CloseAllReadingWindows();
    TFrmRv *a = s.open(m.coll.file("a.txt"));
    TFrmRv *b = s.open(m.coll.file("b.txt"));
    ASSERT_TRUE(a && b);
    // A maximized window cannot share the area, so tiling has to restore it first.
    frameOf(a)->showMaximized();
    s.form.Action_WindowHorizon->trigger();
    QRect ra = frameOf(a)->geometry(), rb = frameOf(b)->geometry();
    EXPECT_FALSE(frameOf(a)->isMaximized());
    EXPECT_EQ(ra.x(), rb.x());
    EXPECT_EQ(ra.width(), rb.width());
    // QRect's bottom is the last row inside the rectangle, top + height - 1, so frames that touch
    // without overlapping pass. The check also fixes the order: the window opened first is on top.
    EXPECT_LE(ra.bottom(), rb.top()) << "one above the other";
    s.form.Action_WindowVertically->trigger();
    // The rectangles are copies from before the second tiling and have to be read again.
    ra = frameOf(a)->geometry();
    rb = frameOf(b)->geometry();
    EXPECT_EQ(ra.y(), rb.y());
    EXPECT_EQ(ra.height(), rb.height());
    EXPECT_LE(ra.right(), rb.left()) << "side by side";
}

TEST(MainFormWindows, CtrlWithAMouseReleaseOnTheTabStripClosesTheActiveTabsWindow) {
    Machine m;
    Started s(m.options());
    TFrmRv *a = s.open(m.coll.file("a.txt"));
    TFrmRv *b = s.open(m.coll.file("b.txt"));
    ASSERT_TRUE(a && b);
    QTabBar &tabs = *s.form.PageControl();
    const int count = s.tabs();
    // The plain click also makes a's window the active one, so b is not active when the Ctrl click
    // comes.
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(a->TabIndex()).center());
    EXPECT_EQ(s.tabs(), count) << "without Ctrl nothing closes";
    EXPECT_EQ(s.form.ActiveReadingWindow(), a);
    QPointer<TFrmRv> gone = b;
    // The press selects b's tab and the release closes the window of the tab then active, so b
    // goes and a stays. The window is destroyed later, hence the wait on the QPointer.
    QTest::mouseClick(&tabs, Qt::LeftButton, Qt::ControlModifier,
                      tabs.tabRect(b->TabIndex()).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }));
    EXPECT_EQ(s.tabs(), count - 1);
    EXPECT_TRUE(s.form.FindWindowByFile(m.coll.file("a.txt")));
}

TEST(MainFormCatalog, OpeningAnotherCatalogClosesEveryWindowFirst) {
    Machine m;
    TempDir other;
    other.write("toc.xml", R"(<TOC NAME="Other"><ITEM FILE="x.txt">X</ITEM></TOC>)");
    other.write("x.txt", "x");
    Started s(m.options());
    ASSERT_TRUE(s.open(m.coll.file("a.txt")));
    ASSERT_TRUE(s.open(m.coll.file("loose/c.txt")));
    std::string offered;
    s.form.RunOpenTocDialog = [&](const std::string &fileName) {
        // The hook records the file the dialog would start from. An empty string as its result
        // means cancelled.
        offered = fileName;
        return std::string();
    };
    s.form.Action_OpenToc->trigger();
    EXPECT_EQ(offered, m.coll.path() + "toc.xml");
    // The three tabs are the home page, a.txt and the loose text.
    EXPECT_EQ(s.tabs(), 3) << "cancelled: nothing changes";

    s.form.RunOpenTocDialog = [&](const std::string &) { return other.file("toc.xml"); };
    s.form.Action_OpenToc->trigger();
    // The other catalog names no home page, so no tab opens in place of the closed ones.
    EXPECT_EQ(s.tabs(), 0) << "the loose file's window goes too";
    EXPECT_EQ(s.toc().Directory, other.path());
    EXPECT_TRUE(s.toc().FindNodeByPath(other.file("x.txt")));
    // The settings remember the catalog's folder, not the path of its toc.xml.
    EXPECT_EQ(s.form.Config().LastToc, other.path());
}

TEST(MainFormBars, TheToggleCommandsFollowTheBarsAndTheCatalogWindow) {
    Machine m;
    Started s(m.options());
    // Each toggle is checked on both sides, the bar itself and the tick of its command, because
    // either could change without the other.
    s.form.Action_ToolBar->trigger();
    EXPECT_FALSE(s.form.ToolBar1->isVisible());
    EXPECT_FALSE(s.form.Action_ToolBar->isChecked());
    s.form.Action_ToolBar->trigger();
    EXPECT_TRUE(s.form.ToolBar1->isVisible());
    EXPECT_TRUE(s.form.Action_ToolBar->isChecked());

    QToolBar *search = s.form.SearchBar;
    ASSERT_TRUE(search && search->isVisible());
    s.form.Action_SearchBar->trigger();
    EXPECT_FALSE(search->isVisible());
    EXPECT_FALSE(s.form.Action_SearchBar->isChecked());

    ASSERT_TRUE(s.form.Action_ShowToc->isChecked());
    s.form.Action_ShowToc->trigger();
    EXPECT_FALSE(s.toc().Visible());
    EXPECT_FALSE(s.form.Action_ShowToc->isChecked());
    s.form.Action_ShowToc->trigger();
    EXPECT_TRUE(s.toc().Visible());
    EXPECT_TRUE(s.form.Action_ShowToc->isChecked());
}

TEST(MainFormHelp, TheChmBesideTheProgramElseTheInstalledManual) {
    TempDir dir;
    // The manual is the fallback by name alone: the html file was never written here, and its path
    // is returned all the same. Once a .chm with the program's base name exists, it wins.
    EXPECT_EQ(TMainForm::HelpFileFor(dir.file("lumvex")), dir.file("lumvex.html"));
    dir.write("lumvex.chm", "chm");
    EXPECT_EQ(TMainForm::HelpFileFor(dir.file("lumvex")), dir.file("lumvex.chm"));

    Machine m;
    Started s(m.options());
    QUrl opened;
    // Catches the address instead of handing it to the desktop, so no browser starts.
    s.form.OpenUrl = [&](const QUrl &url) { opened = url; };
    s.form.N11->trigger();
    EXPECT_EQ(opened, QUrl::fromLocalFile(QString::fromStdString(m.program.file("lumvex.html"))));
}

// The windows of the last close come back through their catalog nodes; a file gone since and
// the catalog's home page are not reopened from the list.
TEST(MainFormRestore, ReopenedTextsGetTheirNodesAVanishedFileIsSkipped) {
    Machine m;
    {
        // The first run has a scope of its own: close() writes the list of open windows, and the
        // form is destroyed before the second run reads it.
        Started s(m.options());
        ASSERT_TRUE(s.open(m.coll.file("a.txt")));
        ASSERT_TRUE(s.open(m.coll.file("loose/c.txt")));
        ASSERT_TRUE(s.open(m.coll.file("b.txt")));
        s.form.close();
    }
    EXPECT_EQ(m.saved("LASTFILE", m.coll.file("home.txt")), "<none>") << "the root's home page";
    ::unlink(m.coll.file("b.txt").c_str());
    // Started without arguments: the catalog of the last run, and its windows.
    TMainFormOptions o = m.options();
    // With a catalog among the arguments the start would not show that the last one is remembered.
    o.arguments.clear();
    Started s(o);
    TFrmRv *a = s.form.FindWindowByFile(m.coll.file("a.txt"));
    ASSERT_TRUE(a);
    TocNode *node = s.toc().FindNodeByPath(m.coll.file("a.txt"));
    ASSERT_TRUE(node);
    EXPECT_EQ(a->FTocNode, node->data());
    // Reopening marks the tree node as open too, just as the window points back to the node's
    // data.
    EXPECT_EQ(node->imageIndex(), imgOpenItem);
    EXPECT_EQ(a->FEncoding, 2) << "the catalog's encoding";
    EXPECT_TRUE(s.form.FindWindowByFile(m.coll.file("loose/c.txt")));
    EXPECT_FALSE(s.form.FindWindowByFile(m.coll.file("b.txt")));
    int homes = 0;
    // Tabs are counted by file name, each match adding one. Had the saved list held the home page
    // as well as the catalog opening it, this could come to 2.
    for (int i = 0; i < s.tabs(); ++i)
        homes += TabWindow(*s.form.PageControl(), i)->FileName() == m.coll.file("home.txt");
    EXPECT_EQ(homes, 1) << "the home page is the catalog's own, once";
}

TEST(AboutBox, TheLinesShowTheVersionGivenTheMachineAndTheAddress) {
    TAboutForm about;
    // Set before the box is shown, so that Label1 has it to display after the title.
    about.FVersionText = "()";
    QUrl opened;
    about.OpenUrl = [&](const QUrl &url) { opened = url; };
    about.show();
    // Turns a label's text back into the program's own byte strings, the form in which UiString
    // gives the expected texts.
    auto text = [](QLabel *l) { return platform::fromQString(l->text()); };
    EXPECT_EQ(text(about.Label1), UiString(kUiAppTitle) + " ()");
    EXPECT_EQ(text(about.Label7), UiString(kUiAppTitle));
    EXPECT_EQ(text(about.Label3), UiString(kUiPublisher));
    // The user name can be empty on some machines, and the box then shows the word for unknown.
    // The test follows the same rule so it passes on either.
    const std::string user = platform::userName();
    EXPECT_EQ(text(about.Label5),
              UiString(kUiUserPrefix) + (user.empty() ? UiString(kUiUnknown) : user));
    // Compares the start of the label with the literal text as well, since the check above would
    // still pass if the string table itself changed.
    EXPECT_EQ(text(about.Label5).substr(0, UiString(kUiUserPrefix).size()),
              testsupport::ansi("用  户:"));
    EXPECT_EQ(text(about.Label4), UiString(kUiComputerPrefix) + TAboutForm::ComputerNameText());
    EXPECT_EQ(text(about.Label6), platform::osVersionText());
    QTest::mouseClick(about.Label2, Qt::LeftButton);
    EXPECT_EQ(opened, QUrl(platform::toQString(UiString(kUiWebAddress))));
    // The button both accepts the dialog and hides it.
    QTest::mouseClick(about.Button1, Qt::LeftButton);
    EXPECT_EQ(about.result(), QDialog::Accepted);
    EXPECT_FALSE(about.isVisible());
}

} // namespace
