// The formatter's arithmetic with exact made-up metrics (fakemeasure.h): Size 10 gives single
// bytes 10 px, two-byte characters 20 px, ascent 12, descent 3, external leading 1, height 15.
#include "fakemeasure.h"

#include "platform/picture.h"
#include "support/testsupport.h"
#include "textview/docview.h"
#include "textview/dvformat.h"

#include <gtest/gtest.h>

#include <functional>

using namespace textview;
using testsupport::ansi;

namespace {

// One laid-out piece of an item. The offset counts bytes from 1, and so does the length, so a
// two-byte character adds 2.
struct Seg {
    int item, offset, length;
    bool startsLine;
    bool operator==(const Seg &) const = default;
};

// Lets a failed comparison print the segments in words instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const Seg &s) {
    return os << "{item " << s.item << ", offset " << s.offset << ", length " << s.length
              << (s.startsLine ? ", starts line}" : "}");
}

// A document built with the view's add operations and laid out by the formatter alone.
struct Doc {
    TDVStyle style;
    tvtest::FakeMeasurer canvas;
    TDocView view;
    TDVLayout layout;
    int height = 0;
    int jumpCounter = 0;

    explicit Doc(int devicePpi = 96) : canvas(devicePpi) {}

    // Lays the whole document out afresh. The layout is cleared first, since the formatter is
    // given the same object each time, and its settings must be in place before FormatItems runs.
    // The width is in device pixels, while margin and line space are scaled from screen
    // resolution.
    void format(int textWidth, int leftMargin = 0, int lineSpace = 0) {
        layout.Clear();
        TDVFormatter f(view.Document(), style, canvas, layout);
        f.TextWidth = textWidth;
        f.LeftMargin = leftMargin;
        f.LineSpace = lineSpace;
        height = f.FormatItems(0, 0);
        jumpCounter = f.JumpCounter;
    }
    std::vector<Seg> segs() const {
        std::vector<Seg> out;
        for (const auto &d : layout.DrawLines)
            out.push_back({d.ItemIndex, d.Offset, static_cast<int>(d.Length), d.StartsLine});
        return out;
    }
    // at() throws on a missing index, so a layout with too few lines fails the test instead of
    // reading past the end.
    const TDrawLineInfo &dl(size_t i) const { return layout.DrawLines.at(i); }
};

platform::Picture picture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    return platform::Picture(img);
}

// Each row lays out one text, alone or after a prefix that has already used up part of the line,
// and compares where the pieces begin and end.
TEST(Format, BreaksTextIntoSegments) {
    // At 80 px eight bytes fit, "hello wo"; the last space in them ends the piece after 5 bytes,
    // and the next starts at offset 7, past the space. "cdefghij" after "ab" has 30 px left and no
    // space to break at, so it moves to a new line and is cut there after 5 bytes. "ab " and two
    // Chinese characters need 30 + 40 = 70 px, so all 7 bytes stay on one line.
    const struct {
        const char *name;
        std::string prefix; // an item the text joins, or none
        std::string text;
        int width;
        std::vector<Seg> expected; // of the text item
    } rows[] = {
        {"chinese breaks at the last whole character",
         "",
         ansi("中文字符串"),
         50,
         {{0, 1, 4, true}, {0, 5, 4, true}, {0, 9, 2, true}}},
        {"the space between two words is consumed",
         "",
         "hello world",
         80,
         {{0, 1, 5, true}, {0, 7, 5, true}}},
        {"a long word that starts a line is cut at the fit",
         "",
         "abcdefghijkl",
         50,
         {{0, 1, 5, true}, {0, 6, 5, true}, {0, 11, 2, true}}},
        {"a long word joining a line moves to a new line first",
         "ab",
         "cdefghij",
         50,
         {{1, 1, 5, true}, {1, 6, 3, true}}},
        {"a space followed by chinese breaks anywhere",
         "",
         "ab " + ansi("中文字"),
         70,
         {{0, 1, 7, true}, {0, 8, 2, true}}},
        {"a word that fits exactly stays whole", "", "abcde", 50, {{0, 1, 5, true}}},
        {"narrower than a character advances a whole character",
         "",
         ansi("中文"),
         5,
         {{0, 1, 2, true}, {0, 3, 2, true}}},
        {"narrower than a byte advances a byte", "", "ab", 5, {{0, 1, 1, true}, {0, 2, 1, true}}},
        {"joining text that fits stays on the line", "ab", "cd", 50, {{1, 1, 2, false}}},
        {"chinese joining a full line goes on at the next, not past the width",
         ansi("中文"),
         ansi("字符"),
         40,
         {{1, 1, 4, true}}},
        {"a byte joining a full line goes on at the next", "abcde", "f", 50, {{1, 1, 1, true}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Doc d;
        // The prefix becomes item 0 and pushes the text to item 1, which is why the loop below
        // selects the item by whether there was a prefix.
        if (!row.prefix.empty()) d.view.Add(row.prefix, 0);
        d.view.Add(row.text, 0);
        d.format(row.width);
        std::vector<Seg> got;
        for (const Seg &s : d.segs())
            if (s.item == (row.prefix.empty() ? 0 : 1)) got.push_back(s);
        EXPECT_EQ(got, row.expected);
    }
}

TEST(Format, FitEndingOnALeadByteIsCutBack) {
    // The platform may count a lead byte into the fit when half the character would fit.
    Doc d;
    // Two characters take 40 px and half of the third takes 10 more, so the measurer reports 5
    // bytes and 50 px. The formatter has to go back to 4 bytes, or the third character would be
    // split between two lines.
    d.canvas.SetByteFits(true);
    d.view.Add(ansi("中文字"), 0);
    d.format(50);
    ASSERT_EQ(d.segs(), (std::vector<Seg>{{0, 1, 4, true}, {0, 5, 2, true}}));
    EXPECT_EQ(d.dl(0).Width, 40) << "the width belongs to the cut-back fit";
}

TEST(Format, VerticalArithmeticOfTextLines) {
    // A line takes E + A + LineSpace + D: glyphs from the previous baseline + descent + E.
    const struct {
        const char *name;
        int lineSpace;
        int top0, top1, height;
    } rows[] = {
        {"no line space", 0, 1, 17, 33},
        {"line space below the baseline", 4, 1, 21, 41},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Doc d;
        d.view.AddFromNewLine("ab", 0);
        d.view.AddFromNewLine("cd", 0);
        d.format(100, 0, row.lineSpace);
        EXPECT_EQ(d.dl(0).Top, row.top0);
        EXPECT_EQ(d.dl(1).Top, row.top1);
        // The draw line covers ascent and descent only, 12 + 3, so line space does not make it
        // taller.
        EXPECT_EQ(d.dl(0).Height, 15);
        EXPECT_EQ(d.height, row.height);
    }
}

TEST(Format, CentredLinesAndTheLeftMargin) {
    Doc d;
    d.view.AddCenterLine("abc", 0);
    d.view.AddFromNewLine("x", 0);
    // The odd width leaves 101 - 30 = 71 px to share out; half of that is cut to 35, so the line
    // starts at 40.
    d.format(101, 5);
    EXPECT_EQ(d.dl(0).Left, 5 + (101 - 30) / 2) << "centre rounds towards zero";
    EXPECT_EQ(d.dl(1).Left, 5);
}

TEST(Format, TallerTextJoiningRaisesTheLine) {
    Doc d;
    d.style.GetTextStyle(1).Size = 20; // ascent 22
    d.view.AddFromNewLine("ab", 0);
    d.view.Add("cd", 1);
    d.format(200);
    // The common baseline is 1 + 22 = 23, so the smaller run's Top is 23 - 12 = 11. Without the
    // shift it would have stayed at 1 with its baseline at 13.
    EXPECT_EQ(d.dl(1).Top, 1) << "the taller run's glyph top";
    EXPECT_EQ(d.dl(0).Top, 11) << "the smaller run moved down by 10 to the common baseline";
    EXPECT_EQ(d.dl(0).Top + 12, d.dl(1).Top + 22) << "one baseline for both";
}

TEST(Format, LinksAreNumberedPerItem) {
    Doc d;
    d.view.Add("aaaaabbbbbcc", 4); // wraps over three lines at 50 px
    d.view.AddFromNewLine("", 4);  // an empty link takes no number
    d.view.AddFromNewLine("x", 5);
    d.view.AddFromNewLine("y", 0);
    d.format(50);
    // Three entries for the wrapped link and one for the short one: there is one jump per draw
    // line, but all pieces of an item share its number.
    ASSERT_EQ(d.layout.Jumps.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d.layout.Jumps[i].JumpNumber, 0);
        EXPECT_EQ(d.layout.Jumps[i].DrawLineIndex, i);
        // Any piece gives the text of the whole link, not just the part on its own line.
        EXPECT_EQ(d.layout.Jumps[i].Text(d.view.Document()), "aaaaabbbbbcc");
    }
    EXPECT_EQ(d.layout.Jumps[3].JumpNumber, 1);
    EXPECT_EQ(d.layout.Jumps[3].ItemIndex, 2);
    // The lookup takes an item index, not a draw line index: item 2 has jump number 1, because the
    // empty item 1 was skipped in the numbering.
    EXPECT_EQ(d.layout.JumpNumberOf(0), 0);
    EXPECT_EQ(d.layout.JumpNumberOf(1), -1) << "the empty link has no jump";
    EXPECT_EQ(d.layout.JumpNumberOf(2), 1);
    EXPECT_EQ(d.layout.JumpNumberOf(3), -1) << "plain text is no link";
    EXPECT_EQ(d.layout.DrawLines.size(), 5u) << "the empty link has no draw line";
}

TEST(Format, EmptyTextItemIsVerticalSpaceOnly) {
    const struct {
        const char *name;
        int ppi;
        int secondTop;
    } rows[] = {
        // 13 baseline + 3 descent, then 14 + 1 + 2 of empty line, then descent 1 + leading 1.
        {"screen", 96, 13 + 2 + 3 + 14 + 1 + 2 + 1 + 1},
        // Height and line space doubled on a device of twice the resolution.
        {"device of twice the resolution", 192, 13 + 4 + 3 + 28 + 1 + 4 + 1 + 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The fake font metrics do not change with the resolution, so only the empty line's height
        // and the line space double. The second text's Top is 37 on the screen and 55 on the
        // device.
        Doc d(row.ppi);
        d.style.Height = 14;
        d.view.AddFromNewLine("a", 0);
        d.view.AddFromNewLine("", 0);
        d.view.AddFromNewLine("b", 0);
        d.format(100, 0, 2);
        // The empty item leaves no draw line, so index 1 is already the "b".
        ASSERT_EQ(d.layout.DrawLines.size(), 2u);
        EXPECT_EQ(d.dl(1).Top, row.secondTop);
    }
}

TEST(Format, PicturesShareALineAndATallerOneMovesAllButTheFirst) {
    Doc d;
    // The view gets pointers to the pictures, so these locals have to stay alive until formatting
    // is done.
    auto p1 = picture(30, 20), p2 = picture(30, 20), p3 = picture(30, 40);
    d.view.AddPicture(&p1);
    d.view.AddPicture(&p2);
    d.view.AddPicture(&p3);
    d.format(200);
    ASSERT_EQ(d.layout.DrawLines.size(), 3u);
    EXPECT_EQ(d.dl(0).Top, 1) << "a document's first picture stands at the top";
    EXPECT_FALSE(d.dl(0).StartsLine) << "it was added as joining";
    // A picture's draw line is one pixel taller than the picture. The third one spans 1 to 1 + 41
    // = 42, and the second, 21 tall, is put at 42 - 21 = 21 so that the bottoms meet. The first
    // keeps its Top of 1.
    EXPECT_EQ(d.dl(1).Top, 21) << "moved down by the taller third picture";
    EXPECT_EQ(d.dl(2).Top, 1);
    EXPECT_EQ(d.dl(1).Bottom(), d.dl(2).Bottom());
    EXPECT_EQ(d.dl(0).Left, 1);
    // The next picture begins 2 px after the one before it ends: 1 + 30 + 2 = 33.
    EXPECT_EQ(d.dl(1).Left, 33);
    EXPECT_EQ(d.dl(0).Width, 30);
    EXPECT_EQ(d.dl(0).Height, 21);
    EXPECT_EQ(d.height, 42);
}

TEST(Format, ObjectsJoiningAPictureRowStayInsideItWithLineSpace) {
    // A text line with line space 4 (its allowance ends at 20), then a row that begins with a
    // 30 x 20 picture at Top 21. What joins the row must not reach above it.
    auto first = picture(30, 20), taller = picture(30, 40);
    // One image, 24 px high: exactly the line space of 4 more than the first picture's 20.
    TDVImageList list{QSize(10, 24), {QImage(10, 24, QImage::Format_RGB32)}};
    const struct {
        const char *name;
        std::function<void(TDocView &)> join;
        int rowTop; // Top of the joining object, as without line space
    } rows[] = {
        {"a taller picture lines up with the row's first picture",
         [&](TDocView &v) { v.AddPicture(&taller); }, 21},
        {"a hot spot a line space taller than the picture raises the row",
         [&](TDocView &v) { v.AddHotSpot(0, &list, false); }, 21},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Doc d;
        d.view.AddFromNewLine("a", 0);
        d.view.AddPicture(&first);
        row.join(d.view);
        d.format(200, 0, 4);
        // Index 0 is the text line, 1 the picture that begins the row and 2 the object that joins
        // it.
        ASSERT_EQ(d.layout.DrawLines.size(), 3u);
        EXPECT_EQ(d.dl(2).Top, row.rowTop);
        // Lining up the joining object may only push the first picture down. If it were moved up
        // instead, it would cover the space that belongs to the text line.
        EXPECT_GE(d.dl(1).Top, 21) << "the row's first picture stays below the text line";
        EXPECT_GT(d.height, d.dl(2).Bottom());
    }
}

TEST(Format, PictureStandsOneLeftMarginFurtherRight) {
    Doc d;
    auto p = picture(30, 20);
    d.view.AddFromNewLine("a", 0);
    d.view.AddPicture(&p);
    d.format(200, 5);
    EXPECT_EQ(d.dl(0).Left, 5);
    // Text starts at the margin itself, while a picture gets the margin twice and one pixel: 1 + 5
    // + 5 = 11.
    EXPECT_EQ(d.dl(1).Left, 1 + 5 + 5);
    EXPECT_TRUE(d.dl(1).StartsLine);
}

TEST(Format, MissingCharacters) {
    // Cell 16 x 14: the draw line is 17 x 15.
    {
        SCOPED_TRACE("joining a text line it sits on the baseline");
        Doc d;
        // The style's Width and Height give the size of the cell, and the draw line adds one pixel
        // each way.
        d.style.Width = 16;
        d.style.Height = 14;
        d.view.Add("ab", 0);
        d.view.AddQz("U+20000", nullptr);
        d.format(100);
        const int baseline = d.dl(0).Top + 12;
        // The cell's last pixel row lies on the baseline, so its Top is 14 px above it.
        EXPECT_EQ(d.dl(1).Top + d.dl(1).Height - 1, baseline);
        // The text ends at 20 and the cell begins one pixel further on.
        EXPECT_EQ(d.dl(1).Left, 21);
        EXPECT_EQ(d.dl(1).Width, 17);
        EXPECT_FALSE(d.dl(1).StartsLine);
    }
    {
        SCOPED_TRACE("one that does not fit starts a new line");
        Doc d;
        d.style.Width = 16;
        d.style.Height = 14;
        d.style.GetTextStyle(1).Size = 20;
        d.view.Add("abc", 0);
        d.view.AddQz("U+20000", nullptr);
        d.view.Add("c", 1); // taller: raises the cell's line
        // "abc" takes 30 of the 40 px, and the remaining 10 cannot hold a cell 17 px wide, so the
        // cell wraps.
        d.format(40);
        EXPECT_EQ(d.dl(1).Left, 1);
        EXPECT_TRUE(d.dl(1).StartsLine) << "a wrapped cell begins its visual line";
        EXPECT_EQ(d.dl(0).Top, 1) << "raising the cell's line leaves the line above alone";
        // The taller text has an ascent of 22, so the baseline is 22 px below its Top, and the
        // cell must have moved down to meet it.
        EXPECT_EQ(d.dl(1).Top + d.dl(1).Height - 1, d.dl(2).Top + 22);
        EXPECT_GT(d.dl(1).Top, d.dl(0).Bottom());
    }
    {
        // The cell needs 15 px above the baseline, a line of text 13: a line it begins is still
        // a line of text, and the cell stands on its baseline as within a line.
        SCOPED_TRACE("a cell that begins a line makes it no taller than a line of text");
        Doc d;
        d.style.Width = 16;
        d.style.Height = 14;
        d.view.Add("abc", 0);
        d.view.AddQz("U+20000", nullptr); // does not fit: begins the next line
        d.view.Add("d", 0);
        d.view.AddFromNewLine("e", 0);
        d.format(40);
        ASSERT_EQ(d.layout.DrawLines.size(), 4u);
        EXPECT_TRUE(d.dl(1).StartsLine);
        // 16 is the advance of a plain text line, 1 + 12 + 3. If the cell's own height counted,
        // both this line and the next would sit lower.
        EXPECT_EQ(d.dl(2).Top, d.dl(0).Top + 16) << "the text after the cell";
        EXPECT_EQ(d.dl(3).Top, d.dl(0).Top + 32) << "the next line";
        EXPECT_EQ(d.dl(1).Top + d.dl(1).Height - 1, d.dl(2).Top + 12) << "on the baseline";
    }
    {
        SCOPED_TRACE("as the first item, text after it raises it with the line");
        Doc d;
        d.style.Width = 16;
        d.style.Height = 14;
        d.view.AddQz("U+20000", nullptr);
        d.view.Add("ab", 0);
        d.format(100);
        // The text fixes the line as if it stood alone: Top 1, baseline 13. The cell before it is
        // then adjusted to that baseline.
        EXPECT_EQ(d.dl(1).Top, 1);
        EXPECT_EQ(d.dl(0).Top + d.dl(0).Height - 1, d.dl(1).Top + 12);
    }
}

TEST(Format, BreaksCheckPointsAndScaling) {
    // Twice the screen resolution, so sizes given in screen pixels double; the extra pixel on
    // rules, pictures and cells is added after scaling and stays 1.
    Doc d(192);
    auto p = picture(30, 20);
    d.style.Width = 8;
    d.style.Height = 7;
    d.view.AddFromNewLine("a", 0);
    d.view.AddBreak();
    d.view.AddNamedCheckPoint("here");
    d.view.AddPicture(&p);
    d.view.AddQz("q", nullptr);
    d.format(400, 5);
    // Five items but four draw lines, because the check point takes an item index without drawing
    // anything.
    ASSERT_EQ(d.layout.DrawLines.size(), 4u);
    const TDrawLineInfo &rule = d.dl(1);
    EXPECT_EQ(rule.Left, 10) << "margin scaled";
    // The text width is already in device pixels and is not doubled, unlike the margin.
    EXPECT_EQ(rule.Width, 400);
    EXPECT_EQ(rule.Height, 21) << "2 x 10 + 1 at twice the resolution";
    // The text line's Top is 1, so the rule starts at 0 + 13 + 3 = 16 and ends at 16 + 21 = 37.
    EXPECT_EQ(rule.Top, d.dl(0).Top - 1 + 13 + 3) << "right below the text line";
    ASSERT_EQ(d.layout.CheckPoints.size(), 1u);
    EXPECT_EQ(d.layout.CheckPoints[0].Name, "here");
    EXPECT_EQ(d.layout.CheckPoints[0].Info.Y, rule.Bottom() + 10)
        << "the check point marks the top of the next line";
    EXPECT_EQ(d.layout.CheckPoints[0].Info.ItemIndex, 2);
    EXPECT_EQ(d.dl(2).Width, 60);
    EXPECT_EQ(d.dl(2).Height, 41);
    // The cell of 8 x 7 becomes 16 x 14 on the device, plus one pixel each way.
    EXPECT_EQ(d.dl(3).Width, 17);
    EXPECT_EQ(d.dl(3).Height, 15);
}

TEST(Format, StyleThatDoesNotExistFormatsInStyleZero) {
    Doc d;
    // Style 0 gets an unusual size, so the fallback shows in the numbers: two bytes take 40 px,
    // and the height is 22 + 3 = 25.
    d.style.GetTextStyle(0).Size = 20;
    d.view.AddFromNewLine("ab", 99);
    d.view.AddFromNewLine("cd", -9); // a stray negative code is laid out as text
    d.format(200);
    ASSERT_EQ(d.layout.DrawLines.size(), 2u);
    EXPECT_EQ(d.dl(0).Width, 40);
    EXPECT_EQ(d.dl(0).Height, 25);
    EXPECT_EQ(d.dl(1).Height, 25);
}

TEST(Format, DocumentsBeyondSixteenBitFields) {
    // 40000 link items and a text item of 70000 bytes: no index, offset or number wraps.
    Doc d;
    for (int i = 0; i < 40000; ++i)
        d.view.AddFromNewLine("x", 4);
    d.view.AddFromNewLine(std::string(70000, 'a'), 0);
    d.format(1000);
    const auto &jumps = d.layout.Jumps;
    // An ASSERT, since back() on an empty list would be undefined.
    ASSERT_EQ(jumps.size(), 40000u);
    EXPECT_EQ(jumps.back().JumpNumber, 39999);
    EXPECT_EQ(jumps.back().ItemIndex, 39999);
    // Each link fills exactly one line, so its number, item index and draw line index are the
    // same.
    EXPECT_EQ(jumps.back().DrawLineIndex, 39999);
    const TDrawLineInfo &last = d.layout.DrawLines.back();
    EXPECT_EQ(last.ItemIndex, 40000);
    // 1000 px hold 100 bytes, so 70000 bytes make 700 lines and the last one starts at 699 x 100 +
    // 1.
    EXPECT_EQ(last.Offset, 69901);
    EXPECT_EQ(d.layout.DrawLines.size(), 40000u + 700u);
    // At 16 px a line, the last of the 40700 lines starts at 40699 x 16 + 1 = 651185.
    EXPECT_GT(last.Top, 32767 * 2);
}

TEST(Format, StrRScanResults) {
    // The scan runs from the end towards the start and stops at the first byte that decides. Its
    // result is an index from 0: in "a b c" the last space is at 3. A two-byte character or a
    // control byte met before a space means the line may break at any place, and a space at index
    // 0 gives kScanNone.
    const struct {
        const char *name;
        std::string text;
        int expected;
    } rows[] = {
        {"last space wins", "a b c", 3},
        {"the first byte is never examined", " abc", kScanNone},
        {"a two-byte character before any space", "a b" + ansi("中"), kScanBreakAnywhere},
        {"a control byte before any space", "a b\x01", kScanBreakAnywhere},
        {"no space at all", "abc", kScanNone},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MyStrRScan(row.text.data(), static_cast<int>(row.text.size()), ' '),
                  row.expected);
    }
}

TEST(Format, MulDivRoundsHalfAwayFromZero) {
    EXPECT_EQ(MulDiv(5, 600, 96), 31); // 31.25
    EXPECT_EQ(MulDiv(3, 1, 2), 2);     // 1.5
    // -1.5 goes to -2, away from zero, where adding a half and rounding down would give -1.
    EXPECT_EQ(MulDiv(-3, 1, 2), -2);
    // The true result is 12500000000. The -1 for overflow and for a zero divisor looks the same as
    // a real result of -1, so a caller cannot tell them apart by value.
    EXPECT_EQ(MulDiv(2000000000, 600, 96), -1) << "a result beyond 32 bits";
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

} // namespace
