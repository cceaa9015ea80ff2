/*
 * Checks the main window from construction to close: which settings file and folders it takes, how
 * it places itself on the screen, and what it reopens and saves. Tests write an ini file into
 * temporary folders before they construct a TMainForm, because the constructor copies and reads
 * that file. Later start-up steps wait in Qt's event queue, so a test that needs them runs the
 * event loop or delivers the posted events itself. Closing the form writes the settings, which are
 * read back from the per-user ini file. Reading windows are replaced by fakes, handed to the form
 * through OnOpenFile, that record what the form asked of them.
 */
#include "app/main.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/inifile.h"
#include "reader/tabwindow.h"
#include "support/appmachine.h"
#include "support/testsupport.h"
#include "uitext/uistrings.h"
#include "uitext/versiontext.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMdiArea>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::TempHome;

namespace {

// A program folder and a home of its own; the options point the window at them.
// The program folder and the home; no collection is named on the command line.
struct Machine : testsupport::AppMachine {
    Machine() { openCollection = false; }
};

// The result of load() is not looked at, so callers pass defaults such as -9 that differ from the
// expected values; a missing file or key then shows up as a failed comparison.
platform::IniFile readIni(const std::string &path) {
    platform::IniFile f(path);
    f.load();
    return f;
}

// Hidden entries are included so that a leftover temporary with a dot name is noticed too. QDir
// sorts by name by default, which lets callers compare with a fixed list, and a folder that does
// not exist gives an empty list.
std::vector<std::string> folderEntries(const std::string &path) {
    std::vector<std::string> out;
    for (const QString &n : QDir(QString::fromStdString(path))
                                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden))
        out.push_back(n.toStdString());
    return out;
}

// The low byte of i * 131 repeats every 256 bytes, so by itself it would make all 4096-byte blocks
// alike. Adding i / 4096 shifts each block: byte 0 is 0, but byte 4096 is 1. A copy that repeats
// or swaps neighbouring blocks therefore differs from the source.
std::string patternBytes(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
    return s;
}

TEST(TMainFormStart, FirstStartCopiesTheIniFileByteForByte) {
    struct Row {
        const char *name;
        bool sourceExists;
        size_t size;
    };
    const Row rows[] = {
        {"no ini file beside the program: an empty file", false, 0},
        {"shorter than one 4096-byte block", true, 100},
        {"longer than one block, ending inside the second", true, 5000},
        {"exact multiple of the block", true, 8192},
    };
    for (const Row &r : rows) {
        // A new machine for each row is needed because a per-user file left by an earlier row
        // would be kept, and nothing would be copied.
        Machine m;
        const std::string bytes = patternBytes(r.size);
        if (r.sourceExists) m.program.write("lumvex.ini", bytes);
        TMainForm form(m.options());
        EXPECT_EQ(form.UserDir(), m.home.configHome() + "Lumvex/") << r.name;
        EXPECT_TRUE(form.SettingsKept()) << r.name;
        EXPECT_EQ(readFile(m.userIni()), bytes) << r.name;
        // The search history's file is made empty at start too.
        EXPECT_EQ(folderEntries(form.UserDir()),
                  (std::vector<std::string>{"history.txt", "lumvex.ini"}))
            << r.name << ": no temporary left behind";
        EXPECT_EQ(m.diagnostics.str(), "") << r.name;
    }
}

TEST(TMainFormStart, TheApplicationDataFolderIsCreatedWhenMissing) {
    Machine m;
    TMainFormOptions o = m.options();
    // Neither "fresh" nor the "Lumvex" folder inside it exists yet, so two levels have to be
    // created.
    o.appDataFolder = m.home.home() + "fresh/";
    TMainForm form(o);
    EXPECT_EQ(form.UserDir(), m.home.home() + "fresh/Lumvex/");
    EXPECT_TRUE(form.SettingsKept());
}

TEST(TMainFormStart, AnExistingPerUserFileIsNeverReplaced) {
    Machine m;
    m.program.write("lumvex.ini", "[SETUP]\nMaxOpen=3\n");
    { TMainForm first(m.options()); }
    // The first form is already destroyed here and has left its per-user copy with MaxOpen=3.
    // Changing the program's file to 7 shows which of the two the second start reads. The first
    // form was never closed, so the per-user text is still the copied one, byte for byte.
    m.program.write("lumvex.ini", "[SETUP]\nMaxOpen=7\n");
    TMainForm second(m.options());
    EXPECT_EQ(second.Config().MaxOpen, 3);
    EXPECT_EQ(readFile(m.userIni()), "[SETUP]\nMaxOpen=3\n");
}

TEST(TMainFormStart, CopyIniFileLeavesAnExistingDestinationAlone) {
    TempDir dir;
    const std::string src = dir.write("src.ini", "new");
    const std::string dest = dir.write("dest.ini", "old");
    TMainForm::CopyIniFile(src, dest);
    EXPECT_EQ(readFile(dest), "old");
    // A missing source normally yields an empty destination, as on a first start without an ini
    // file. Here that must not empty a file that already exists.
    TMainForm::CopyIniFile(dir.file("missing.ini"), dest);
    EXPECT_EQ(readFile(dest), "old");
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"dest.ini", "src.ini"}));
}

TEST(TMainFormStart, WithoutAPerUserFolderSettingsStayAtDefaultsAndAreNotWritten) {
    struct Row {
        const char *name;
        bool noFolder;     // the platform gives no application-data folder
        bool folderIsFile; // it cannot be created (read-only home, or a file in the way)
    };
    const Row rows[] = {
        {"no application-data folder", true, false},
        {"per-user folder cannot be created", false, true},
    };
    for (const Row &r : rows) {
        Machine m;
        m.program.write("lumvex.ini", "[SETUP]\nMaxOpen=3\n");
        TMainFormOptions o = m.options();
        if (r.noFolder) o.appDataFolder.clear();
        if (r.folderIsFile) o.appDataFolder = m.home.home() + "blocked/";
        // A plain file takes the name "blocked", so no folder can be created at or below that
        // path.
        if (r.folderIsFile) testsupport::writeFile(m.home.home() + "blocked", "a file");
        {
            TMainForm form(o);
            EXPECT_FALSE(form.SettingsKept()) << r.name;
            EXPECT_EQ(form.UserDir(), "") << r.name;
            // The program's own ini file says 3, yet the default of 10 is expected: without a
            // per-user copy that file is not read in its place.
            EXPECT_EQ(form.Config().MaxOpen, 10) << r.name;
            EXPECT_EQ(form.Config().MainWinState, 2) << r.name;
            form.show();
            // Closing is the point where settings would be written, so the checks below cover the
            // whole life of the window and not just its start.
            form.close();
        }
        const std::string said = m.diagnostics.str();
        // Each message ends in a newline, so one newline means that the failure was reported once,
        // at start or at close but not at both.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << r.name << ": " << said;
        EXPECT_NE(said.find("settings will not be kept"), std::string::npos) << r.name;
        EXPECT_EQ(folderEntries(m.home.configHome()), std::vector<std::string>{}) << r.name;
        if (r.folderIsFile) {
            EXPECT_EQ(readFile(m.home.home() + "blocked"), "a file");
        }
    }
}

TEST(TMainFormStart, AReadOnlyPerUserFolderIsReadButNeverWritten) {
    TempDir t;
    const std::string appData = t.path() + "config/";
    const std::string userIni = t.write("config/Lumvex/lumvex.ini", "[SETUP]\nMaxOpen=4\n");
    t.write("prog/lumvex.ini", "");
    for (const std::string &folder : {t.path(), appData, t.path() + "prog/"})
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    // Mode 0555 lets the folder be listed and entered but stops new files from being created in
    // it. The ini file itself gets 0644, so the test turns on the folder's permission and the
    // settings stay readable to other users.
    ASSERT_EQ(::chmod((appData + "Lumvex").c_str(), 0555), 0);
    ASSERT_EQ(::chmod(userIni.c_str(), 0644), 0);
    std::ostringstream said;
    {
        // Permission bits do not hold back root, so the form has to live inside this scope for the
        // read-only folder to have an effect. The scope ends before the folder's mode is changed
        // back.
        testsupport::UnprivilegedScope as;
        TMainFormOptions o;
        o.exePath = t.path() + "prog/lumvex";
        o.appDataFolder = appData;
        o.diagnostics = &said;
        TMainForm form(o);
        EXPECT_FALSE(form.SettingsKept());
        EXPECT_EQ(form.Config().MaxOpen, 4) << "the settings there are still read";
        form.show();
        form.close();
    }
    ::chmod((appData + "Lumvex").c_str(), 0755);
    // The folder is writable again by now, since removing its entries needs write permission on
    // it. The text must be unchanged although the form was shown and closed.
    EXPECT_EQ(readFile(userIni), "[SETUP]\nMaxOpen=4\n");
    const std::string lines = said.str();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
}

// ChooseTocDir tries the program folder first, then LastToc, each only if it holds a toc.xml.
// After that it takes BaseDir without looking for the file, and an empty BaseDir gives the program
// folder. For example, prog without a toc.xml, base and bare give base, because bare holds just a
// readme.
TEST(TMainFormStart, CatalogFolderChoice) {
    TempDir t;
    const std::string prog = t.path() + "prog/", base = t.path() + "base/",
                      last = t.path() + "last/", bare = t.path() + "bare/";
    t.write("withtoc/toc.xml", "<toc/>");
    t.write("last/toc.xml", "<toc/>");
    t.write("base/toc.xml", "<toc/>");
    t.write("bare/readme.txt", "");
    t.write("prog/lumvex.ini", "");
    const std::string progWithToc = t.path() + "withtoc/";
    struct Row {
        const char *name;
        std::string programDir, baseDir, lastToc, expected;
    };
    const Row rows[] = {
        {"toc.xml beside the program wins over BaseDir and LastToc", progWithToc, base, last,
         progWithToc},
        {"LastToc holding a toc.xml wins over BaseDir", prog, base, last, last},
        {"LastToc without a toc.xml leaves BaseDir", prog, base, bare, base},
        {"empty LastToc leaves BaseDir", prog, base, "", base},
        {"empty BaseDir falls back to the program folder", prog, "", "", prog},
        {"empty BaseDir, LastToc holding a toc.xml", prog, "", last, last},
        {"BaseDir need not hold a toc.xml", prog, bare, "", bare},
    };
    for (const Row &r : rows)
        EXPECT_EQ(TMainForm::ChooseTocDir(r.programDir, r.baseDir, r.lastToc), r.expected)
            << r.name;

    // A relative BaseDir is expanded against the current directory.
    const QString oldCwd = QDir::currentPath();
    // The current directory belongs to the whole process, so it is saved beforehand and put back
    // at the end; later tests would otherwise run inside a deleted folder.
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(t.path())));
    // The path is read back from Qt instead of reusing t.path(), as the system may report a
    // temporary folder under another name when a symbolic link is on the way.
    const std::string cwd = platform::withTrailingSlash(QDir::currentPath().toStdString());
    EXPECT_EQ(TMainForm::ChooseTocDir(prog, "bare/", ""), cwd + "bare/");
    EXPECT_EQ(TMainForm::ChooseTocDir(prog, "bare", ""), cwd + "bare/");
    QDir::setCurrent(oldCwd);
}

// A window just constructed, its deferred steps still queued: the program folder is its
// BASEDIR, and a folder that does not exist is named on the command line.
struct Constructed {
    // Declared before the form so that it is destroyed after it: the form's options refer to this
    // machine's folders and its diagnostics stream.
    Machine m;
    std::unique_ptr<TMainForm> form;
    Constructed() {
        // This must come before the form is made, because the constructor copies the file and
        // takes BASEDIR from the copy.
        m.program.write("lumvex.ini", "[THIS]\nBASEDIR=" + m.program.path() + "\n");
        TMainFormOptions o = m.options();
        o.arguments = {"/some/folder"};
        form = std::make_unique<TMainForm>(o);
    }
};

TEST(TMainFormStart, TheTitleIsTheProgramsNameAndVersion) {
    Constructed c;
    const std::string expected = UiString(kUiAppTitle) + " " + GetVersionText();
    EXPECT_EQ(platform::fromQString(c.form->windowTitle()), expected);
    // The nine characters are the six of the name, two blanks and the V. The expression above adds
    // just one of the blanks, so the other has to come from one of the two texts.
    EXPECT_EQ(expected.substr(0, 9), "Lumvex  V") << "two blanks before the version";
}

TEST(TMainFormStart, ConstructionTakesTheDesignSizeAndTheFoldersOfItsOptions) {
    Constructed c;
    EXPECT_EQ(c.form->size(), QSize(800, 600));
    EXPECT_EQ(c.form->ProgramDir(), c.m.program.path());
    EXPECT_EQ(c.form->TocDir(), c.m.program.path());
    EXPECT_EQ(c.form->StartArguments(), std::vector<std::string>{"/some/folder"});
}

TEST(TMainFormStart, TheClientAreaHoldsTheTabStripTheMdiAreaAndTheStatusBar) {
    Constructed c;
    // findChild matches both the type and the object name, and searches nested children too.
    // Renaming one of these objects breaks the lookup even if the widget is still there.
    EXPECT_NE(c.form->findChild<QMdiArea *>("MdiArea"), nullptr);
    EXPECT_NE(c.form->findChild<QTabBar *>("PageControl1"), nullptr);
    EXPECT_NE(c.form->findChild<QStatusBar *>("StatusBar1"), nullptr);
}

TEST(TMainFormStart, TheCatalogWindowDocksLeftAndTheOtherPanelsStayCollapsed) {
    Constructed c;
    // The catalog window is docked on the left, which expands that panel to a quarter of the
    // width; the other panels stay collapsed.
    const QWidget *left = c.form->findChild<QWidget *>("LeftDockPanel");
    ASSERT_NE(left, nullptr);
    // The design width of 800 gives 200. The panel's size is read from its maximum width because
    // the window has not been shown.
    EXPECT_EQ(left->maximumWidth(), 800 / 4);
    // isHidden tells whether the widget itself was hidden. isVisible would not do here, as it is
    // false for all children of a window that has not been shown.
    EXPECT_FALSE(c.form->findChild<QWidget *>("VSplitter")->isHidden());
    for (const char *panel : {"RightDockPanel", "TopDockPanel", "BottomDockPanel"}) {
        const QWidget *p = c.form->findChild<QWidget *>(panel);
        ASSERT_NE(p, nullptr) << panel;
        // The right panel collapses in width and the top and bottom ones in height, so either
        // limit being 1 counts.
        EXPECT_TRUE(p->maximumWidth() == 1 || p->maximumHeight() == 1) << panel << " collapsed";
    }
    for (const char *splitter : {"VSplitter1", "HSplitter", "HSplitter1"})
        EXPECT_TRUE(c.form->findChild<QWidget *>(splitter)->isHidden()) << splitter;
}

TEST(TMainFormStart, TheDeferredStepsArePostedInOrder) {
    Constructed c;
    // The deferred steps are still queued when the constructor returns.
    struct Recorder : QObject {
        std::vector<int> seen;
        // Event types outside the range from UM_LOADQZ to UM_RESTOREWINDOWS are ignored, so paint
        // or layout events do not disturb the count. Returning false passes each event on, so the
        // form still carries out its steps.
        bool eventFilter(QObject *, QEvent *e) override {
            const int t = static_cast<int>(e->type());
            if (t >= UM_LOADQZ && t <= UM_RESTOREWINDOWS) seen.push_back(t);
            return false;
        }
    } recorder;
    c.form->installEventFilter(&recorder);
    // Waiting runs the event loop, which delivers the queued steps. The filter is installed after
    // construction and still sees them all, because none is delivered before this point.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.seen.size() == 3; }));
    EXPECT_EQ(recorder.seen, (std::vector<int>{UM_LOADQZ, UM_LOADCATALOG, UM_RESTOREWINDOWS}));
    c.form->removeEventFilter(&recorder);
}

TEST(TMainFormPlacement, RulesOfMainWinState) {
    Machine m;
    TMainForm form(m.options());
    const QRect area = form.screen()->availableGeometry();
    const QSize small(400, 300);
    form.resize(small);
    // Changing the window state creates the platform window, which gives it a frame; the frame
    // is what is centred.
    (void)form.winId();
    const QSize frame = form.frameGeometry().size();
    // The space left over is halved on each side: a frame 400 wide in an area 1024 wide starts 312
    // from the area's left edge.
    const QPoint centred(area.x() + (area.width() - frame.width()) / 2,
                         area.y() + (area.height() - frame.height()) / 2);
    // A place that is neither the centre nor the stored corner, so a row that expects the window
    // to stay put can be told from one that moves it.
    const QPoint away(3, 4);
    // Stored bounds are the client's: its corner lies this far inside the frame's.
    const QPoint inFrame = form.geometry().topLeft() - form.pos();
    // pos() is the corner of the frame while geometry() is that of the client area. With a frame 2
    // wide at the left and 20 high at the top, the stored corner (10, 20) is reported by pos() as
    // (8, 0).
    const QPoint storedCorner = QPoint(10, 20) - inFrame;
    struct Row {
        const char *name;
        int mainWinState;
        QRect stored; // left, top, width, height; -1 where not recorded
        int lastMaximized;
        bool startMaximized;
        QPoint pos;
        QSize size;
        bool maximized;
    };
    // The start state is often the opposite of the expected one, so a rule that sets the state can
    // be told from one that leaves it. In the row with a bound missing, the start state and the
    // recorded one are both maximized and the window stays so; on a first start it is normal.
    const Row rows[] = {
        {"0: centred and normal, even if it was maximized", 0, QRect(10, 20, 500, 400), 1, true,
         centred, small, false},
        {"1: maximized, bounds untouched", 1, QRect(10, 20, 500, 400), 0, false, away, small, true},
        {"2 with a bound missing: centred, state untouched", 2, QRect(10, -1, 500, 400), 1, true,
         centred, small, true},
        {"2 on a first start: centred and normal", 2, QRect(-1, -1, -1, -1), 0, false, centred,
         small, false},
        {"2 with bounds, closed normal", 2, QRect(10, 20, 500, 400), 0, true, storedCorner,
         QSize(500, 400), false},
        {"2 with bounds, closed maximized: maximized over them", 2, QRect(10, 20, 500, 400), 1,
         false, storedCorner, QSize(500, 400), true},
        {"any other value acts as 2", 7, QRect(10, 20, 500, 400), 0, false, storedCorner,
         QSize(500, 400), false},
    };
    // A reference to the form's own settings, so the values written in the loop are the ones
    // ApplyMainPlacement reads.
    FMyConfig &c = form.Config();
    for (const Row &r : rows) {
        // One form serves all rows. State, place and size are set back first, or the result of the
        // previous row could pass for the result of this one.
        form.setWindowState(r.startMaximized ? Qt::WindowMaximized : Qt::WindowNoState);
        form.move(away);
        form.resize(small);
        c.MainWinState = r.mainWinState;
        c.MainWinStateLeft = r.stored.x();
        c.MainWinStateTop = r.stored.y();
        c.MainWinStateWidth = r.stored.width();
        c.MainWinStateHeight = r.stored.height();
        c.LastMainWinState = r.lastMaximized;
        form.ApplyMainPlacement();
        EXPECT_EQ(form.isMaximized(), r.maximized) << r.name;
        EXPECT_EQ(form.pos(), r.pos) << r.name;
        EXPECT_EQ(form.size(), r.size) << r.name;
    }
}

// Runs the window as the program does: shown, through its deferred start, then closed.
void runAndClose(TMainForm &form, const std::function<void()> &whileOpen = {}) {
    form.show();
    // A failed assertion leaves just this helper, and the calling test goes on. Likewise, one
    // inside whileOpen leaves just that callback, so the form is still closed afterwards.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    if (whileOpen) whileOpen();
    form.close();
}

TEST(TMainFormLifecycle, CloseWritesThePlacementAndTheNextStartRestoresIt) {
    Machine m;
    m.program.write("lumvex.ini", "[THIS]\nBASEDIR=/texts\n");
    // Kept outside the block because the first form is gone when the saved values and the second
    // form are compared with it.
    QRect firstPlacement;
    {
        TMainFormOptions o;
        o.exePath = m.program.file("lumvex"); // the real application-data folder of the home
        TMainForm form(o);
        EXPECT_EQ(form.UserDir(), m.home.configHome() + "Lumvex/");
        const QRect area = form.screen()->availableGeometry();
        const QSize frame = form.frameGeometry().size();
        EXPECT_EQ(form.size(), QSize(800, 600));
        EXPECT_EQ(form.pos(), QPoint(area.x() + (area.width() - frame.width()) / 2,
                                     area.y() + (area.height() - frame.height()) / 2))
            << "a first start is centred at the design size";
        runAndClose(form, [&] {
            EXPECT_FALSE(form.isMaximized());
            form.move(30, 40);
            form.resize(640, 480);
            // The client rectangle is recorded, not the (30, 40) passed to move(), which places
            // the frame. The stored bounds are the client's as well, so the two can be compared
            // directly.
            firstPlacement = form.geometry();
        });
    }
    const platform::IniFile saved = readIni(m.userIni());
    EXPECT_EQ(saved.readInteger("LAST", "MainWinState", -9), 0);
    EXPECT_EQ(saved.readInteger("LAST", "MainWinStateLeft", -9), firstPlacement.x());
    EXPECT_EQ(saved.readInteger("LAST", "MainWinStateTop", -9), firstPlacement.y());
    EXPECT_EQ(saved.readInteger("LAST", "MainWinStateWidth", -9), firstPlacement.width());
    EXPECT_EQ(saved.readInteger("LAST", "MainWinStateHeight", -9), firstPlacement.height());
    EXPECT_EQ(saved.readString("THIS", "BASEDIR", ""), "/texts") << "the copied file is kept";
    // The copied file had just a [THIS] section, so this one shows that closing added the settings
    // while BASEDIR was carried through.
    EXPECT_TRUE(saved.hasSection("FONT"));

    {
        TMainForm form(m.options());
        EXPECT_EQ(form.geometry(), firstPlacement) << "reopens where it was closed";
        runAndClose(form, [&] {
            // Maximizing may take effect later, so the wait keeps the window from being closed
            // while it still counts as normal.
            form.showMaximized();
            ASSERT_TRUE(QTest::qWaitFor([&] { return form.isMaximized(); }));
        });
    }
    const platform::IniFile maximized = readIni(m.userIni());
    EXPECT_EQ(maximized.readInteger("LAST", "MainWinState", -9), 1);
    EXPECT_EQ(maximized.readInteger("LAST", "MainWinStateLeft", -9), firstPlacement.x())
        << "the bounds of the last normal close remain";
    EXPECT_EQ(maximized.readInteger("LAST", "MainWinStateWidth", -9), firstPlacement.width());

    // Not shown: the constructor alone has to apply the state. The flag is tested with & because
    // other window state bits may be set, and normalGeometry() gives the bounds the window returns
    // to from maximized.
    TMainForm third(m.options());
    EXPECT_TRUE(third.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(third.normalGeometry(), firstPlacement) << "maximized over those bounds";
}

// Stands in for a reading window behind a tab.
struct FakeWindow : FTabWindow {
    std::string file;
    // These starting bounds differ from those in the tests' ini files, so they reappear in the
    // saved file when the form did not call SetBounds.
    QRect bounds{1, 2, 300, 200};
    bool maximized = false;
    int readPos = 0;
    bool root = false;
    bool boundsSet = false;
    int activated = 0;

    std::string FileName() const override { return file; }
    QRect Bounds() const override { return bounds; }
    bool IsMaximized() const override { return maximized; }
    int GetReadPos() const override { return readPos; }
    bool ShowsCatalogRoot() const override { return root; }
    void SetMaximized() override { maximized = true; }
    void SetBounds(const QRect &b) override {
        bounds = b;
        boundsSet = true;
    }
    void SetReadPos(int p) override { readPos = p; }
    void ActivateWindow() override { ++activated; }
};

struct Windows {
    // The tabs hold plain pointers to the fakes. Owning each one through a unique_ptr keeps its
    // address the same when the vector grows.
    std::vector<std::unique_ptr<FakeWindow>> all;
    // Holds each file the form asked to open, in order, including those for which the handler
    // returned no window.
    std::vector<std::string> asked;

    FakeWindow *add(QTabBar &tabs, const std::string &file) {
        all.push_back(std::make_unique<FakeWindow>());
        all.back()->file = file;
        // addTab returns the index of the new tab, which ties the fake to that tab. The form can
        // then reach the window from the tab strip at close.
        SetTabWindow(tabs, tabs.addTab(QString::fromStdString(file)), all.back().get());
        return all.back().get();
    }
    FakeWindow *find(const std::string &file) {
        for (auto &w : all)
            if (w->file == file) return w.get();
        return nullptr;
    }
};

// The files these tests reopen, made real: reopening skips what is not a readable file. T()
// puts their folder where a text says /c/.
class Texts {
public:
    Texts() {
        for (const char *name : {"a.txt", "b.txt", "gone.txt", "x.txt", "home.txt"})
            m_dir.write(name, "text");
    }
    // Replaces each "/c/" with the folder's path, which ends in a slash, so "ACTIVE=/c/b.txt"
    // becomes "ACTIVE=" followed by that folder and "b.txt". The search starts over after each
    // replacement, so the folder's path must not contain "/c/" itself.
    std::string operator()(std::string text) const {
        for (size_t at; (at = text.find("/c/")) != std::string::npos;)
            text.replace(at, 3, m_dir.path());
        return text;
    }

private:
    TempDir m_dir;
};

TEST(TMainFormLifecycle, ReopensTheLastWindowsAndRemembersThemAtClose) {
    const Texts T;
    Machine m;
    // A LASTFILE line holds left, top, width, height, reading position and a maximized flag. So
    // a.txt is to be maximized at position 42, and b.txt is to get the bounds 7, 8, 500, 350 and
    // position 99.
    m.program.write("lumvex.ini",
                    T("[LAST]\nACTIVE=/c/b.txt\n"
                      "[LASTFILE]\n/c/a.txt=5,6,400,300,42,1\n/c/gone.txt=1,1,1,1,1,0\n"
                      "/c/b.txt=7,8,500,350,99,0\n"));
    TMainForm form(m.options());
    Windows w;
    form.OnOpenFile = [&](const std::string &file) -> FTabWindow * {
        w.asked.push_back(file);
        // gone.txt exists on disk, but its opening fails here. The null result must not stop the
        // loop over the files: b.txt is still asked for after it.
        return file == T("/c/gone.txt") ? nullptr : w.add(*form.PageControl(), file);
    };
    runAndClose(form, [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.asked.size() == 3; }));
        EXPECT_EQ(w.asked,
                  (std::vector<std::string>{T("/c/a.txt"), T("/c/gone.txt"), T("/c/b.txt")}));
        FakeWindow *a = w.find(T("/c/a.txt")), *b = w.find(T("/c/b.txt"));
        ASSERT_TRUE(a && b);
        EXPECT_TRUE(a->maximized);
        EXPECT_FALSE(a->boundsSet) << "a maximized window gets no bounds";
        EXPECT_EQ(a->readPos, 42);
        EXPECT_EQ(b->bounds, QRect(7, 8, 500, 350));
        EXPECT_EQ(b->readPos, 99);
        EXPECT_EQ(a->activated, 0);
        EXPECT_EQ(b->activated, 1);

        // At close: the catalog root's window is left out; the current tab becomes ACTIVE.
        FakeWindow *home = w.add(*form.PageControl(), T("/c/home.txt"));
        home->root = true;
        // Changed after the restore, so the saved line shows whether closing asks the window for
        // its position or writes back the 99 it had read.
        b->readPos = 77;
        // The tabs are a.txt at 0, b.txt at 1 and home.txt at 2, since gone.txt never got one.
        // Index 1 therefore makes b.txt the ACTIVE file.
        form.PageControl()->setCurrentIndex(1);
    });
    const platform::IniFile saved = readIni(m.userIni());
    EXPECT_EQ(saved.readString("LAST", "ACTIVE", ""), T("/c/b.txt"));
    const auto files = saved.sectionValues("LASTFILE");
    // Asserted, not just expected, because the next lines index into the list.
    ASSERT_EQ(files.size(), 2u);
    // The bounds are the fake's starting ones and not the 5, 6, 400, 300 read from the file,
    // because a maximized window was given none. 42 and 1 come from the restore.
    EXPECT_EQ(files[0], (std::pair<std::string, std::string>{T("/c/a.txt"), "1,2,300,200,42,1"}));
    EXPECT_EQ(files[1], (std::pair<std::string, std::string>{T("/c/b.txt"), "7,8,500,350,77,0"}));
}

TEST(TMainFormLifecycle, ActiveWindowMatchingAndAnEmptyTabStrip) {
    const Texts T;
    struct Row {
        const char *name;
        std::string ini;
        std::vector<std::string> opened;
        int activatedIndex; // -1: none
    };
    // No row expects an activation; the matching case is covered by the test above. In the first
    // row x.txt is a real file but is missing from LASTFILE, so being named in ACTIVE is not
    // enough to get a file opened.
    const Row rows[] = {
        {"LastActive not reopened: none activated",
         T("[SETUP]\n[LAST]\nACTIVE=/c/x.txt\n[LASTFILE]\n/c/a.txt=1,1,1,1,1,0\n"),
         {T("/c/a.txt")},
         -1},
        {"LastActive matches exactly, not by case",
         T("[LAST]\nACTIVE=/c/A.txt\n[LASTFILE]\n/c/a.txt=1,1,1,1,1,0\n"),
         {T("/c/a.txt")},
         -1},
        {"LastOpenFile 0: nothing reopened",
         T("[SETUP]\nLastOpenFile=0\n[LAST]\nACTIVE=/c/a.txt\n[LASTFILE]\n/c/a.txt=1,1,1,1,1,0\n"),
         {},
         -1},
    };
    for (const Row &r : rows) {
        // Each row needs its own home, as the per-user ini copied in one row would otherwise be
        // used in place of the next row's file.
        Machine m;
        m.program.write("lumvex.ini", r.ini);
        TMainForm form(m.options());
        Windows w;
        form.OnOpenFile = [&](const std::string &file) -> FTabWindow * {
            w.asked.push_back(file);
            return w.add(*form.PageControl(), file);
        };
        // Delivers the deferred start-up steps now.
        QCoreApplication::sendPostedEvents(&form);
        EXPECT_EQ(w.asked, r.opened) << r.name;
        for (size_t i = 0; i < w.all.size(); ++i)
            EXPECT_EQ(w.all[i]->activated, static_cast<int>(i) == r.activatedIndex ? 1 : 0)
                << r.name;
    }

    // With no reading window open at close, ACTIVE keeps its value and LASTFILE empties.
    Machine m;
    // LastOpenFile=0 keeps the listed file from being reopened, so the tab strip is still empty at
    // close even though LASTFILE has an entry.
    m.program.write("lumvex.ini", T("[SETUP]\nLastOpenFile=0\n[LAST]\nACTIVE=/c/a.txt\n"
                                    "[LASTFILE]\n/c/a.txt=1,1,1,1,1,0\n"));
    {
        TMainForm form(m.options());
        runAndClose(form);
    }
    const platform::IniFile saved = readIni(m.userIni());
    EXPECT_EQ(saved.readString("LAST", "ACTIVE", ""), T("/c/a.txt"));
    EXPECT_TRUE(saved.sectionValues("LASTFILE").empty());
}

} // namespace
