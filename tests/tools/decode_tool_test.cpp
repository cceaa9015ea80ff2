// lumvex-tool decode and tokens: the decoded bytes and the markup tokens of a file.
#include "coretool.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace coretool;

namespace {

struct DecodeToolCase {
    const char *name;
    QStringList options;
    std::string bytes;
    std::string out;
    std::string lastErrLine;
};

void PrintTo(const DecodeToolCase &c, std::ostream *os) {
    *os << c.name;
}

class DecodeTool : public ::testing::TestWithParam<DecodeToolCase> {};

TEST_P(DecodeTool, WritesBytesAndCode) {
    const DecodeToolCase &c = GetParam();
    testsupport::TempDir dir;
    const std::string file = dir.write("t.txt", c.bytes);
    const ToolResult r = runTool(QStringList{"decode"} + c.options + QStringList{q(file)});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    const auto errLines = lines(r.err);
    ASSERT_FALSE(errLines.empty());
    EXPECT_EQ(errLines.back(), c.lastErrLine);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DecodeTool,
    ::testing::Values(
        DecodeToolCase{"ff_fe_mark_detected",
                       {},
                       std::string("\xFF\xFE"
                                   "A\0\r\0\n\0",
                                   8),
                       "A\r\n",
                       "encoding 3"},
        DecodeToolCase{"fe_ff_mark_detected", {}, std::string("\xFE\xFF\0A", 4), "A", "encoding 4"},
        DecodeToolCase{"utf8_mark_detected",
                       {},
                       "\xEF\xBB\xBF"
                       "A",
                       "A",
                       "encoding 2"},
        DecodeToolCase{"single_byte_stays_8bit", {}, "\xC4", "\xC4", "encoding 0"},
        // Output is the code page's bytes, not converted for the terminal.
        DecodeToolCase{"given_utf8_gives_code_page_bytes",
                       {"--encoding", "2"},
                       "\xE4\xBD\xA0\nB",
                       "\xC4\xE3\r\nB",
                       "encoding 2"},
        DecodeToolCase{
            "unknown_code_without_mark_kept", {"--encoding", "9"}, "abc", "abc", "encoding 9"}),
    [](const auto &info) { return info.param.name; });

TEST(DecodeTool, ErrorsHaveNonZeroStatus) {
    testsupport::TempDir dir;
    const ToolResult missing = runTool({"decode", q(dir.file("none.txt"))});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("none.txt"), std::string::npos);
    EXPECT_EQ(runTool({"decode"}).status, 2);
    EXPECT_EQ(runTool({"decode", "--encoding", "x", q(dir.file("none.txt"))}).status, 2);
}

TEST(TokensTool, PrintsTokensAsGolden) {
    const ToolResult r = runTool({"tokens", LUMVEX_TEST_DATA "/tools/tokens_markup.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string want =
        testsupport::readFile(LUMVEX_TEST_DATA "/tools/tokens_markup.expected");
    ASSERT_FALSE(want.empty());
    EXPECT_TRUE(r.out == want) << difference(r.out, want);
}

TEST(TokensTool, DecodesBeforeScanning) {
    // A UTF-16 file: the tokens are of the decoded text.
    testsupport::TempDir dir;
    const std::string file = dir.write("t.txt", std::string("\xFF\xFE"
                                                            "[\0x\0]\0",
                                                            8));
    EXPECT_EQ(runTool({"tokens", q(file)}).out, "1\t\t78\n0\t\t\n");
}

TEST(TokensTool, EmptyFileGivesOneEndLine) {
    testsupport::TempDir dir;
    EXPECT_EQ(runTool({"tokens", q(dir.write("e.txt", ""))}).out, "0\t\t\n");
    EXPECT_EQ(runTool({"tokens", q(dir.file("none.txt"))}).status, 1);
    EXPECT_EQ(runTool({"tokens"}).status, 2);
}

} // namespace
