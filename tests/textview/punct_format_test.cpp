// Line breaking that keeps punctuation marks off the wrong end of a line, with the exact made-up
// metrics of fakemeasure.h: a single byte is 10 px wide, a two-byte character 20 px.
#include "fakemeasure.h"

#include "support/testsupport.h"
#include "textview/docview.h"
#include "textview/dvformat.h"

#include <gtest/gtest.h>

#include <ostream>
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

// A line as the reader sees it, whatever items it is made of: its top, left end and text.
struct SeenLine {
    int top, left;
    std::string text;
    bool operator==(const SeenLine &) const = default;
};

std::ostream &operator<<(std::ostream &os, const SeenLine &l) {
    return os << "{top " << l.top << ", left " << l.left << ", \"" << l.text << "\"}";
}

// The text cut into joined items of the given lengths in characters (cycling), every other one
// in style 3, laid out at width with the rule on.
std::vector<SeenLine> seenLines(const std::string &text, const std::vector<int> &cuts, int width,
                                TDVLayout *out = nullptr, const std::vector<int> &styles = {0, 3}) {
    TDVStyle style;
    TDocView view;
    size_t at = 0;
    for (size_t piece = 0; at < text.size(); ++piece) {
        size_t end = at;
        for (int c = 0; c < cuts[piece % cuts.size()] && end < text.size(); ++c)
            end += static_cast<unsigned char>(text[end]) >= 0x80 ? 2 : 1;
        view.Add(text.substr(at, end - at), styles[piece % styles.size()]);
        at = end;
    }
    tvtest::FakeMeasurer canvas;
    TDVLayout layout;
    TDVFormatter f(view.Document(), style, canvas, layout);
    f.TextWidth = width;
    f.PunctBreak = true;
    f.FormatItems(0, 0);
    std::vector<SeenLine> lines;
    for (const TDrawLineInfo &dl : layout.DrawLines) {
        if (dl.StartsLine || lines.empty()) lines.push_back({dl.Top, dl.Left, ""});
        lines.back().text += dl.Text(view.Document());
    }
    if (out) *out = layout;
    return lines;
}

// The rule sees the line, not its items: a text cut into items (a find text's hits, links)
// breaks where the whole text breaks, also where the break falls between two items and the
// characters that go down with a mark lie in the items before.
TEST(PunctuationBreak, ItemsOfALineBreakAsOneText) {
    const std::string text =
        ansi("子曰：“学而时习之，不亦说乎？有朋自远方来，不亦乐乎？人不知而不愠，"
             "不亦君子乎？”（《论语·学而》）……——「」『』【】。。。。。。。。");
    const std::vector<std::vector<int>> cutsRows = {{1}, {2}, {3}, {1, 2}, {2, 1, 3}, {4, 1}};
    for (int width : {40, 60, 80, 90, 100, 130, 200}) {
        const std::vector<SeenLine> whole = seenLines(text, {1000}, width);
        for (const auto &cuts : cutsRows) {
            SCOPED_TRACE("width " + std::to_string(width) + ", items of " +
                         std::to_string(cuts[0]) + (cuts.size() > 1 ? ".." : "") + " characters");
            EXPECT_EQ(seenLines(text, cuts, width), whole);
        }
    }
}

// Characters moved down with a mark keep their links: a moved link item keeps its number and
// its jump rectangle is that of its new draw line.
TEST(PunctuationBreak, ALinkMovedDownWithAMarkKeepsItsNumber) {
    // Four characters a line: 甲 is link 0, 四 link 1 goes down with the full stop, 六 is link 2.
    TDVLayout layout;
    const std::vector<SeenLine> lines =
        seenLines(ansi("甲乙丙丁一二三四。五六"), {4, 3, 1, 2, 1}, 80, &layout, {4, 0, 4, 0, 4});
    ASSERT_EQ(lines,
              (std::vector<SeenLine>{
                  {1, 0, ansi("甲乙丙丁")}, {17, 0, ansi("一二三")}, {33, 0, ansi("四。五六")}}));
    std::vector<int> numbers;
    for (const TJumpInfo &j : layout.Jumps) {
        numbers.push_back(j.JumpNumber);
        const TDrawLineInfo &dl = layout.DrawLines.at(static_cast<size_t>(j.DrawLineIndex));
        EXPECT_EQ(dl.ItemIndex, j.ItemIndex);
        EXPECT_EQ(QRect(j.Left, j.Top, j.Width, j.Height),
                  QRect(dl.Left, dl.Top, dl.Width, dl.Height));
    }
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2}));
}

} // namespace
