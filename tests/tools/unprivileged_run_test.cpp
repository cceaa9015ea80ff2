// What the tests run as the unprivileged user starts wherever the build lies: CI runs them from
// a clone that may sit under /root, where no other user may go.
#include "coretool.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(UnprivilegedRun, AProgramInAFolderOnlyRootMayEnterStillRuns) {
    ASSERT_EQ(::geteuid(), 0u) << "run the tests as root, as CI does: this case acts as two users";
    // The build as it lies in such a clone: a folder of mode 0700 above a bin/ anyone may read.
    testsupport::TempDir clone;
    ASSERT_EQ(::chmod(clone.path().c_str(), 0700), 0);
    const std::string bin = clone.file("bin/");
    ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
    const std::string tool = bin + "lumvex-tool";
    ASSERT_TRUE(QFile::copy(LUMVEX_BIN_DIR "/lumvex-tool", coretool::q(tool)));
    ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
    // A text the other user may read.
    testsupport::TempDir texts;
    ASSERT_EQ(::chmod(texts.path().c_str(), 0755), 0);
    const std::string text = texts.write("t.txt", "text");
    ASSERT_EQ(::chmod(text.c_str(), 0644), 0);

    QProcess p;
    {
        testsupport::UnprivilegedScope as;
        testsupport::startProgram(p, tool, {"decode", coretool::q(text)});
        ASSERT_TRUE(p.waitForFinished(60000)) << p.errorString().toStdString();
    }
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(p.readAllStandardOutput().toStdString(), "text");
}

} // namespace
