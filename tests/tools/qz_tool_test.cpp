// lumvex-tool qz: pack writes a store the reader loads, list and get show it back.
#include "reader/uqz.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <filesystem>
#include <string>

namespace {

struct ToolRun {
    // -1 marks a run that crashed, a value the assertions on status 0 reject.
    int status = -1;
    std::string out, err;
};

// Runs lumvex-tool qz with the given arguments.
ToolRun runTool(const QStringList &args) {
    QProcess p;
    p.start(QString(LUMVEX_BIN_DIR) + "/lumvex-tool", QStringList{"qz"} + args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

QString q(const std::string &s) {
    return QString::fromStdString(s);
}

// 2 x 1 GIF89a pictures: black-transparent and transparent-black.
const std::string
    kGifLeft("GIF89a\x02\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00\x21\xf9\x04\x01\x00"
             "\x00\x00\x00\x2c\x00\x00\x00\x00\x02\x00\x01\x00\x00\x02\x02\x0c\x0a\x00\x3b",
             43);
// The length is passed because the literal holds zero bytes, at which the string would otherwise
// end. Only the width and the packed pixel data differ from kGifLeft, so both pictures are 43
// bytes long.
const std::string
    kGifOne("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00\x21\xf9\x04\x01\x00"
            "\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
            43);

TEST(QzTool, PackThenListAndGetRoundTrip) {
    testsupport::TempDir dir;
    const std::string left = dir.write("left.gif", kGifLeft);
    const std::string one = dir.write("one.gif", kGifOne);
    // Given out of order, so that list shows the store's own order of names.
    const ToolRun pack =
        runTool({"pack", q(dir.file("out")), q("U+2A6A5=" + one + ":四龍"), q("U+20000=" + left)});
    ASSERT_EQ(pack.status, 0) << pack.err;

    // The columns are name, offset, size and description. The index takes 17 + 21 = 38 bytes, so
    // the first picture starts at 38 and the second at 38 + 43 = 81. U+20000 comes first although
    // it was packed second.
    const ToolRun list = runTool({"list", q(dir.file("out"))});
    ASSERT_EQ(list.status, 0) << list.err;
    // Index: "U+20000" 7+1+0+1+8 = 17 bytes, "U+2A6A5" with a 4-byte CP936 description 21.
    EXPECT_EQ(list.out, "U+20000\t38\t43\t\nU+2A6A5\t81\t43\t四龍\n");

    const ToolRun get = runTool({"get", q(dir.file("out")), "U+2A6A5", q(dir.file("back.gif"))});
    ASSERT_EQ(get.status, 0) << get.err;
    // The second picture is fetched, so a wrong offset or a mix-up with the first would show in
    // the bytes.
    EXPECT_EQ(testsupport::readFile(dir.file("back.gif")), kGifOne);

    FQzClass store;
    store.Dir = dir.file("out/");
    store.Load();
    const FQzItem *item = store.Find("U+20000");
    ASSERT_NE(item, nullptr);
    auto picture = store.GetPicture(*item);
    ASSERT_NE(picture, nullptr);
    // A width of 2 belongs to kGifLeft; kGifOne is 1 wide, so this also tells which entry was
    // decoded.
    EXPECT_EQ(picture->width(), 2);
}

TEST(QzTool, GetOfAMissingNameFailsAndWritesNothing) {
    testsupport::TempDir dir;
    const std::string gif = dir.write("a.gif", kGifOne);
    ASSERT_EQ(runTool({"pack", q(dir.path()), q("A=" + gif)}).status, 0);
    // The store holds "A" and the request is for "a": upper and lower case are different names.
    const ToolRun get = runTool({"get", q(dir.path()), "a", q(dir.file("x.gif"))});
    EXPECT_NE(get.status, 0);
    EXPECT_NE(get.err.find("no entry"), std::string::npos) << get.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.gif")));
}

struct PackError {
    // Also becomes the test's name, so each case needs its own wording.
    const char *fault;
    std::string arg; // "%" stands for the folder of the fixtures
};

class QzPackErrors : public ::testing::TestWithParam<PackError> {};

TEST_P(QzPackErrors, FailsWithoutWritingAStore) {
    testsupport::TempDir dir;
    dir.write("a.gif", kGifOne);
    dir.write("bad.gif", "GIF89a but not really");
    std::string arg = GetParam().arg;
    // Each "%" is replaced in turn until none is left. "%a.gif" names the fixture only because
    // dir.path() ends in a slash.
    for (size_t at; (at = arg.find('%')) != std::string::npos;)
        arg.replace(at, 1, dir.path());
    QStringList args = {"pack", q(dir.file("out"))};
    // One string carries several arguments: the case with a name given twice splits at its blanks
    // into three pictures to pack.
    for (const QString &a : q(arg).split(' '))
        args << a;
    const ToolRun pack = runTool(args);
    EXPECT_NE(pack.status, 0);
    EXPECT_FALSE(pack.err.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/qz.dat")));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, QzPackErrors,
    ::testing::Values(PackError{"no equals sign", "%a.gif"}, PackError{"empty name", "=%a.gif"},
                      PackError{"picture that does not decode", "A=%bad.gif"},
                      PackError{"missing picture file", "A=%none.gif"},
                      PackError{"name given twice", "A=%a.gif B=%a.gif A=%a.gif:again"}),
    [](const auto &info) {
        // Test names may hold only letters, digits and underscores, so "no equals sign" becomes
        // "no_equals_sign".
        std::string name;
        for (const char *p = info.param.fault; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

} // namespace
