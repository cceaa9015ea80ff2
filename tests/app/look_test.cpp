// The reading look and the collection's own resources as the main window handles them: the font
// command on a substituted face, and the missing-character store of the opened collection.
#include "app/main.h"

#include "catalog/cataunt.h"
#include "platform/fonts.h"
#include "reader/frmrvunt.h"
#include "reader/qzfile.h"
#include "reader/uqz.h"
#include "support/appmachine.h"
#include "support/testsupport.h"
#include "textview/docview.h"
#include "textview/dvstyle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>

namespace {

struct Started {
    TMainForm form;
    explicit Started(TMainFormOptions o) : form(std::move(o)) {
        form.show();
        QCoreApplication::sendPostedEvents(&form);
    }
};

// The stored face is a name the desktop lacks, drawn through its substitute. The real dialog
// must open on that substitute, and OK after a change of size alone keeps the stored name.
TEST(MainFormFonts, TheFontDialogOpensOnTheFaceDrawnAndASizeChangeKeepsTheStoredName) {
    platform::installFontSubstitutions(); // as the program does at start
    testsupport::AppMachine m;
    m.coll.write("toc.xml", "<TOC NAME=\"C\"></TOC>");
    const std::string song = testsupport::ansi("宋体");
    m.ini = "[FONT]\r\nFontName=" + song + "\r\nFontSize=12\r\n";
    Started s(m.options());
    const QString drawn = QFontInfo(QFont(QString::fromUtf8("宋体"))).family();
    ASSERT_NE(drawn, QString::fromUtf8("宋体")) << "the start substitutes the face";

    std::string openedOn;
    bool answered = false;
    // The dialog is modal: it is looked for while its loop runs, and changed as a user would.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFontDialog *>(QApplication::activeModalWidget());
        if (!dialog || answered) return;
        answered = true;
        QFont f = dialog->currentFont();
        openedOn = f.family().toStdString();
        f.setPointSize(17);
        dialog->setCurrentFont(f);
        dialog->accept();
    });
    poll.start(10);
    s.form.RunFontDialog = nullptr; // the real dialog
    s.form.Action_ChangeFont->trigger();
    ASSERT_TRUE(answered);
    EXPECT_EQ(openedOn, drawn.toStdString()) << "the dialog opens on the face the view draws with";
    EXPECT_EQ(m.saved("FONT", "FontName"), song) << "no change of face keeps the stored name";
    EXPECT_EQ(m.saved("FONT", "FontSize"), "17");

    // A face really chosen is stored as chosen.
    s.form.RunFontDialog = [](QFont &font) {
        font.setFamily(QStringLiteral("DejaVu Sans"));
        return true;
    };
    s.form.Action_ChangeFont->trigger();
    EXPECT_EQ(m.saved("FONT", "FontName"), "DejaVu Sans");
}

// The store a collection was built with wins over the one beside the program, and opening
// another catalog switches to that catalog's store, or back to the program's.
TEST(MainFormQz, TheOpenedCollectionsOwnStoreWinsAndFollowsTheCatalogOpened) {
    testsupport::AppMachine m;
    const std::string gif = qztest::sampleGif();
    ASSERT_FALSE(gif.empty());
    m.program.write("qz/qz.dat", qztest::makeQzFile({{"beside-program", gif}}));
    m.coll.write("toc.xml", "<TOC NAME=\"Own\"></TOC>");
    m.coll.write("qz/qz.dat", qztest::makeQzFile({{"own", gif}}));
    testsupport::TempDir plain;
    plain.write("toc.xml", "<TOC NAME=\"Plain\"></TOC>");
    Started s(m.options());
    // The one store the window has, whichever it reads: the entries tell which.
    auto storeOf = [&] {
        const FQzClass &q = *s.form.QzStore();
        return std::string(q.Find("own") ? "own" : "") +
               (q.Find("beside-program") ? "beside-program" : "");
    };
    EXPECT_EQ(storeOf(), "own") << "the collection's own store at start";
    std::string next;
    s.form.RunOpenTocDialog = [&](const std::string &) { return next; };
    const std::pair<std::string, const char *> opened[] = {
        {plain.file("toc.xml"), "beside-program"},
        {m.coll.file("toc.xml"), "own"},
    };
    for (const auto &[toc, store] : opened) {
        next = toc;
        s.form.Action_OpenToc->trigger();
        EXPECT_EQ(storeOf(), store) << toc;
    }
}

// A collection of one text, for the commands that act on the active reading window.
struct OneText : testsupport::AppMachine {
    OneText() {
        coll.write("toc.xml", "<TOC NAME=\"C\"><ITEM FILE=\"a.txt\">A</ITEM></TOC>");
        coll.write("a.txt", "first line\r\nsecond line\r\n");
        ini = "[FONT]\r\nFontSize=12\r\n";
    }
};

// The zoom keys step the reading size and store it as the font's size; Ctrl+Backspace goes
// back to the size the start (or the font command) set.
TEST(MainFormView, ZoomKeysStepTheStoredReadingSize) {
    OneText m;
    Started s(m.options());
    QApplication::setActiveWindow(&s.form);
    TFrmRv *w = s.form.OpenFile(m.coll.file("a.txt"));
    ASSERT_TRUE(w);
    w->DocView1->setFocus();
    const std::pair<QKeyCombination, const char *> steps[] = {
        {Qt::CTRL | Qt::Key_Equal, "13"},
        {Qt::CTRL | Qt::Key_Equal, "14"},
        {Qt::CTRL | Qt::Key_Minus, "13"},
        {Qt::CTRL | Qt::Key_Backspace, "12"},
    };
    for (const auto &[key, size] : steps) {
        QTest::keyClick(w->DocView1, key.key(), key.keyboardModifiers());
        EXPECT_EQ(m.saved("FONT", "FontSize"), size) << QKeySequence(key).toString().toStdString();
    }
    // Ctrl with the wheel over the text steps it too.
    const QPoint at = w->DocView1->rect().center();
    QWheelEvent wheel(at, w->DocView1->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w->DocView1->viewport(), &wheel);
    EXPECT_EQ(m.saved("FONT", "FontSize"), "13") << "Ctrl+wheel";
    // The status line names the active text and its place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.form.LbReadingPlace->text().contains(QStringLiteral("行 1 /")); }))
        << s.form.LbReadingPlace->text().toStdString();
    EXPECT_TRUE(s.form.LbReadingPlace->text().startsWith(QStringLiteral("A")));
}

// A preset sets the reading colours in one go, in the keys the background dialog writes.
TEST(MainFormView, ThemesStoreTheFontAndBackgroundColours) {
    OneText m;
    m.ini += "BkType=1\r\n";
    Started s(m.options());
    s.form.Action_NightTheme->trigger();
    EXPECT_EQ(m.saved("FONT", "BkType"), "0") << "a solid background: a picture would cover it";
    const std::string night = m.saved("FONT", "BkColor");
    EXPECT_LT(std::stoi(night), 0x404040) << "dark";
    EXPECT_GT(std::stoi(m.saved("FONT", "FontColor")), 0x808080) << "light letters";
    s.form.Action_SepiaTheme->trigger();
    EXPECT_NE(m.saved("FONT", "BkColor"), night);
}

// The maximised switch is written only once changed, and texts then open maximised.
TEST(MainFormView, TheMaximisedSwitchOpensTextsMaximisedAndIsStoredOnceChanged) {
    OneText m;
    Started s(m.options());
    s.form.Action_ZoomIn->trigger(); // a save of the settings
    EXPECT_EQ(m.saved("SETUP", "ReadingMaximized"), "<none>");
    s.form.Action_ReadingMaximized->trigger();
    EXPECT_EQ(m.saved("SETUP", "ReadingMaximized"), "1");
    TFrmRv *w = s.form.OpenFile(m.coll.file("a.txt"));
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->IsMaximized());
}

// Catalogs opened go to the head of the recent list, each once, at most eight kept.
TEST(MainFormView, RecentCatalogsKeepTheLastEightOpenedLatestFirst) {
    OneText m;
    Started s(m.options());
    std::vector<std::unique_ptr<testsupport::TempDir>> others;
    for (int i = 0; i < 9; ++i) {
        others.push_back(std::make_unique<testsupport::TempDir>());
        others.back()->write("toc.xml", "<TOC NAME=\"O\"></TOC>");
    }
    std::string next;
    s.form.RunOpenTocDialog = [&](const std::string &) { return next; };
    for (const auto &dir : others) {
        next = dir->file("toc.xml");
        s.form.Action_OpenToc->trigger();
    }
    next = others[7]->file("toc.xml"); // again: moves to the head, not listed twice
    s.form.Action_OpenToc->trigger();
    EXPECT_EQ(m.saved("RECENT", "TOC1"), others[7]->path());
    EXPECT_EQ(m.saved("RECENT", "TOC2"), others[8]->path());
    EXPECT_EQ(m.saved("RECENT", "TOC3"), others[6]->path());
    EXPECT_EQ(m.saved("RECENT", "TOC8"), others[1]->path()) << "the first two fell off";
    EXPECT_EQ(m.saved("RECENT", "TOC9"), "<none>");
    // The menu lists them and opens one.
    s.form.Menu_Recent->popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.form.Menu_Recent->isVisible(); }));
    ASSERT_EQ(s.form.Menu_Recent->actions().size(), 8);
    s.form.Menu_Recent->actions().at(2)->trigger();
    s.form.Menu_Recent->hide();
    EXPECT_EQ(s.form.TocWindow()->Directory, others[6]->path());
}

// Save as writes the active text through the export: its lines as text, a page as HTML.
TEST(MainFormView, SaveAsWritesTheActiveTextAsTextAndAsHtml) {
    OneText m;
    Started s(m.options());
    ASSERT_TRUE(s.form.OpenFile(m.coll.file("a.txt")));
    testsupport::TempDir out;
    for (const bool html : {false, true}) {
        const std::string file = out.file(html ? "a.html" : "a.txt");
        s.form.RunSaveDialog = [&](const std::string &, bool asHtml) {
            EXPECT_EQ(asHtml, html);
            return file;
        };
        (html ? s.form.Action_SaveHtml : s.form.Action_SaveText)->trigger();
        const std::string written = testsupport::readFile(file);
        EXPECT_NE(written.find("second line"), std::string::npos) << file;
        EXPECT_EQ(written.find("<") != std::string::npos, html) << file;
    }
}

// The dialog is offered the text's title as a name a folder can hold, beside the last save of
// this run (the home before the first), not the file's own name in the working directory.
TEST(MainFormView, SaveAsSuggestsTheTitleAsASafeNameInTheFolderOfTheLastSave) {
    const std::string longTitle(150, 'x');
    const std::string han = "元日";
    std::string longHan;
    for (int i = 0; i < 60; ++i)
        longHan += han; // 120 characters, 360 bytes of UTF-8
    struct Row {
        const char *name;
        std::string title, file, suggested; // the title as the catalog has it
    };
    const Row rows[] = {
        {"the title, not the file's name", han, "07.txt", han},
        {"a slash would name a folder", "a/b", "b.txt", "a_b"},
        {"a leading dot would hide the file", " ..hidden ", "c.txt", "hidden"},
        {"a control character", "tab&#9;in", "d.txt", "tab in"},
        {"a long title is cut to 100 characters", longTitle, "e.txt", std::string(100, 'x')},
        {"a long Han title is cut to what a name's bytes hold", longHan, "f.txt", ""},
        {"nothing left of the title gives the file's name", " . ", "g.txt", "g"},
        {"no title gives the file's name, not its path", "", "h.txt", "h"},
    };
    testsupport::AppMachine m;
    std::string toc = "<TOC NAME=\"C\" ENCODING=\"UTF-8\">";
    for (const Row &r : rows) {
        toc += "<ITEM FILE=\"" + r.file + "\">" + r.title + "</ITEM>";
        m.coll.write(r.file, "text\r\n");
    }
    m.coll.write("toc.xml", toc + "</TOC>");
    Started s(m.options());
    const std::string home = QDir::homePath().toStdString() + "/";
    for (const Row &r : rows) {
        ASSERT_TRUE(s.form.OpenFile(m.coll.file(r.file))) << r.name;
        std::string suggested;
        s.form.RunSaveDialog = [&](const std::string &path, bool) {
            suggested = path;
            return std::string(); // cancelled
        };
        s.form.Action_SaveText->trigger();
        ASSERT_EQ(suggested.substr(0, home.size()), home) << r.name << ": " << suggested;
        const std::string name = suggested.substr(home.size());
        if (!r.suggested.empty()) {
            EXPECT_EQ(name, r.suggested + ".txt") << r.name;
            continue;
        }
        // Han characters in full, and a name with its extension within 255 bytes.
        const QString q = QString::fromStdString(name);
        EXPECT_TRUE(q.startsWith(QString::fromUtf8("元日元日"))) << r.name << ": " << name;
        EXPECT_TRUE(q.endsWith(QStringLiteral("日.txt"))) << r.name << ": " << name;
        EXPECT_LE(name.size() + 1, 255u) << r.name << ": " << name; // ".html" is one byte more
    }
    // A save goes where the user put it, and the next suggestion follows.
    testsupport::TempDir out;
    ASSERT_TRUE(s.form.OpenFile(m.coll.file("07.txt")));
    s.form.RunSaveDialog = [&](const std::string &, bool) { return out.file("saved.html"); };
    s.form.Action_SaveHtml->trigger();
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(out.file("saved.html"))));
    std::string suggested;
    s.form.RunSaveDialog = [&](const std::string &path, bool) {
        suggested = path;
        return std::string();
    };
    s.form.Action_SaveHtml->trigger();
    EXPECT_EQ(suggested, out.file(han + ".html"));
}

// The default preset gives back the colours of a first start after another preset, in the
// settings and in the style the reading windows draw with.
TEST(MainFormView, TheDefaultColoursAreThoseOfAFirstStart) {
    OneText m; // its [FONT] names no colour, as a first start has none
    Started s(m.options());
    const textview::TDVStyle &style = *s.form.DVStyle();
    auto textColour = [&] { return style.GetTextStyle(style.Tag).Color; };
    const int firstText = s.form.Config().MainFont.FontColor;
    const int firstBack = s.form.Config().MainFont.BkColor;
    ASSERT_EQ(textColour(), firstText);
    ASSERT_EQ(style.Color, firstBack);
    s.form.Action_NightTheme->trigger();
    ASSERT_NE(style.Color, firstBack);
    ASSERT_NE(textColour(), firstText);
    s.form.Action_DefaultTheme->trigger();
    EXPECT_EQ(style.Color, firstBack);
    EXPECT_EQ(textColour(), firstText);
    EXPECT_EQ(m.saved("FONT", "FontColor"), std::to_string(firstText));
    EXPECT_EQ(m.saved("FONT", "BkColor"), std::to_string(firstBack));
    EXPECT_EQ(m.saved("FONT", "BkType"), "0");
    // It stands with the other presets in the View menu.
    const QList<QAction *> view = s.form.Menu_View->actions();
    EXPECT_EQ(view.indexOf(s.form.Action_DefaultTheme), view.indexOf(s.form.Action_SepiaTheme) + 1);
}

// Esc leaves full screen only when nothing inside takes it: first the find bar closes, and
// only the next Esc brings back the bars and the tool windows.
TEST(MainFormView, EscClosesTheFindBarFirstAndThenLeavesFullScreen) {
    OneText m;
    Started s(m.options());
    QApplication::setActiveWindow(&s.form);
    TFrmRv *w = s.form.OpenFile(m.coll.file("a.txt"));
    ASSERT_TRUE(w);
    w->DocView1->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->DocView1->hasFocus(); }));
    auto barsShown = [&] {
        return s.form.menuBar()->isVisible() && s.form.statusBar()->isVisible() &&
               s.form.ToolBar1->isVisible() && s.form.TocWindow()->isVisible();
    };
    ASSERT_TRUE(barsShown());
    // Esc outside full screen changes nothing.
    QTest::keyClick(w->DocView1, Qt::Key_Escape);
    EXPECT_FALSE(s.form.isFullScreen());
    EXPECT_TRUE(barsShown());

    QTest::keyClick(w->DocView1, Qt::Key_F11);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.form.isFullScreen(); }));
    EXPECT_FALSE(s.form.menuBar()->isVisible());
    EXPECT_FALSE(s.form.TocWindow()->isVisible());

    QTest::keyClick(w->DocView1, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->FindBarText->hasFocus(); }));
    QTest::keyClick(w->FindBarText, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->FindBarShown(); }));
    EXPECT_TRUE(s.form.isFullScreen()) << "that Esc was the find bar's";
    EXPECT_FALSE(s.form.menuBar()->isVisible());

    ASSERT_TRUE(QTest::qWaitFor([&] { return w->DocView1->hasFocus(); }));
    QTest::keyClick(w->DocView1, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.form.isFullScreen(); }));
    EXPECT_TRUE(barsShown());
    EXPECT_FALSE(s.form.Action_FullScreen->isChecked());
    // F11 still goes both ways.
    QTest::keyClick(w->DocView1, Qt::Key_F11);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.form.isFullScreen(); }));
    QTest::keyClick(w->DocView1, Qt::Key_F11);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.form.isFullScreen(); }));
    EXPECT_TRUE(barsShown());
}

} // namespace
