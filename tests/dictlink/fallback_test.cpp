// The desktop dictionary that takes a word when no companion is registered: found on a PATH of
// fake programs the tests write, and handed the word as one argument.
#include "dictlinktest.h"

#include "dictlink/dictfallback.h"
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace dictlink;

namespace {

constexpr int kRunMs = 20000;

class Fallback : public ::testing::Test {
protected:
    std::vector<std::string> lines(const std::string &path) const {
        std::vector<std::string> out;
        std::istringstream in(testsupport::readFile(path));
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

    testsupport::TempDir bin;
    testsupport::TempDir logs;
    // Only our fakes are found, whatever the machine has installed.
    dictlinktest::ScopedEnv path{"PATH", bin.path()};
};

TEST_F(Fallback, FindPrefersGoldenDictThenSdcv) {
    TDictFallback f;
    EXPECT_FALSE(f.Find()) << "neither on PATH";
    EXPECT_EQ(f.program(), TDictFallback::Program::None);

    dictlinktest::writeFakeDictionary(bin, "sdcv", logs.file("sdcv"));
    ASSERT_TRUE(f.Find());
    EXPECT_EQ(f.program(), TDictFallback::Program::Sdcv);
    EXPECT_EQ(f.executable().toStdString(), bin.file("sdcv"));

    dictlinktest::writeFakeDictionary(bin, "goldendict", logs.file("goldendict"));
    ASSERT_TRUE(f.Find());
    EXPECT_EQ(f.program(), TDictFallback::Program::GoldenDict) << "goldendict wins over sdcv";
    EXPECT_EQ(f.executable().toStdString(), bin.file("goldendict"));
}

// Blanks, quotes, a ';' and a leading '-' would split the word or run a command through a
// shell, or become an option; a reference must go out as its character.
const std::string kTrickyWord = "-a b \"c\" 'd'; e " + testsupport::ansi("词") + "[U+20000]";
const std::string kTrickyUtf8 = "-a b \"c\" 'd'; e \xE8\xAF\x8D\xF0\xA0\x80\x80";

TEST_F(Fallback, SdcvGetsTheWordAsOneArgumentAfterItsOptionsAndAnswers) {
    dictlinktest::writeFakeDictionary(bin, "sdcv", logs.file("sdcv"));
    TDictFallback f;
    ASSERT_TRUE(f.Find());
    QSignalSpy answered(&f, &TDictFallback::Answered);
    ASSERT_TRUE(f.Query(kTrickyWord));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.count() >= 1; }, kRunMs));
    EXPECT_EQ(lines(logs.file("sdcv")),
              (std::vector<std::string>{"-n", "--utf8-output", "--utf8-input", "--", kTrickyUtf8}));
    EXPECT_EQ(answered[0][0].toString().toStdString(), kTrickyUtf8) << "the answer's word";
    EXPECT_EQ(answered[0][1].toString().toStdString(), "meaning of " + kTrickyUtf8 + "\n");
    EXPECT_FALSE(f.isRunning());
}

// goldendict has no end of options; a blank in front, which its lookup folds away, keeps a
// word that starts with '-' from reading as one.
TEST_F(Fallback, GoldenDictGetsTheWordAsItsOneArgumentNeverAsAnOption) {
    dictlinktest::writeFakeDictionary(bin, "goldendict", logs.file("goldendict"));
    TDictFallback f;
    ASSERT_TRUE(f.Find());
    QSignalSpy answered(&f, &TDictFallback::Answered);
    ASSERT_TRUE(f.Query(kTrickyWord));
    ASSERT_TRUE(f.Query("--group-name=x"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return lines(logs.file("goldendict")).size() >= 2; }, kRunMs));
    std::vector<std::string> got = lines(logs.file("goldendict"));
    std::sort(got.begin(), got.end()); // two programs started at once write in either order
    EXPECT_EQ(got, (std::vector<std::string>{" --group-name=x", " " + kTrickyUtf8}));
    EXPECT_EQ(answered.count(), 0) << "goldendict shows the word itself";
}

TEST_F(Fallback, AHungSdcvIsKilledAndWhatItPrintedIsTheAnswer) {
    const std::string script =
        bin.write("sdcv", "#!/bin/sh\nprintf 'partial\\n'\nexec /bin/sleep 600\n");
    ::chmod(script.c_str(), 0755);
    TDictFallback f;
    ASSERT_TRUE(f.Find());
    f.setTimeout(std::chrono::milliseconds(300));
    QSignalSpy answered(&f, &TDictFallback::Answered);
    ASSERT_TRUE(f.Query("word"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.count() >= 1; }, kRunMs));
    EXPECT_EQ(answered[0][1].toString(), QStringLiteral("partial\n"));
    EXPECT_FALSE(f.isRunning());
}

TEST_F(Fallback, ANewLookupDropsTheOneStillRunning) {
    const std::string script =
        bin.write("sdcv", "#!/bin/sh\nfor a in \"$@\"; do last=$a; done\n"
                          "[ \"$last\" = slow ] && exec /bin/sleep 600\nprintf 'fast\\n'\n");
    ::chmod(script.c_str(), 0755);
    TDictFallback f;
    ASSERT_TRUE(f.Find());
    QSignalSpy answered(&f, &TDictFallback::Answered);
    ASSERT_TRUE(f.Query("slow"));
    ASSERT_TRUE(f.Query("quick"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.count() >= 1; }, kRunMs));
    EXPECT_EQ(answered.count(), 1) << "the dropped lookup never answers";
    EXPECT_EQ(answered[0][0].toString(), QStringLiteral("quick"));
}

} // namespace
