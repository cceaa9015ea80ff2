// lumvex-tool layout: the reading view's draw lines, with and without the punctuation rule.
#include "tools/coretool.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using coretool::difference;
using coretool::q;
using coretool::runTool;
using coretool::ToolResult;

namespace {

const char kText[] = LUMVEX_TEST_DATA "/tools/layout_punct.txt";

std::vector<std::string> fields(const std::string &line) {
    std::vector<std::string> out;
    size_t i = 0;
    for (size_t j; (j = line.find('\t', i)) != std::string::npos; i = j + 1)
        out.push_back(line.substr(i, j - i));
    out.push_back(line.substr(i));
    return out;
}

// Text draw lines at the left margin (5) begin a visual line; those whose text begins with a
// closing mark.
int linesStartingWithAClosingMark(const std::string &out) {
    const char *marks[] = {"。", "，", "、", "；", "：", "？", "！", "）", "」",
                           "』", "》", "…",  "—",  "”",  ".",  ",",  ")"};
    int n = 0;
    for (const std::string &line : coretool::lines(out)) {
        const auto f = fields(line);
        if (f.size() != 6 || f[1] != "5" || f[4].empty() || f[4][0] < '0' || f[4][0] > '9')
            continue;
        for (const char *m : marks)
            n += f[5].starts_with(m);
    }
    return n;
}

TEST(LayoutTool, PrintsTheDrawLinesAsGolden) {
    const struct {
        const char *fault;
        QStringList args;
        const char *golden;
        bool markFirst; // a line of the golden begins with a closing mark
    } rows[] = {
        {"marks kept off the wrong end of a line",
         {"--width", "150"},
         "layout_punct.expected",
         false},
        {"--break-anywhere: the plain rule",
         {"--width", "150", "--break-anywhere"},
         "layout_punct_anywhere.expected",
         true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.fault);
        const ToolResult r = runTool(QStringList{"layout"} + row.args + QStringList{kText});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string want =
            testsupport::readFile(std::string(LUMVEX_TEST_DATA "/tools/") + row.golden);
        ASSERT_FALSE(want.empty());
        EXPECT_TRUE(r.out == want) << difference(r.out, want);
        EXPECT_EQ(linesStartingWithAClosingMark(r.out) > 0, row.markFirst);
    }
}

TEST(LayoutTool, WidthDefaultsToTheRenderViewAndFieldsStayOnOneLine) {
    testsupport::TempDir d;
    const std::string file = d.write("t.txt", "a\tb\\c\r\n");
    const ToolResult r = runTool({"layout", q(file)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0\t5\t35\t13\t6\ta\\tb\\\\c\n");

    // A line longer than the view: the default lays it out as a width of 800 does, and a view
    // one pixel narrower than its first line needs breaks it earlier.
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "\xD7\xD6"; // 字
    const std::string longFile = d.write("long.txt", text);
    const ToolResult wide = runTool({"layout", "--width", "800", q(longFile)});
    ASSERT_EQ(wide.status, 0) << wide.err;
    EXPECT_EQ(runTool({"layout", q(longFile)}).out, wide.out);
    const int firstWidth = std::stoi(fields(coretool::lines(wide.out).at(0)).at(2));
    const std::string narrower = std::to_string(firstWidth + 10 - 1);
    EXPECT_NE(runTool({"layout", "--width", q(narrower), q(longFile)}).out, wide.out);
}

TEST(LayoutTool, UsageAndFileErrors) {
    testsupport::TempDir d;
    const struct {
        const char *fault;
        QStringList args;
        int status;
    } rows[] = {
        {"no file", {"layout"}, 2},
        {"a width of 0", {"layout", "--width", "0", kText}, 2},
        {"a width that is no number", {"layout", "--width", "wide", kText}, 2},
        {"--break-anywhere takes no value", {"layout", "--break-anywhere", "1", kText}, 2},
        {"a file that is not there", {"layout", q(d.file("none.txt"))}, 1},
    };
    for (const auto &row : rows) {
        const ToolResult r = runTool(row.args);
        EXPECT_EQ(r.status, row.status) << row.fault << ": " << r.err;
        EXPECT_EQ(r.out, "") << row.fault;
    }
}

} // namespace
