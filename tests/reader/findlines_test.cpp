// A find text only colours: the document build marks its hits inside the text's lines, so the
// layout (every line, its top and its text, the document's height) is that of the text without
// a find text, and every hit is an item of its own in the find style. Laid out with the exact
// made-up metrics (textview/fakemeasure.h): a two-byte character 20 px, a line 15 px.
#include "reader/readingbuild.h"

#include "platform/picture.h"
#include "support/testsupport.h"
#include "textview/dvformat.h"
#include "textview/fakemeasure.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using testsupport::ansi;

// A line as the reader sees it: where it stands and what it shows.
struct Line {
    int top, left, right;
    std::string text;
    bool operator==(const Line &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Line &l) {
    return os << "{top " << l.top << ", " << l.left << ".." << l.right << ", \"" << l.text << "\"}";
}

struct Laid {
    textview::TDVDocument doc;
    textview::TDVLayout layout;
    int height = 0;

    // Draw lines joined into the lines they continue.
    std::vector<Line> lines() const {
        std::vector<Line> out;
        for (const textview::TDrawLineInfo &d : layout.DrawLines) {
            if (d.StartsLine || out.empty())
                out.push_back({d.Top, d.Left, d.Right(), ""});
            else
                out.back().right = d.Right();
            out.back().text += d.Text(doc);
        }
        return out;
    }
    std::vector<std::string> itemsIn(int style) const {
        std::vector<std::string> out;
        for (int i = 0; i < doc.Count(); ++i)
            if (doc.Item(i).StyleNumber == style) out.emplace_back(doc.ItemText(i));
        return out;
    }
};

void buildAndLay(Laid &l, const std::string &text, const std::string &find, int width,
                 bool punctBreak) {
    textview::TDVStyle style;
    MakeReadingStyles(style);
    style.Height = 15; // the empty line's height, as the reading font would give it
    TDocBuildContext c;
    c.BodyStyle = style.Tag;
    c.FindText = find;
    BuildDocument(l.doc, text, c);
    tvtest::FakeMeasurer canvas;
    textview::TDVFormatter f(l.doc, style, canvas, l.layout);
    f.TextWidth = width;
    f.PunctBreak = punctBreak;
    l.height = f.FormatItems(0, 0);
}

TEST(FindHighlight, HitsChangeNoLineOfTheText) {
    const std::string trailX = std::string("\x81", 1) + "X"; // a character whose second byte is X
    const struct {
        const char *fault;
        std::string text, find;
        std::vector<std::string> hits; // the find-style items
        int width = 400;
    } rows[] = {
        {"a hit at a line's end adds no blank line below it",
         ansi("一二\r\n三四\r\n五\r\n"),
         ansi("二"),
         {ansi("二")}},
        {"a hit at a line's start is not pulled up onto the line before",
         ansi("一二\r\n三四\r\n五\r\n"),
         ansi("三"),
         {ansi("三")}},
        {"a hit that is a whole line", ansi("一二\r\n三四\r\n五"), ansi("三四"), {ansi("三四")}},
        {"two hits on a line", ansi("一二一二\r\n三"), ansi("二"), {ansi("二"), ansi("二")}},
        {"a hit spanning CR LF is cut at the break",
         ansi("一二\r\n三四"),
         ansi("二\r\n三"),
         {ansi("二"), ansi("三")}},
        {"a hit before a lone CR", ansi("一二\r三四\n五"), ansi("二"), {ansi("二")}},
        {"a hit after a lone LF", ansi("一二\n三四"), ansi("三"), {ansi("三")}},
        {"a second byte like the find text is no hit, the hit after the line break is",
         trailX + "\r\nX" + ansi("一"),
         "X",
         {"X"}},
        {"a hit after a double-byte character at a line's end",
         ansi("一X\r\nX二"),
         "X",
         {"X", "X"}},
        {"a hit at the very start of the text", ansi("二三\r\n四"), ansi("二"), {ansi("二")}},
        {"a hit at the very end of the text", ansi("一\r\n二三"), ansi("三"), {ansi("三")}},
        {"a hit that is the whole text", ansi("二"), ansi("二"), {ansi("二")}},
        {"a hit joining a full line goes on at the next, not past the text width",
         ansi("一二三四五六"),
         ansi("四"),
         {ansi("四")},
         60},
        {"a hit that fills a wrapped line's end",
         ansi("一二三四五六"),
         ansi("三"),
         {ansi("三")},
         60},
        {"a hit before a closing mark at a wrap goes down with the mark",
         ansi("一二三四五六七八九十。甲乙"),
         ansi("十"),
         {ansi("十")},
         200},
        {"an opening mark that is a hit at a line's end goes down with what it opens",
         ansi("一二三四五六七八九“十甲"),
         ansi("“"),
         {ansi("“")},
         200},
    };
    // The reader's rule keeps marks off the wrong end of a line; the plain rule is an option.
    for (const bool punctBreak : {true, false}) {
        for (const auto &row : rows) {
            SCOPED_TRACE(std::string(row.fault) + (punctBreak ? "" : ", breaking anywhere"));
            Laid plain, found;
            buildAndLay(plain, row.text, "", row.width, punctBreak);
            buildAndLay(found, row.text, row.find, row.width, punctBreak);
            EXPECT_EQ(found.lines(), plain.lines());
            EXPECT_EQ(found.height, plain.height);
            EXPECT_EQ(found.itemsIn(kFindStyle), row.hits);
            for (const textview::TDrawLineInfo &d : found.layout.DrawLines)
                EXPECT_LE(d.Right(), row.width) << "a draw line past the text width";
        }
    }
}

} // namespace
