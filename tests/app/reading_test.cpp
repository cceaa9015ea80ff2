// The main window's reading windows: one tab each, activation both ways, links, and the windows
// of the last close coming back with their place and reading position.
#include "app/main.h"

#include "platform/inifile.h"
#include "reader/frmrvunt.h"
#include "reader/tabwindow.h"
#include "support/appmachine.h"
#include "support/testsupport.h"
#include "textview/docview.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QSlider>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <QPointer>

#include <sys/stat.h>

#include <sstream>

using testsupport::TempDir;
using testsupport::TempHome;

namespace {

// These tests run TMainForm inside the test process over a small temporary collection and check
// its tabs, MDI windows, status line and saved settings. A test that needs settings writes
// lumvex.ini to the program folder before it builds the form; what the form saves at close is read
// from the configuration folder instead. Restored windows and command-line files are looked for
// only after the form has been shown and its posted events delivered. Deletions are waited for,
// since a closed window does not leave at once.
struct Machine : testsupport::AppMachine {
    Machine() {
        openCollection = false;
        coll.write("toc.xml", "<TOC NAME=\"t\"></TOC>");
        std::string lines;
        // The 400 lines give the text room to scroll, which the stored reading position of 2500
        // and the auto-scroll test both need.
        for (int i = 0; i < 400; ++i)
            lines += "line\r\n";
        // The link reads sub/b.txt although its text lies in vol, and no vol/sub/b.txt exists, so
        // it can be followed only from the collection's top folder.
        coll.write("vol/a.txt", "see <LINK file=sub/b.txt>b</LINK>\r\n" + lines);
        coll.write("sub/b.txt", "bee");
    }
};

// An MDI area wraps the widget it is given in a QMdiSubWindow, which becomes the widget's parent.
// The result is null for a window that stands on its own.
QMdiSubWindow *frameOf(TFrmRv *w) {
    return qobject_cast<QMdiSubWindow *>(w->parentWidget());
}

TEST(MainFormReading, EachWindowHasOneTabAndActivationGoesBothWays) {
    Machine s;
    TMainForm form(s.options());
    form.show();
    // Delivers what the form has posted to itself while starting, so that none of it runs in the
    // middle of the steps below. Events posted to other objects stay queued.
    QCoreApplication::sendPostedEvents(&form);
    auto *mdi = form.findChild<QMdiArea *>("MdiArea");
    QTabBar &tabs = *form.PageControl();

    TFrmRv *a = form.OpenFile(s.coll.file("vol/a.txt"));
    TFrmRv *b = form.OpenFile(s.coll.file("sub/b.txt"));
    ASSERT_TRUE(a && b);
    ASSERT_EQ(tabs.count(), 2);
    EXPECT_EQ(TabWindow(tabs, 0), static_cast<FTabWindow *>(a));
    EXPECT_EQ(TabWindow(tabs, 1), static_cast<FTabWindow *>(b));
    EXPECT_EQ(tabs.tabText(0).toStdString(), s.coll.file("vol/a.txt"));
    EXPECT_EQ(mdi->activeSubWindow(), frameOf(b));
    EXPECT_EQ(tabs.currentIndex(), 1);
    EXPECT_FALSE(a->DocView1->Items().empty()) << "loaded";

    // Window b is active here, so the click has a real change to make. It goes through the tab
    // bar's own mouse handling, as a user's click does.
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(0).center());
    EXPECT_EQ(mdi->activeSubWindow(), frameOf(a)) << "a tab click brings its window forward";
    EXPECT_EQ(tabs.currentIndex(), 0);

    mdi->setActiveSubWindow(frameOf(b));
    EXPECT_EQ(tabs.currentIndex(), 1) << "an activated window selects its tab";

    // Opening a file that is already open gives back the existing window and brings it forward:
    // the count stays at 2 and the current tab moves from 1 to 0.
    EXPECT_EQ(form.OpenFile(s.coll.file("vol/a.txt")), a) << "one window per file";
    EXPECT_EQ(tabs.count(), 2);
    EXPECT_EQ(tabs.currentIndex(), 0);

    // Closing takes effect in stages, so the tab and the MDI frame are each waited for. The tab of
    // b slides from index 1 to 0, and a must not be used after this.
    frameOf(a)->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs.count() == 1; }));
    EXPECT_EQ(TabWindow(tabs, 0), static_cast<FTabWindow *>(b)) << "the closed window's tab went";
    ASSERT_TRUE(QTest::qWaitFor([&] { return mdi->subWindowList().size() == 1; }));
}

TEST(MainFormReading, ALinkOpensItsTargetInTheCollectionFolder) {
    Machine s;
    TMainForm form(s.options());
    form.show();
    TFrmRv *a = form.OpenFile(s.coll.file("vol/a.txt"));
    ASSERT_TRUE(a);
    EXPECT_EQ(TMainForm::CollectionFolderOf(s.coll.file("vol/a.txt")), s.coll.path());
    ASSERT_FALSE(a->DocView1->Jumps().empty());
    // Calls the handler that a click on the link would reach, with the number of the first link
    // found in the text. The target is then waited for rather than expected on return.
    a->DocView1->OnJump(a->DocView1, a->DocView1->Jumps()[0].JumpNumber);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.FindWindowByFile(s.coll.file("sub/b.txt")); }));
    EXPECT_EQ(form.PageControl()->count(), 2);
    EXPECT_EQ(form.PageControl()->currentIndex(), 1);
}

TEST(MainFormReading, PlacementAndReadingPositionSurviveARestart) {
    Machine s;
    const std::string file = s.coll.file("vol/a.txt");
    // The entry holds left, top, width and height, then the reading position, here 2500.
    s.program.write("lumvex.ini",
                    "[LAST]\nACTIVE=" + file + "\n[LASTFILE]\n" + file + "=10,20,300,200,2500,0\n");
    // Declared outside the block because the saved entry is compared with it after the form is
    // gone.
    int pos = -1;
    {
        TMainForm form(s.options());
        form.show();
        QCoreApplication::sendPostedEvents(&form);
        TFrmRv *w = form.FindWindowByFile(file);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->Bounds(), QRect(10, 20, 300, 200));
        // The position the window really took is kept, since it may differ a little from the one
        // stored. If it were 2490, the saved entry would have to read "10,20,300,200,2490,0".
        pos = w->GetReadPos();
        // Within one step of the stored position, the text being 400 lines long.
        EXPECT_NEAR(pos, 2500, 30);
        form.close();
    }
    platform::IniFile saved(s.home.configHome() + "Lumvex/lumvex.ini");
    saved.load();
    EXPECT_EQ(saved.readString("LASTFILE", file, ""),
              "10,20,300,200," + std::to_string(pos) + ",0");
}

// The elements follow one another without a line break, so the whole text is a single line.
std::string manyMissingPictures(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "<PIC>missing.png</PIC>";
    return text;
}

// A text naming a missing picture at every element once showed a box per element, one after
// another, and the main window could not be closed until all were answered.
TEST(MainFormReading, ATextWithManyMissingPicturesSaysSoOnceWithoutABox) {
    Machine s;
    const std::string file = s.coll.write("vol/pics.txt", manyMissingPictures(3000));
    TMainForm form(s.options());
    form.show();
    QCoreApplication::sendPostedEvents(&form);
    std::vector<QString> said;
    // Connected only after the startup events, so messages of the start are not counted. Empty
    // messages are skipped because they merely clear the line.
    QObject::connect(form.statusBar(), &QStatusBar::messageChanged, &form, [&](const QString &m) {
        if (!m.isEmpty()) said.push_back(m);
    });
    int boxes = 0;
    QTimer answer;
    // A modal box runs an event loop of its own, in which this timer still fires. It counts the
    // box and closes it; without it, a box would hold up OpenFile and the test would hang instead
    // of failing.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            ++boxes;
            box->close();
        }
    });
    answer.start(10);
    TFrmRv *w = form.OpenFile(file);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(boxes, 0);
    ASSERT_EQ(said.size(), 1u);
    // The picture is looked for in an images folder beside the text, hence vol/images and not the
    // collection's top.
    EXPECT_EQ(said[0].toStdString(), "Open Picture Error:" + s.coll.file("vol/images/missing.png"));
    form.close();
    EXPECT_FALSE(form.isVisible());
}

TEST(MainFormReading, AReadingWindowOnItsOwnShowsOneBoxPerLoad) {
    Machine s;
    const std::string file = s.coll.write("vol/pics.txt", manyMissingPictures(200));
    // No main form exists here, so there is no status line to take the message and the window
    // shows a box itself. The file name is set by hand because LoadFile takes no argument.
    TFrmRv w;
    w.FFileName = file;
    w.show();
    int boxes = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            ++boxes;
            box->close();
        }
    });
    answer.start(10);
    w.LoadFile();
    EXPECT_EQ(boxes, 1);
    // The second load of the same window must raise the count from 1 to 2, so having told the user
    // once may not silence later loads.
    w.LoadFile();
    EXPECT_EQ(boxes, 2) << "each load says it again, once";
}

TEST(MainFormRestore, OnlyReadableRegularFilesComeBackEachOnceAndNoMoreThanMaxOpen) {
    TempDir t;
    const std::string a = t.write("a.txt", "a"), b = t.write("b.txt", "b"),
                      c = t.write("c.txt", "c"), locked = t.write("locked.txt", "x");
    ASSERT_EQ(::chmod(locked.c_str(), 0000), 0);
    // The folder itself must stay open to other users. Otherwise the files that should come back
    // would be out of reach too, once the rows run without privileges.
    ASSERT_EQ(::chmod(t.path().c_str(), 0755), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, so code that opened it
    // would hang the test.
    const std::string fifo = t.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Only the name and the left edge vary; the left edge lets the duplicate check below tell two
    // entries for one file apart.
    auto entry = [](const std::string &file, int left = 0) {
        return LastFile{file, left, 0, 100, 100, 0, 0};
    };
    struct Row {
        const char *name;
        std::vector<LastFile> files;
        int maxOpen;
        std::vector<std::string> expected;
    };
    // Order matters in the expected lists. For a, b, a the later a is kept and the earlier one
    // dropped, giving b, a; for a, b, c with a limit of 2 the first is dropped, giving b, c.
    const Row rows[] = {
        {"a missing file", {entry(a), entry(t.file("gone.txt")), entry(b)}, 10, {a, b}},
        {"a folder", {entry(t.path()), entry(a)}, 10, {a}},
        {"a FIFO is looked at, never opened", {entry(fifo), entry(a)}, 10, {a}},
        {"a file the user may not read", {entry(locked), entry(a)}, 10, {a}},
        {"an empty name", {entry(""), entry(a)}, 10, {a}},
        {"the same file twice comes once", {entry(a), entry(b), entry(a)}, 10, {b, a}},
        {"more than MaxOpen: the last ones", {entry(a), entry(b), entry(c)}, 2, {b, c}},
    };
    // Root can read a file whatever its mode bits say, which would spoil the locked row. The scope
    // starts after the files are prepared and, being declared later, ends before the temporary
    // folder is removed.
    testsupport::UnprivilegedScope as;
    for (const Row &r : rows) {
        std::vector<std::string> got;
        for (const LastFile &f : TMainForm::FilesToRestore(r.files, r.maxOpen))
            got.push_back(f.FileName);
        EXPECT_EQ(got, r.expected) << r.name;
    }
    const auto twice = TMainForm::FilesToRestore({entry(a, 1), entry(a, 2)}, 10);
    ASSERT_EQ(twice.size(), 1u);
    EXPECT_EQ(twice[0].Left, 2) << "the placement it was given last";
}

// Thousands of entries, most of them nothing a window can show, as a damaged or hand-grown
// settings file holds them: the start opens a bounded number of windows, and only real files
// are saved back.
TEST(MainFormRestore, ALongDamagedListOpensFewWindowsAndSavesOnlyRealFiles) {
    Machine s;
    std::string list = "[SETUP]\nMaxOpen=3\n[LASTFILE]\n";
    std::vector<std::string> real;
    // Every fourth name gets a file, so real holds 1000 paths and real[k] is many/f followed by
    // 4k. The other 3000 names are listed without existing.
    for (int i = 0; i < 4000; ++i) {
        const std::string name = "many/f" + std::to_string(i) + ".txt";
        if (i % 4 == 0) real.push_back(s.coll.write(name, "one line\r\n"));
        list += (i % 4 == 0 ? real.back() : s.coll.file(name)) + "=0,0,300,200,0,0\n";
    }
    // The list ends with a folder, after the missing f3997 to f3999. The last real files must
    // still be chosen, so entries that cannot be opened may not use up the limit of 3.
    list += s.coll.path() + "=0,0,300,200,0,0\n";
    s.program.write("lumvex.ini", list);
    {
        TMainForm form(s.options());
        std::vector<std::string> asked;
        // Stands in for the form's opener before the startup events run, noting each request and
        // then opening the file as usual. This shows which files were asked for, which the windows
        // left at the end would not.
        form.OnOpenFile = [&](const std::string &file) -> FTabWindow * {
            asked.push_back(file);
            return form.OpenFile(file);
        };
        form.show();
        QCoreApplication::sendPostedEvents(&form);
        // The last three real files, in list order: f3988, f3992 and f3996.
        EXPECT_EQ(asked, (std::vector<std::string>{real[997], real[998], real[999]}));
        form.close();
    }
    platform::IniFile saved(s.home.configHome() + "Lumvex/lumvex.ini");
    saved.load();
    const auto files = saved.sectionValues("LASTFILE");
    // The size is asserted first because the loop indexes real from 997 on, and a fourth entry
    // would read past its end.
    ASSERT_EQ(files.size(), 3u);
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(files[i].first, real[997 + i]);
}

TEST(MainFormReading, AWindowClosedByTheLimitLeavesTheMdiArea) {
    Machine s;
    s.program.write("lumvex.ini", "[SETUP]\nMaxOpen=2\n");
    const std::string c = s.coll.write("c.txt", "c");
    TMainForm form(s.options());
    form.show();
    QCoreApplication::sendPostedEvents(&form);
    auto *mdi = form.findChild<QMdiArea *>("MdiArea");
    TFrmRv *a = form.OpenFile(s.coll.file("vol/a.txt"));
    TFrmRv *b = form.OpenFile(s.coll.file("sub/b.txt"));
    ASSERT_TRUE(a && b);
    // Loaded in earlier seconds, a first: the limit closes only windows older than now.
    a->FLoadTime -= 100;
    // With a set back 100 seconds and b only 50, a is clearly the older, so which window the limit
    // closes does not depend on how fast the test runs.
    b->FLoadTime -= 50;
    // A QPointer turns null when its object is deleted, so the wait below can watch the frame
    // without touching freed memory.
    QPointer<QMdiSubWindow> frameA = frameOf(a);
    // The third window exceeds the limit of 2, so the oldest has to go: its tab, its frame and its
    // entry in the search by file name.
    ASSERT_TRUE(form.OpenFile(c));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frameA.isNull(); }))
        << "the closed window's frame is deleted";
    EXPECT_EQ(form.PageControl()->count(), 2);
    EXPECT_EQ(mdi->subWindowList().size(), 2);
    EXPECT_EQ(form.FindWindowByFile(s.coll.file("vol/a.txt")), nullptr);
}

TEST(MainFormReading, FilesOnTheCommandLineOpenAsReadingWindows) {
    Machine s;
    TMainFormOptions o = s.options();
    // One argument of each kind: a file, a folder with a catalog, and a name that does not exist.
    // Only the first may become a tab.
    o.arguments = {s.coll.file("sub/b.txt"), s.coll.path(), s.coll.file("missing.txt")};
    TMainForm form(o);
    form.show();
    QCoreApplication::sendPostedEvents(&form);
    ASSERT_EQ(form.PageControl()->count(), 1) << "a missing file opens nothing";
    EXPECT_EQ(TabWindow(*form.PageControl(), 0)->FileName(), s.coll.file("sub/b.txt"));
    EXPECT_EQ(form.TocDir(), s.coll.path()) << "the folder is the collection opened";
}

// What the command line names that cannot be opened is said on the diagnostics, a line each
// with the name as given, and in the status line once the window shows; the rest still opens.
TEST(MainFormReading, ArgumentsThatNameNothingOrNoCollectionAreTold) {
    TempDir other;
    other.write("note.txt", "x");
    ASSERT_EQ(::mkfifo((other.path() + "fifo").c_str(), 0600), 0);
    TempDir iniOnly;
    // The file is empty, and its row expects no message, so having a toc.ini is enough for the
    // folder to pass as a collection.
    iniOnly.write("toc.ini", "");
    TempDir good;
    good.write("toc.xml", "<TOC NAME=\"g\"></TOC>");
    // The path ends in a separator, while the messages name the folder without it, so the last
    // character is cut off.
    const std::string otherFolder = other.path().substr(0, other.path().size() - 1);
    struct Row {
        const char *name;
        std::vector<std::string> arguments;
        std::string diagnostics, status;
    };
    const std::string typo = "lumvex-test-no-such-folder"; // relative, as typed
    // The two channels join several messages differently: diagnostics end each with a line break,
    // while the status line puts a full-width semicolon between them. Rows with two empty strings
    // check that good arguments cause no message at all.
    const Row rows[] = {
        {"a typing error in a folder's name",
         {typo},
         "lumvex: " + typo + ": no such file or folder\n",
         "找不到：" + typo},
        {"a missing file among files that open",
         {other.file("note.txt"), other.file("gone.txt")},
         "lumvex: " + other.file("gone.txt") + ": no such file or folder\n",
         "找不到：" + other.file("gone.txt")},
        {"two missing ones, one line each",
         {typo, "/no/such/file.txt"},
         "lumvex: " + typo +
             ": no such file or folder\nlumvex: /no/such/file.txt: no such file "
             "or folder\n",
         "找不到：" + typo + "；找不到：/no/such/file.txt"},
        {"neither a file nor a folder",
         {other.file("fifo")},
         "lumvex: " + other.file("fifo") + ": not a file or folder\n",
         "不是文件或文件夹：" + other.file("fifo")},
        {"a folder without a catalog",
         {other.path()},
         "lumvex: no catalog (toc.xml or toc.ini) in " + otherFolder + "\n",
         "没有目录（toc.xml 或 toc.ini）：" + otherFolder},
        {"a folder with the ini catalog only", {iniOnly.path()}, "", ""},
        {"files and a collection that all open", {good.path(), other.file("note.txt")}, "", ""},
    };
    for (const Row &r : rows) {
        // A fresh machine for each row keeps diagnostics and saved settings of one row out of the
        // next.
        Machine m;
        TMainFormOptions o = m.options();
        o.arguments = r.arguments;
        TMainForm form(o);
        // Checked before show, so the constructor itself must have written the diagnostics. The
        // status line is checked only after the startup events.
        EXPECT_EQ(m.diagnostics.str(), r.diagnostics) << r.name << ": said at once";
        form.show();
        QCoreApplication::sendPostedEvents(&form);
        EXPECT_EQ(form.statusBar()->currentMessage().toStdString(), r.status) << r.name;
        EXPECT_TRUE(form.isVisible()) << r.name;
    }
}

} // namespace

namespace {

// The tool bar's commands act on the window of the active tab, and its buttons show that
// window's state: activation and the end of a text release the auto-scroll button.
TEST(MainFormReading, AutoScrollAndSmoothFollowTheActiveWindow) {
    Machine s;
    TMainForm form(s.options());
    form.show();
    QCoreApplication::sendPostedEvents(&form);
    // Triggering a checkable action flips it at once, so without a window the form has to set it
    // back for the button to stay released.
    form.Action_AutoScroll->trigger();
    EXPECT_FALSE(form.Action_AutoScroll->isChecked()) << "no window, nothing runs";

    TFrmRv *a = form.OpenFile(s.coll.file("vol/a.txt"));
    ASSERT_TRUE(a);
    form.Action_AutoScroll->trigger();
    EXPECT_TRUE(a->AutoScrolling());
    EXPECT_TRUE(form.Action_AutoScroll->isChecked());
    form.Tb_AutoScrollStep->setValue(50);
    EXPECT_TRUE(a->AutoScrolling()) << "a new speed keeps it running";
    form.Action_AutoScroll->trigger();
    EXPECT_FALSE(a->AutoScrolling());
    EXPECT_FALSE(form.Action_AutoScroll->isChecked());

    // Scrolling is started again so that opening b has something to stop. Both the window and the
    // button must let go, or the button would claim that b is scrolling.
    form.Action_AutoScroll->trigger();
    ASSERT_TRUE(a->AutoScrolling());
    TFrmRv *b = form.OpenFile(s.coll.file("sub/b.txt"));
    ASSERT_TRUE(b);
    EXPECT_FALSE(a->AutoScrolling()) << "activating another window stops it";
    EXPECT_FALSE(form.Action_AutoScroll->isChecked());

    // Unlike auto-scroll, this setting outlives a change of window. It is switched on while b is
    // active, so a gets it only through its activation, and switching it off afterwards acts on a.
    form.Action_Smooth->trigger();
    EXPECT_TRUE(b->DocView1->Smooth);
    a->ActivateWindow();
    EXPECT_TRUE(a->DocView1->Smooth) << "an activated window takes the button's setting";
    form.Action_Smooth->trigger();
    EXPECT_FALSE(a->DocView1->Smooth);
}

} // namespace
