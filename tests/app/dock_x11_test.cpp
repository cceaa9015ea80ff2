// The reader's main window under its own X server, driven by real X input events: the catalog
// window dragged by its caption from the left edge to the right edge of the main window docks
// there; under a window manager, the floating catalog window has no frame of the manager's, and
// its own caption still floats, docks and toggles it. The docking tests run lumvex-dockreport,
// the same window telling where the catalog window is; the last one runs the program itself.
#include "platform/inifile.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct TRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The last "dock: catalog PLACE STATE caption X Y W H right-panel X Y W H" line of the output.
struct TDockReport {
    std::string place, state;
    TRect caption, rightPanel;
    bool valid = false;
};

TDockReport lastReport(const std::string &output) {
    TDockReport r;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string dock, catalog, caption, right;
        TDockReport next;
        if (in >> dock >> catalog >> next.place >> next.state >> caption >> next.caption.x >>
                next.caption.y >> next.caption.w >> next.caption.h >> right >> next.rightPanel.x >>
                next.rightPanel.y >> next.rightPanel.w >> next.rightPanel.h &&
            dock == "dock:") {
            next.valid = true;
            r = next;
        }
    }
    return r;
}

// An X server of its own on a free display, which it names itself.
class TXServer {
public:
    bool start(std::string &why) {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            why = "Xvfb is not installed (scripts/deps.sh installs the package xvfb)";
            return false;
        }
        m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"),
                              QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
        if (!m_server.waitForStarted(10000)) {
            why = "Xvfb did not start";
            return false;
        }
        QByteArray out;
        const bool named = QTest::qWaitFor(
            [&] {
                out += m_server.readAllStandardOutput();
                return out.contains('\n') || m_server.state() != QProcess::Running;
            },
            20000);
        if (!named || !out.contains('\n')) {
            why = "Xvfb named no display: " + m_server.readAllStandardError().toStdString();
            return false;
        }
        m_display = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
        return true;
    }
    // A window manager on the display, ready once it has announced itself on the root window.
    bool startWindowManager(std::string &why) {
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (openbox.isEmpty()) {
            why = "openbox is not installed (scripts/deps.sh installs it)";
            return false;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        m_manager.setProcessEnvironment(env);
        m_manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_manager.start(openbox, {QStringLiteral("--sm-disable")});
        if (!m_manager.waitForStarted(10000)) {
            why = "openbox did not start";
            return false;
        }
        QByteArray out;
        if (!QTest::qWaitFor(
                [&] {
                    return run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, &out) &&
                           out.contains("window id");
                },
                20000)) {
            why = "openbox did not take the display";
            return false;
        }
        return true;
    }
    // Runs an X tool on this display; true when it ran and succeeded.
    bool run(const char *tool, const QStringList &args, QByteArray *out = nullptr) const {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DISPLAY"), m_display);
        p.setProcessEnvironment(e);
        p.start(QString::fromLatin1(tool), args);
        const bool ok =
            p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (out) *out = p.readAllStandardOutput();
        return ok;
    }
    ~TXServer() {
        for (QProcess *p : {&m_manager, &m_server}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(10000)) p->kill();
            p->waitForFinished(5000);
        }
    }
    QString display() const { return m_display; }

private:
    QProcess m_server;
    QProcess m_manager;
    QString m_display;
};

TEST(ProgramDocking, TheCatalogWindowDraggedByItsCaptionToTheRightEdgeDocksThere) {
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is not installed (scripts/deps.sh installs it)";
    TXServer x;
    std::string why;
    ASSERT_TRUE(x.start(why)) << why;

    testsupport::TempHome home; // the child inherits HOME and XDG_CONFIG_HOME
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess reader;
    reader.setProcessEnvironment(env);
    reader.setProcessChannelMode(QProcess::SeparateChannels);
    reader.start(QStringLiteral(LUMVEX_DOCK_REPORTER),
                 {QStringLiteral(LUMVEX_SOURCE_DIR "/data/sample")});
    ASSERT_TRUE(reader.waitForStarted(10000));
    std::string output;
    auto read = [&] {
        output += reader.readAllStandardOutput().toStdString();
        return lastReport(output);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return read().place == "panel-left"; }, 60000))
        << "the catalog window starts docked on the left; the program said:\n"
        << output << reader.readAllStandardError().toStdString();
    const TDockReport start = read();
    ASSERT_EQ(start.state, "shown");
    ASSERT_GT(start.caption.w, 40);

    auto xdo = [&](const QStringList &args) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DISPLAY"), x.display());
        p.setProcessEnvironment(e);
        p.start(xdotool, args);
        return p.waitForFinished(10000) && p.exitCode() == 0;
    };
    auto num = [](int v) { return QString::number(v); };
    // Pressed on the caption's title, left of the close button; dragged in steps, as a hand
    // would, to just inside the collapsed right panel's reach.
    const int fromX = start.caption.x + 20, fromY = start.caption.y + start.caption.h / 2;
    const int toX = start.rightPanel.x - 2, toY = start.rightPanel.y + start.rightPanel.h / 2;
    ASSERT_TRUE(xdo({"mousemove", num(fromX), num(fromY)}));
    ASSERT_TRUE(xdo({"mousedown", "1"}));
    constexpr int Steps = 12;
    for (int i = 1; i <= Steps; ++i) {
        ASSERT_TRUE(xdo({"mousemove", num(fromX + (toX - fromX) * i / Steps),
                         num(fromY + (toY - fromY) * i / Steps)}));
        // Each step reaches the program before the next, as a hand's moves would.
        QTest::qWait(0);
    }
    ASSERT_TRUE(xdo({"mouseup", "1"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return read().place == "panel-right"; }, 20000))
        << "the program said:\n"
        << output;
    const TDockReport end = read();
    EXPECT_EQ(end.state, "shown");
    EXPECT_GT(end.rightPanel.w, 1) << "the right panel expanded";
    EXPECT_EQ(end.caption.x, end.rightPanel.x) << "the window fills the right panel";

    reader.terminate();
    if (!reader.waitForFinished(20000)) reader.kill();
}

// The four numbers of a window's _NET_FRAME_EXTENTS (left, right, top, bottom): the frame the
// window manager draws around it. Empty when the property is missing.
std::vector<int> frameExtents(const TXServer &x, const QString &window) {
    QByteArray out;
    std::vector<int> extents;
    if (!x.run("xprop", {"-id", window, "_NET_FRAME_EXTENTS"}, &out)) return extents;
    const int eq = out.indexOf('=');
    if (eq < 0) return extents;
    for (const QByteArray &n : out.mid(eq + 1).split(','))
        extents.push_back(n.trimmed().toInt());
    return extents;
}

// The visible windows of the process.
QStringList windowsOf(const TXServer &x, qint64 pid) {
    QByteArray found;
    QStringList ids;
    if (!x.run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)}, &found))
        return ids;
    for (const QByteArray &id : found.split('\n'))
        if (!id.trimmed().isEmpty()) ids << QString::fromLatin1(id.trimmed());
    return ids;
}

TEST(ProgramDocking, AFloatingToolWindowHasOnlyItsOwnCaptionWhichStillDocksIt) {
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is not installed (scripts/deps.sh installs it)";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        << "xprop is not installed (scripts/deps.sh installs x11-utils)";
    TXServer x;
    std::string why;
    ASSERT_TRUE(x.start(why)) << why;
    testsupport::TempHome home; // the manager's and the reader's settings both go here
    ASSERT_TRUE(x.startWindowManager(why)) << why;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess reader;
    reader.setProcessEnvironment(env);
    reader.setProcessChannelMode(QProcess::SeparateChannels);
    reader.start(QStringLiteral(LUMVEX_DOCK_REPORTER),
                 {QStringLiteral(LUMVEX_SOURCE_DIR "/data/sample")});
    ASSERT_TRUE(reader.waitForStarted(10000));
    std::string output;
    auto read = [&] {
        output += reader.readAllStandardOutput().toStdString();
        return lastReport(output);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return read().place == "panel-left"; }, 60000))
        << "the catalog window starts docked on the left; the program said:\n"
        << output << reader.readAllStandardError().toStdString();
    const TDockReport start = read();
    // With the catalog docked the main window is the program's only one.
    QString mainWindow;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QStringList ids = windowsOf(x, reader.processId());
            mainWindow = ids.size() == 1 ? ids.front() : QString();
            return !mainWindow.isEmpty();
        },
        20000));

    auto xdo = [&](const QStringList &args) { return x.run("xdotool", args); };
    auto num = [](int v) { return QString::number(v); };
    auto dragCaption = [&](const TDockReport &from, int toX, int toY) {
        const int fx = from.caption.x + 20, fy = from.caption.y + from.caption.h / 2;
        if (!xdo({"mousemove", num(fx), num(fy)}) || !xdo({"mousedown", "1"})) return false;
        constexpr int Steps = 12;
        for (int i = 1; i <= Steps; ++i) {
            if (!xdo({"mousemove", num(fx + (toX - fx) * i / Steps),
                      num(fy + (toY - fy) * i / Steps)}))
                return false;
            QTest::qWait(0); // each step reaches the program before the next
        }
        return xdo({"mouseup", "1"});
    };
    auto doubleClickCaption = [&](const TDockReport &on) {
        return xdo({"mousemove", num(on.caption.x + 20), num(on.caption.y + on.caption.h / 2)}) &&
               xdo({"click", "--repeat", "2", "--delay", "80", "1"});
    };

    // Out of the panel into the middle of the main window, where it floats.
    ASSERT_TRUE(dragCaption(start, start.caption.x + 360, start.caption.y + 140));
    ASSERT_TRUE(QTest::qWaitFor([&] { return read().place == "floating"; }, 20000))
        << "the program said:\n"
        << output;
    const TDockReport floating = read();
    // The floating window beside the main window, once it is mapped.
    QString window;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QStringList ids = windowsOf(x, reader.processId());
            window = ids.size() == 2 && ids.contains(mainWindow)
                         ? ids.at(ids.indexOf(mainWindow) == 0 ? 1 : 0)
                         : QString();
            return !window.isEmpty();
        },
        20000))
        << "the program said:\n"
        << output;
    std::vector<int> mainFrame;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (mainFrame = frameExtents(x, mainWindow)).size() == 4; }, 20000));
    ASSERT_GT(mainFrame[2], 0) << "the manager gives the main window a caption of its own";
    std::vector<int> frame;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (frame = frameExtents(x, window)).size() == 4; }, 20000));
    EXPECT_EQ(frame, std::vector<int>({0, 0, 0, 0}))
        << "the manager draws no caption or frame around the floating tool window";

    // A double-click on its caption docks it where it was; another floats it where it floated.
    ASSERT_TRUE(doubleClickCaption(floating));
    ASSERT_TRUE(QTest::qWaitFor([&] { return read().place == "panel-left"; }, 20000))
        << "the program said:\n"
        << output;
    ASSERT_TRUE(doubleClickCaption(read()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return read().place == "floating"; }, 20000))
        << "the program said:\n"
        << output;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return read().caption.x == floating.caption.x && read().caption.y == floating.caption.y;
        },
        20000))
        << "floats again where it floated; the program said:\n"
        << output;

    // Dragged by its own caption onto the right edge, it docks there.
    ASSERT_TRUE(
        dragCaption(read(), start.rightPanel.x - 2, start.rightPanel.y + start.rightPanel.h / 2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return read().place == "panel-right"; }, 20000))
        << "the program said:\n"
        << output;
    EXPECT_EQ(read().state, "shown");

    reader.terminate();
    if (!reader.waitForFinished(20000)) reader.kill();
}

// The key to close a reading window comes from the platform theme, which under X gives the
// frame's Close only Ctrl+W: Ctrl+F4 must close it there too. Two texts open, the later active;
// Ctrl+F4 closes it, which the saved bookmarks tell.
TEST(ProgramWindows, CtrlF4ClosesTheActiveReadingWindowUnderX) {
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is not installed (scripts/deps.sh installs it)";
    TXServer x;
    std::string why;
    ASSERT_TRUE(x.start(why)) << why;
    testsupport::TempHome home;
    testsupport::TempDir texts;
    const std::string a = texts.write("a.txt", "first\r\n");
    const std::string b = texts.write("b.txt", "second\r\n");
    const std::string ini = home.configHome() + "Lumvex/lumvex.ini";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess reader;
    reader.setProcessEnvironment(env);
    reader.start(QStringLiteral(LUMVEX_BIN_DIR "/lumvex"),
                 {QString::fromStdString(a), QString::fromStdString(b)});
    ASSERT_TRUE(reader.waitForStarted(10000));
    auto xdo = [&](const QStringList &args, QByteArray *out = nullptr) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DISPLAY"), x.display());
        p.setProcessEnvironment(e);
        p.start(xdotool, args);
        const bool ok = p.waitForFinished(10000) && p.exitCode() == 0;
        if (out) *out = p.readAllStandardOutput();
        return ok;
    };
    const QString pid = QString::number(reader.processId());
    QByteArray found;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return xdo({"search", "--onlyvisible", "--pid", pid}, &found) && !found.isEmpty();
        },
        60000));
    // The keys go to the reader wherever it has placed itself and wherever the pointer is; in
    // the reader they go to the active text, which takes the focus when it is activated.
    ASSERT_TRUE(xdo({"windowfocus", "--sync", QString::fromLatin1(found.split('\n').first())}));
    // The file bookmark slot names, once it names one. Every save writes all ten slots, the
    // unset ones as ",0,": those name none, and a wait for them would end before the key did.
    auto bookmark = [&](const char *slot, int timeoutMs) {
        std::string file;
        // An empty answer after the wait is the caller's failure to report.
        (void)QTest::qWaitFor(
            [&] {
                platform::IniFile f(ini);
                f.load();
                const std::string mark = f.readString("BOOKMARK", slot, "");
                file = mark.substr(0, mark.find(','));
                return !file.empty();
            },
            timeoutMs);
        return file;
    };
    // Ctrl+1 marks the active window. Typed before the texts are open it marks nothing, or the
    // catalog's home page, so it is typed again until it marks the text opened last.
    std::string closed;
    for (QDeadlineTimer deadline(60000); closed != b && !deadline.hasExpired();) {
        ASSERT_TRUE(xdo({"key", "ctrl+1"}));
        closed = bookmark("1", 2000);
    }
    ASSERT_EQ(closed, b) << "the reader took no keys, or did not open the texts";
    // Ctrl+F4 closes it; Ctrl+0 marks the one active then.
    ASSERT_TRUE(xdo({"key", "ctrl+F4"}));
    ASSERT_TRUE(xdo({"key", "ctrl+0"}));
    const std::string left = bookmark("0", 20000);
    ASSERT_FALSE(left.empty()) << "the reader took no keys after Ctrl+F4";
    EXPECT_NE(left, closed) << "the window marked before Ctrl+F4 is still the active one";
    reader.terminate();
    if (!reader.waitForFinished(20000)) reader.kill();
}

} // namespace
