// Line breaking that keeps punctuation marks off the wrong end of a line, with the exact made-up
// metrics of fakemeasure.h: a single byte is 10 px wide, a two-byte character 20 px.
#include "fakemeasure.h"

#include "support/testsupport.h"
#include "textview/docview.h"
#include "textview/dvformat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace textview;
using testsupport::ansi;

namespace {

// One text item laid out through the page format at a text width of width pixels: the text of
// each draw line.
std::vector<std::string> linesOf(const std::string &text, int width, bool punctBreak,
                                 std::vector<TDrawLineInfo> *drawLines = nullptr) {
    TDVStyle style;
    TDocView view;
    view.AddFromNewLine(text, 0);
    tvtest::FakeMeasurer canvas;
    TDVPageFormat page;
    page.ClientWidth = width;
    page.LeftMargin = 0;
    page.RightMargin = 0;
    page.PunctBreak = punctBreak;
    TDVLayout layout;
    TDVFormatState state;
    FormatDocument(view.Document(), style, canvas, page, layout, state);
    std::vector<std::string> out;
    for (const TDrawLineInfo &dl : layout.DrawLines)
        out.emplace_back(dl.Text(view.Document()));
    if (drawLines) *drawLines = layout.DrawLines;
    return out;
}

std::vector<std::string> ansiLines(std::initializer_list<const char *> utf8) {
    std::vector<std::string> out;
    for (const char *s : utf8)
        out.push_back(ansi(s));
    return out;
}

// Every closing mark that the break would put at the start of a line goes down with the
// character before it; with the rule off it starts the line as before.
TEST(PunctuationBreak, NoClosingMarkStartsALine) {
    const char *marks[] = {"。", "，", "、", "；", "：", "？", "！", "）", "」", "』", "》",
                           "〉", "】", "〗", "〕", "…",  "—",  "’",  "”",  "］", "｝", "．",
                           ".",  ",",  ";",  ":",  "?",  "!",  ")",  "]",  "}"};
    for (const char *mark : marks) {
        SCOPED_TRACE(mark);
        // Two characters fit a line of 40 pixels: the plain break falls just before the mark.
        const std::string text = ansi(std::string("中文") + mark + "字");
        EXPECT_EQ(linesOf(text, 40, false),
                  ansiLines({"中文", (std::string(mark) + "字").c_str()}));
        EXPECT_EQ(linesOf(text, 40, true),
                  ansiLines({"中", (std::string("文") + mark).c_str(), "字"}));
    }
}

TEST(PunctuationBreak, NoOpeningMarkEndsALine) {
    const char *marks[] = {"（", "「", "『", "《", "〈", "【", "〖", "〔",
                           "‘",  "“",  "［", "｛", "(",  "[",  "{"};
    for (const char *mark : marks) {
        SCOPED_TRACE(mark);
        // The plain break falls just after the mark; a single-byte mark leaves room for it
        // and nothing more.
        const std::string text = ansi(std::string("中文") + mark + "字字");
        const int width = ansi(mark).size() == 1 ? 50 : 60;
        EXPECT_EQ(linesOf(text, width, false),
                  ansiLines({(std::string("中文") + mark).c_str(), "字字"}));
        EXPECT_EQ(linesOf(text, width, true),
                  ansiLines({"中文", (std::string(mark) + "字字").c_str()}));
    }
}

TEST(PunctuationBreak, BreaksThatMoveAndBreaksThatCannot) {
    const struct {
        const char *fault;
        const char *text; // UTF-8
        int width;
        std::vector<std::string> plain, rule; // UTF-8 lines
    } rows[] = {
        {"a run of closing marks takes the character before the run down",
         "中文字。」",
         60,
         {"中文字", "。」"},
         {"中文", "字。」"}},
        {"an ellipsis stays whole and off the start",
         "中文字……",
         60,
         {"中文字", "……"},
         {"中文", "字……"}},
        {"an opening mark before a closing one goes down with both",
         "中文「」字",
         60,
         {"中文「", "」字"},
         {"中文", "「」字"}},
        {"a line of only punctuation keeps the plain break",
         "。。。。。",
         40,
         {"。。", "。。", "。"},
         {"。。", "。。", "。"}},
        {"a width of one character: a mark after it cannot move",
         "中。文",
         20,
         {"中", "。", "文"},
         {"中", "。", "文"}},
        {"narrower than one character: one character a line either way",
         "中。",
         10,
         {"中", "。"},
         {"中", "。"}},
        {"a break that keeps the rule stays where it is",
         "中文，字字",
         60,
         {"中文，", "字字"},
         {"中文，", "字字"}},
        {"a word cut at the fit keeps its full stop",
         "abcdefg.",
         70,
         {"abcdefg", "."},
         {"abcdef", "g."}},
        {"a break at a space is left to the space", "ab cd.", 40, {"ab", "cd."}, {"ab", "cd."}},
        {"the item's last character going down with a mark that ends it",
         "中文字。",
         60,
         {"中文字", "。"},
         {"中文", "字。"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.fault);
        std::vector<std::string> plain, rule;
        for (const std::string &s : row.plain)
            plain.push_back(ansi(s));
        for (const std::string &s : row.rule)
            rule.push_back(ansi(s));
        EXPECT_EQ(linesOf(ansi(row.text), row.width, false), plain);
        EXPECT_EQ(linesOf(ansi(row.text), row.width, true), rule);
    }
}

// A trail byte may equal an ASCII mark ('[' in 乕, 81 5B): the character before a break is found
// from the bytes before it, whole.
TEST(PunctuationBreak, MarksAreWholeCharactersNotBytes) {
    const struct {
        const char *fault;
        std::string text;
        int width;
        std::vector<std::string> lines;
    } rows[] = {
        {"a trail byte equal to [ is no opening mark",
         ansi("中") + "\x81\x5B" + ansi("文"),
         40,
         {ansi("中") + "\x81\x5B", ansi("文")}},
        {"an ASCII [ after a whole character is an opening mark",
         ansi("中") + "[" + ansi("字"),
         30,
         {ansi("中"), "[" + ansi("字")}},
        {"an ASCII mark after a trail byte below 80 is found",
         ansi("中") + "\x81\x5B" + "." + ansi("字"),
         40,
         {ansi("中"), "\x81\x5B.", ansi("字")}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.fault);
        EXPECT_EQ(linesOf(row.text, row.width, true), row.lines);
    }
}

// The segment that gave a character away is as wide as what it still holds, and the lines
// after it start at the left as usual.
TEST(PunctuationBreak, ASegmentThatMovedIsMeasuredAnew) {
    std::vector<TDrawLineInfo> lines;
    linesOf(ansi("中文字。"), 60, true, &lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Width, 40);
    EXPECT_EQ(lines[0].Length, 4u);
    EXPECT_EQ(lines[1].Offset, 5);
    EXPECT_EQ(lines[1].Width, 40);
    EXPECT_EQ(lines[1].Left, 0);
    EXPECT_TRUE(lines[1].StartsLine);
}

// With the rule off a text full of marks lays out byte for byte as the plain rule does, down to
// every field of every draw line; the view's default is off.
TEST(PunctuationBreak, SwitchedOffTheLayoutIsThePlainOne) {
    const std::string text =
        ansi("子曰：“学而时习之，不亦说乎？有朋自远方来，不亦乐乎？人不知而不愠，"
             "不亦君子乎？”（《论语·学而》）……——「」『』【】.,;:?!)]}([{");
    for (int width : {20, 40, 60, 90, 130, 200}) {
        SCOPED_TRACE(width);
        TDVStyle style;
        TDocView view;
        EXPECT_FALSE(view.PageFormat().PunctBreak);
        view.AddFromNewLine(text, 0);
        tvtest::FakeMeasurer canvas;
        TDVLayout plain;
        TDVFormatter f(view.Document(), style, canvas, plain);
        f.TextWidth = width;
        f.FormatItems(0, 0);
        std::vector<TDrawLineInfo> off;
        linesOf(text, width, false, &off);
        ASSERT_EQ(off.size(), plain.DrawLines.size());
        for (size_t i = 0; i < off.size(); ++i) {
            const TDrawLineInfo &a = off[i], &b = plain.DrawLines[i];
            EXPECT_TRUE(a.Left == b.Left && a.Top == b.Top && a.Width == b.Width &&
                        a.Height == b.Height && a.Offset == b.Offset && a.Length == b.Length &&
                        a.StartsLine == b.StartsLine)
                << "draw line " << i;
        }
        // Nor is it of two paths that agree anyway: with the rule on the lines differ.
        EXPECT_NE(linesOf(text, width, true), linesOf(text, width, false));
    }
}

} // namespace
