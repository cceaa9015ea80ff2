// The real program asked to stop by a signal: it closes as its close box would, so the session
// is saved, and exits normally.
#include "platform/inifile.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <string>

namespace {

TEST(ProgramSignals, TermIntAndHupCloseTheWindowAndSaveTheSession) {
    struct Row {
        const char *name;
        int signal;
    };
    const Row rows[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const Row &r : rows) {
        testsupport::TempHome home; // the child inherits HOME and XDG_CONFIG_HOME
        testsupport::TempDir texts;
        const std::string text = texts.write("t.txt", "one line\r\n");
        const std::string ini = home.configHome() + "Lumvex/lumvex.ini";

        QProcess reader;
        reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        reader.start(QStringLiteral(LUMVEX_BIN_DIR "/lumvex"), {QString::fromStdString(text)});
        ASSERT_TRUE(reader.waitForStarted(10000)) << r.name;
        // The per-user settings file is made while the window is built: from then on the
        // signal is the window's to handle.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return QFileInfo::exists(QString::fromStdString(ini)); }, 60000))
            << r.name;
        ASSERT_EQ(::kill(static_cast<pid_t>(reader.processId()), r.signal), 0) << r.name;
        ASSERT_TRUE(reader.waitForFinished(60000)) << r.name;
        EXPECT_EQ(reader.exitStatus(), QProcess::NormalExit) << r.name;
        EXPECT_EQ(reader.exitCode(), 0) << r.name;

        platform::IniFile saved(ini);
        ASSERT_TRUE(saved.load()) << r.name;
        const auto files = saved.sectionValues("LASTFILE");
        ASSERT_EQ(files.size(), 1u) << r.name;
        EXPECT_EQ(files[0].first, text) << r.name;
        EXPECT_EQ(saved.readString("LAST", "ACTIVE", ""), text) << r.name;
        EXPECT_NE(saved.readInteger("LAST", "MainWinStateWidth", -1), -1)
            << r.name << ": the placement is saved too";
    }
}

} // namespace
