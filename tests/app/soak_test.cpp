// The reliability soak for a few seconds on the bundled sample, so that its driver keeps working
// with the window it drives: every kind of step it takes must still be taken and pass, and the
// settings and the index it checks at the end must be there to check.
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include <string>

namespace {

TEST(Soak, ASeedOnTheSampleDrivesEveryStepAndPasses) {
    testsupport::TempHome home; // the soak's settings and index, inherited by the child
    QProcess soak;
    soak.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    soak.start(QStringLiteral(LUMVEX_SOAK),
               {QStringLiteral(LUMVEX_SOURCE_DIR "/data/sample"), QStringLiteral("--minutes"),
                QStringLiteral("0.2"), QStringLiteral("--seed"), QStringLiteral("1")});
    ASSERT_TRUE(soak.waitForStarted(10000));
    ASSERT_TRUE(soak.waitForFinished(180000));
    const QString out = QString::fromUtf8(soak.readAllStandardOutput());
    EXPECT_EQ(soak.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(soak.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("verdict: PASS"))) << out.toStdString();

    // The summary counts each kind of step: a driver that stopped reaching the window would
    // pass with nothing done.
    const QRegularExpressionMatch done = QRegularExpression(QStringLiteral(
        R"(done: \d+ rounds, (\d+) texts opened, (\d+) finds, (\d+) full-text searches with the )"
        R"(index on \((\d+) answered by it, (\d+) compared with the walk\), (\d+) with it off, )"
        R"((\d+) title searches)")).match(out);
    ASSERT_TRUE(done.hasMatch()) << out.toStdString();
    const char *const counts[] = {"texts opened", "finds", "searches with the index on",
                                  "answered by the index", "compared with the walk",
                                  "searches with the index off", "title searches"};
    for (int i = 0; i < 7; ++i)
        EXPECT_GT(done.captured(i + 1).toInt(), 0) << counts[i] << "\n" << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("settings: .* read back, \\d+ values, 0 differ"))))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("passes its body check"))) << out.toStdString();
}

} // namespace
