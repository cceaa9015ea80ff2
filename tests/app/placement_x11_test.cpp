// The real program under an X server with a window manager, which frames the main window: the
// placement it stores at close is the one it takes back at the next start.
#include "platform/inifile.h"
#include "support/testsupport.h"
#include "support/xdesktop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <string>

namespace {

// The test seeds a settings file with known numbers, reads it into a TPlacement, then starts and
// stops the program three times and expects the file to yield an equal value after each close.
// storedPlacement does the reading both before and after, so the two sides of a comparison are
// built alike. The settings are written by hand only once, so the second and third starts work
// from what the one before them saved. The X server must be up first, because the reader and both
// helper tools run in its environment.
struct TPlacement {
    std::string main;    // "left,top,width,height" of the main window
    std::string reading; // the reading window's LASTFILE entry
    bool operator==(const TPlacement &) const = default;
};

// Values are kept as text, so any change in spelling counts as a change. Each key adds its value
// and a comma: the seeded file gives "100,172,800,600,". A missing key leaves an empty piece, and
// a text without an entry leaves the reading part empty.
TPlacement storedPlacement(const std::string &ini, const std::string &text) {
    platform::IniFile f(ini);
    f.load();
    TPlacement p;
    for (const char *key :
         {"MainWinStateLeft", "MainWinStateTop", "MainWinStateWidth", "MainWinStateHeight"})
        p.main += f.readString("LAST", key, "") + ",";
    for (const auto &[name, value] : f.sectionValues("LASTFILE"))
        if (name == text) p.reading = value;
    return p;
}

// GoogleTest finds this operator through the type's namespace and uses it to print both placements
// when a comparison fails.
std::ostream &operator<<(std::ostream &out, const TPlacement &p) {
    return out << "main " << p.main << " reading " << p.reading;
}

TEST(ProgramPlacement, ThreeRestartsUnderAWindowManagerMoveNoWindow) {
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    // A missing tool fails the test here instead of letting the wait below run out its full
    // minute.
    ASSERT_FALSE(xdotool.isEmpty() || xprop.isEmpty())
        << "xdotool or xprop is not installed (scripts/deps.sh installs them)";
    testsupport::XDesktop x;
    std::string why;
    ASSERT_TRUE(x.start(why)) << why;
    testsupport::TempHome home;
    const std::string sample = LUMVEX_SOURCE_DIR "/data/sample/";
    const std::string text = sample + "01-start/01-open.txt";
    const std::string ini = home.configHome() + "Lumvex/lumvex.ini";
    QDir().mkpath(QString::fromStdString(home.configHome() + "Lumvex"));
    // The same text is ACTIVE and has a LASTFILE entry, so the start has a reading window to bring
    // back as well as the main window's own place.
    testsupport::writeFile(ini, "[LAST]\r\nMainWinState=0\r\nMainWinStateLeft=100\r\n"
                                "MainWinStateTop=172\r\nMainWinStateWidth=800\r\n"
                                "MainWinStateHeight=600\r\nTOC=" +
                                    sample + "\r\nACTIVE=" + text + "\r\n[LASTFILE]\r\n" + text +
                                    "=30,40,400,300,0,0\r\n");
    const TPlacement first = storedPlacement(ini, text);
    // If the entry were not found under this name, the reading part would be empty before and
    // after, and the comparisons would pass without testing it.
    ASSERT_EQ(first.reading, "30,40,400,300,0,0");

    // Succeeds only when the tool ends within ten seconds with exit code 0. The output is handed
    // over on failure too, so callers must look at the result first.
    auto run = [&](const QString &program, const QStringList &args, QByteArray *out = nullptr) {
        QProcess p;
        p.setProcessEnvironment(x.environment());
        p.start(program, args);
        const bool ok = p.waitForFinished(10000) && p.exitCode() == 0;
        if (out) *out = p.readAllStandardOutput();
        return ok;
    };
    for (int start = 1; start <= 3; ++start) {
        QProcess reader;
        reader.setProcessEnvironment(x.environment());
        reader.start(QStringLiteral(LUMVEX_BIN_DIR "/lumvex"));
        ASSERT_TRUE(reader.waitForStarted(10000));
        // Shown and framed: the manager has put its frame extents on the window.
        QByteArray found, extents;
        // Two steps are polled together: xdotool lists the visible windows of this process, one id
        // a line, and xprop asks the first for its frame extents. A property that is set prints
        // with an equals sign, one that is not prints without it. Closing before the frame exists
        // would leave the frame's effect on the placement untested.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (!run(xdotool,
                         {"search", "--onlyvisible", "--pid", QString::number(reader.processId())},
                         &found) ||
                    found.isEmpty())
                    return false;
                return run(xprop,
                           {"-id", QString::fromLatin1(found.split('\n').first()),
                            "_NET_FRAME_EXTENTS"},
                           &extents) &&
                       extents.contains('=');
            },
            60000))
            << "start " << start << ": the main window was never framed";
        reader.terminate(); // closes as the close box does, saving the placement
        // The settings are saved during the close, so the file may be read only once the process
        // has ended.
        ASSERT_TRUE(reader.waitForFinished(30000));
        EXPECT_EQ(storedPlacement(ini, text), first) << "after start " << start;
    }
}

} // namespace
