// What the real program says on a terminal before any window: its usage and version, a clear
// message without a display, and no warning of Qt's about a missing runtime folder.
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <csignal>
#include <string>

namespace {

struct TRun {
    int exitCode = -1;
    std::string out, err;
};

TRun runReader(const QProcessEnvironment &env, const QStringList &args) {
    QProcess reader;
    reader.setProcessEnvironment(env);
    reader.start(QStringLiteral(LUMVEX_BIN_DIR "/lumvex"), args);
    TRun r;
    if (!reader.waitForStarted(10000) || !reader.waitForFinished(60000)) return r;
    r.exitCode = reader.exitStatus() == QProcess::NormalExit ? reader.exitCode() : -2;
    r.out = reader.readAllStandardOutput().toStdString();
    r.err = reader.readAllStandardError().toStdString();
    return r;
}

TEST(ProgramTerminal, UsageVersionAndNoDisplayAreToldWithoutQt) {
    testsupport::TempHome home;
    QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        noDisplay.remove(QLatin1String(name));
    struct Row {
        const char *name;
        QStringList args;
        int exitCode;
        const char *outHas, *errHas;
    };
    const Row rows[] = {
        {"help", {QStringLiteral("--help")}, 0, "Usage: lumvex [FOLDER | FILE...]", ""},
        {"version", {QStringLiteral("--version")}, 0, "V0.", ""},
        {"no display", {}, 1, "", "DISPLAY is not set"},
    };
    for (const Row &r : rows) {
        const TRun run = runReader(noDisplay, r.args);
        EXPECT_EQ(run.exitCode, r.exitCode) << r.name << ": " << run.err;
        EXPECT_NE(run.out.find(r.outHas), std::string::npos) << r.name << ": " << run.out;
        EXPECT_NE(run.err.find(r.errHas), std::string::npos) << r.name << ": " << run.err;
        EXPECT_EQ(run.err.find("platform plugin"), std::string::npos) << r.name << ": " << run.err;
    }
}

TEST(ProgramTerminal, NoRuntimeFolderWarningWhenXdgRuntimeDirIsUnset) {
    testsupport::TempHome home;
    const std::string ini = home.configHome() + "Lumvex/lumvex.ini";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess reader;
    reader.setProcessEnvironment(env);
    reader.start(QStringLiteral(LUMVEX_BIN_DIR "/lumvex"),
                 {QStringLiteral(LUMVEX_SOURCE_DIR "/data/sample")});
    ASSERT_TRUE(reader.waitForStarted(10000));
    // The settings file is made while the window is built, after Qt has started.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QFileInfo::exists(QString::fromStdString(ini)); }, 60000));
    ASSERT_EQ(::kill(static_cast<pid_t>(reader.processId()), SIGTERM), 0);
    ASSERT_TRUE(reader.waitForFinished(60000));
    const std::string err = reader.readAllStandardError().toStdString();
    EXPECT_EQ(err.find("XDG_RUNTIME_DIR"), std::string::npos) << err;
}

// A name on the command line that is nothing is said on standard error, a line each and as
// typed, and the reader starts all the same.
TEST(ProgramTerminal, ArgumentsThatNameNothingAreToldOnStandardError) {
    testsupport::TempHome home;
    const std::string ini = home.configHome() + "Lumvex/lumvex.ini";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess reader;
    reader.setProcessEnvironment(env);
    reader.start(QStringLiteral(LUMVEX_BIN_DIR "/lumvex"),
                 {QStringLiteral("/no/such/folder"), QStringLiteral("no-such-typo.txt")});
    ASSERT_TRUE(reader.waitForStarted(10000));
    std::string err;
    const std::string expected = "lumvex: /no/such/folder: no such file or folder\n"
                                 "lumvex: no-such-typo.txt: no such file or folder\n";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            err += reader.readAllStandardError().toStdString();
            return err.find(expected) != std::string::npos;
        },
        60000))
        << err;
    // Started as before: the window is built, its settings made, and it closes as asked.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QFileInfo::exists(QString::fromStdString(ini)); }, 60000));
    EXPECT_EQ(reader.state(), QProcess::Running);
    ASSERT_EQ(::kill(static_cast<pid_t>(reader.processId()), SIGTERM), 0);
    ASSERT_TRUE(reader.waitForFinished(60000));
    EXPECT_EQ(reader.exitCode(), 0);
    err += reader.readAllStandardError().toStdString();
    size_t said = 0;
    for (size_t at = err.find("lumvex: "); at != std::string::npos;
         at = err.find("lumvex: ", at + 1))
        ++said;
    EXPECT_EQ(said, 2u) << "once each, nothing more: " << err;
}

} // namespace
