// Selection: bounds, the selected text and the clipboard, positions under a point, clicked words,
// and a selection kept across re-formatting. Geometry by the exact metrics of fakemeasure.h.
#include "viewfixture.h"

#include "platform/codepage.h"
#include "platform/picture.h"
#include "support/testsupport.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace textview;
using testsupport::ansi;
using tvtest::ShownView;

namespace {

// Drives selection through a shown view: items are added, Format builds the draw lines, SetSelText
// or SelectAll marks a range, and the text, bounds, clipboard or image is read back. A range is
// held as draw line indexes with positions. In text a position is the 1-based byte it stands
// before; on an object 0 is before it and 1 after it. Because draw lines change with the width,
// the later tests reformat and check that the range still covers the same bytes. The pictures made
// here belong to the caller.
platform::Picture *newPicture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    return new platform::Picture(img);
}

// Items: 0 "abc def" | 1 missing character "QZ1" joining | 2 "ghi" joining | 3 picture on its own
// line | 4 rule | 5 "jkl" | 6 check point | 7 "mno" on a new line.
struct MixedDoc : ShownView {
    // The view is handed the raw pointer; the fixture keeps the ownership.
    std::unique_ptr<platform::Picture> picture{newPicture(10, 10)};
    MixedDoc() {
        style.Width = 12;
        style.Height = 12;
        view.AddFromNewLine("abc def", 0);
        view.AddQz("QZ1", nullptr);
        view.Add("ghi", 0);
        view.AddPicture(picture.get());
        view.AddBreak();
        view.AddFromNewLine("jkl", 0);
        view.AddCheckPoint();
        view.AddFromNewLine("mno", 0);
        // Draw lines come into being here, so drawLineOf and SetSelText are usable from this point
        // on.
        view.Format();
    }
};

TEST(Selection, SelectedTextAcrossItemKinds) {
    MixedDoc d;
    // The end position is exclusive: 2 to 5 in "abc def" takes bytes 2, 3 and 4, "bc ". In the row
    // across picture and rule, three line ends appear because the picture, the rule and "jkl" each
    // begin a new line.
    const struct {
        const char *name;
        int startItem, startPos, endItem, endPos;
        std::string expected;
    } rows[] = {
        {"inside one segment: bytes before the end position", 0, 2, 0, 5, "bc "},
        {"a start at position 0 takes no byte past the end", 0, 0, 0, 3, "ab"},
        {"a missing character is copied by its name in place", 0, 5, 2, 3, "defQZ1gh"},
        {"tail of one line, CR LF, head of the next, across picture and rule", 2, 2, 5, 3,
         "hi\r\n\r\n\r\njk"},
        {"a check point adds no line break", 5, 1, 7, 4, "jkl\r\nmno"},
        {"a selection ending just before a missing character leaves it out", 0, 1, 1, 0, "abc def"},
        {"a selection starting just after a missing character leaves it out", 1, 1, 2, 4, "ghi"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The rows pair each item with its position, but SetSelText takes both draw lines first
        // and then both positions.
        d.view.SetSelText(d.drawLineOf(row.startItem), d.drawLineOf(row.endItem), row.startPos,
                          row.endPos);
        EXPECT_EQ(d.view.GetSelText(), row.expected);
    }
}

TEST(Selection, BoundsAreOrderedAndEmptyOnesAreNoSelection) {
    MixedDoc d;
    int s, e, so, eo;
    d.view.SetSelText(5, 2, 3, 1);
    d.view.GetSelBounds(s, e, so, eo);
    EXPECT_EQ(std::vector<int>({s, e, so, eo}), std::vector<int>({2, 5, 1, 3}))
        << "a selection made upwards swaps lines and positions";
    d.view.SetSelText(0, 0, 6, 2);
    d.view.GetSelBounds(s, e, so, eo);
    EXPECT_EQ(std::vector<int>({s, e, so, eo}), std::vector<int>({0, 0, 2, 6}))
        << "on one draw line the smaller position comes first";
    EXPECT_TRUE(d.view.SelectionExists());
    d.view.SetSelText(0, 0, 3, 3);
    EXPECT_FALSE(d.view.SelectionExists()) << "a click is no selection";
    EXPECT_EQ(d.view.GetSelText(), "");
    d.view.SetSelText(0, 99, 1, 1);
    EXPECT_FALSE(d.view.SelectionExists()) << "a draw line beyond the layout is no selection";
    EXPECT_EQ(d.view.GetSelText(), "");
    // Painting has to cope with a range that names a missing draw line and still give an image.
    EXPECT_FALSE(d.view.PaintToImage(d.view.viewport()->rect()).isNull());
}

TEST(Selection, SelectAllAndCopyPutTheWholeTextOnTheClipboard) {
    ShownView s;
    int selected = 0;
    // Counts notifications, to show that selecting in an empty document raises none and a real
    // selection raises exactly one.
    s.view.OnSelect = [&](TDocView *) { ++selected; };
    s.view.SelectAll();
    EXPECT_FALSE(s.view.SelectionExists()) << "an empty document selects nothing";
    EXPECT_EQ(selected, 0);

    s.view.AddFromNewLine(ansi("如是我闻"), 0);
    s.view.AddFromNewLine("second line", 0);
    s.view.Format();
    s.view.SelectAll();
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(s.view.GetSelText(), ansi("如是我闻") + "\r\nsecond line")
        << "through the last byte of the last line";
    // A known text goes in first, so a copy that did nothing would be noticed.
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    s.view.CopyText();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("如是我闻\r\nsecond line"))
        << "the clipboard gets the text as Unicode";

    s.view.Deselect();
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    s.view.CopyText();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"))
        << "without a selection the clipboard is left alone";
}

TEST(Selection, EmptiedLayoutHoldsNoSelection) {
    ShownView s;
    s.view.AddFromNewLine("abc", 0);
    s.view.AddFromNewLine("def", 0);
    s.view.Format();
    s.view.SetSelText(0, 1, 1, 3);
    s.view.DeleteLines(0, 1);
    EXPECT_FALSE(s.view.SelectionExists());
    // The same call that was valid before the deletion now points at draw lines that are gone.
    s.view.SetSelText(0, 1, 1, 3); // the caller's mistake: no draw lines until formatted
    EXPECT_FALSE(s.view.SelectionExists());
    EXPECT_EQ(s.view.GetSelText(), "");
    s.view.CopyText();
    EXPECT_FALSE(s.view.PaintToImage(s.view.viewport()->rect()).isNull());
    // Clear leaves no items either, a step beyond a layout that is merely empty.
    s.view.Clear();
    s.view.SelectAll();
    EXPECT_FALSE(s.view.SelectionExists());
}

TEST(Selection, PositionForAPoint) {
    ShownView s;
    // Row 0: "abcdef" at x 5..65, y 1..16; row 1: "中文" at x 5..45, y 17..32; row 2: two
    // 10 x 10 pictures at x 11..21 and 23..33.
    s.view.AddFromNewLine("abcdef", 0);
    s.view.AddFromNewLine(ansi("中文"), 0);
    std::unique_ptr<platform::Picture> p1(newPicture(10, 10)), p2(newPicture(10, 10));
    s.view.AddPicture(p1.get());
    s.view.AddPicture(p2.get());
    s.view.Format();
    ASSERT_EQ(s.view.DrawLines().size(), 4u);
    const TDrawLineInfo &pic = s.view.DrawLines()[2];
    // The first picture ends at x 21 and the second starts at 23, so 22 falls between them.
    const int gapX = pic.Right() + 1, picY = pic.Top + 5;
    // Text starts at x 5 with 10 px a byte. At x 30 there are 25 px to fill: two bytes fit, giving
    // position 3. In the Chinese row 15 px is less than one 20 px character, giving 1, while 25 px
    // holds one and gives 1 + 2 = 3. Moving on to a following line gives position 1 for text but 0
    // for an object.
    const struct {
        const char *name;
        int x, y, line, pos;
    } rows[] = {
        {"above the first row: its start", 30, -5, 0, 1},
        {"left of a row: its start", 0, 5, 0, 1},
        {"inside: the bytes that fit, plus one", 30, 5, 0, 3},
        {"at the right end inside the row: before the last byte", 65, 5, 0, 6},
        {"right of the row: the start of the next draw line", 100, 5, 1, 1},
        {"a two-byte character is never split", 5 + 15, 20, 1, 1},
        {"after one whole two-byte character", 5 + 25, 20, 1, 3},
        {"on a picture: after it", pic.Left + 2, picY, 2, 1},
        {"a gap between pictures: the nearer end of the nearest one", gapX, picY, 2, 1},
        {"right of a row ending in an object: the next object's start", 200, 20, 2, 0},
        {"below the document: the end of the last draw line", 30, 500, 3, 1},
        {"below the document left of its last row: still its end", 0, 500, 3, 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // No row expects -2, so an output left unwritten fails the comparison.
        int line = -2, pos = -2;
        s.view.FindItemForSel(row.x, row.y, line, pos);
        EXPECT_EQ(line, row.line);
        EXPECT_EQ(pos, row.pos);
    }
    s.view.Clear();
    // Starts from a valid line index, so the -1 has to be written by the call.
    int line = 0, pos = 7;
    s.view.FindItemForSel(10, 10, line, pos);
    EXPECT_EQ(line, -1) << "an empty view has no position";
    EXPECT_EQ(s.view.FindItemAtPos(10, 10), -1);
}

TEST(Selection, DrawLineAtAPoint) {
    ShownView s;
    s.view.AddFromNewLine("abcdef", 0); // x 5..65, y 1..16
    s.view.AddFromNewLine("gh", 0);     // x 5..25, y 17..32
    s.view.Format();
    // Unlike FindItemForSel, which settles on a nearby position, this lookup gives -1 unless the
    // point is within a draw line. Left edges count as inside and right edges do not: x 5 hits, 65
    // misses.
    EXPECT_EQ(s.view.FindItemAtPos(5, 1), 0);
    EXPECT_EQ(s.view.FindItemAtPos(64, 15), 0);
    EXPECT_EQ(s.view.FindItemAtPos(65, 5), -1) << "the right edge is outside";
    EXPECT_EQ(s.view.FindItemAtPos(10, 20), 1);
    EXPECT_EQ(s.view.FindItemAtPos(40, 20), -1) << "beside a short line";
    EXPECT_EQ(s.view.FindItemAtPos(10, 300), -1);
}

TEST(Selection, ClickedWord) {
    ShownView s;
    // The literal is split because a hex escape takes in all hex digits that follow: unsplit, c
    // and d would become part of \x7b.
    const std::string brace = "ab\x81\x7b"
                              "cd"; // a two-byte character whose trail byte is '{'
    s.style.Width = 12;
    s.style.Height = 12;
    s.view.AddFromNewLine("hello, world", 0);
    s.view.AddFromNewLine(ansi("如是我闻一时佛在"), 0);
    s.view.AddFromNewLine(brace, 0);
    s.view.AddQz("QZ", nullptr);
    s.view.AddFromNewLine("see link", 4);
    s.view.Format();
    // The three text items before it take one draw line each, so the missing character is at index
    // 3.
    const TDrawLineInfo &qz = s.view.DrawLines()[3];
    // x is the 5 px margin plus 10 px for each byte before the target, plus 3 to land inside it:
    // byte 8 of "hello, world" is the o of "world", byte 5 the comma. Rows are 16 px apart with
    // tops at 1, 17, 33 and 49, hence the y values 5, 20, 36 and 52.
    const struct {
        const char *name;
        int x, y;
        bool found;
        std::string word;
        int style;
    } rows[] = {
        {"an ASCII word between delimiters", 5 + 8 * 10 + 3, 5, true, "world", 0},
        {"the first word up to its delimiter", 5 + 3, 5, true, "hello", 0},
        {"a click on a delimiter gives an empty word", 5 + 5 * 10 + 3, 5, true, "", 0},
        {"a Chinese run without delimiters is one word", 5 + 45, 20, true, ansi("如是我闻一时佛在"),
         0},
        {"a trail byte equal to a delimiter does not split its character", 5 + 3, 36, true, brace,
         0},
        {"an object is found with an empty word", qz.Left + 2, qz.Top + 2, true, "", kindQz},
        {"a word of another style gives that style", 5 + 4 * 10 + 3, 52, true, "link", 4},
        {"no draw line under the point", 300, 5, false, "", 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // FindClickedWord takes no point; it works from the last mouse position, which therefore
        // has to be set first.
        s.view.LastMouseX = row.x;
        s.view.LastMouseY = row.y;
        // Neither value is a possible answer, so the rows that expect an empty word also prove
        // that it was written.
        std::string word = "unchanged";
        int style = -99;
        EXPECT_EQ(s.view.FindClickedWord(word, style), row.found);
        if (!row.found) continue;
        EXPECT_EQ(word, row.word);
        EXPECT_EQ(style, row.style);
    }
}

TEST(Selection, KeptInItemTermsAcrossReformatting) {
    ShownView s(600, 200);
    // 39 bytes "aaaa bbbb ..." in one item; at 600 px it is one segment.
    s.view.AddFromNewLine("aaaa bbbb cccc dddd eeee ffff gggg hhhh", 0);
    s.view.AddFromNewLine("tail", 0);
    s.view.Format();
    ASSERT_EQ(s.view.DrawLines().size(), 2u);
    // Byte 12 is the second c: four a's, a space, four b's, a space and one c come before it.
    s.view.SetSelText(0, 1, 12, 3); // "ccc dddd ... hhhh" CR LF "ta"
    const std::string before = s.view.GetSelText();
    ASSERT_EQ(before, "ccc dddd eeee ffff gggg hhhh\r\nta");

    s.view.resize(120, 200); // text width 120 - 10 minus the bar: a segment per word pair or less
    // The view formats again some time after the resize, so the test waits for the number of draw
    // lines to change before it reads the selection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.view.DrawLines().size() > 2; }));
    EXPECT_EQ(s.view.GetSelText(), before) << "the same bytes after re-formatting";

    // The space after "aaaa" is consumed at the break: a bound on it goes to the next segment.
    s.view.resize(600, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.view.DrawLines().size() == 2; }));
    // Bytes 5 to 9: the space after "aaaa" and the four b's. Both bounds, 5 and 10, stand on
    // spaces, which is where the narrow layout will break.
    s.view.SetSelText(0, 0, 5, 10); // " bbbb"
    s.view.resize(110, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.view.DrawLines().size() > 2; }));
    int st, e, so, eo;
    s.view.GetSelBounds(st, e, so, eo);
    // The index is checked before it is used, since a lost selection could give a negative one.
    ASSERT_GE(st, 0);
    const TDrawLineInfo &start = s.view.DrawLines()[static_cast<size_t>(st)];
    EXPECT_EQ(start.Offset, 6) << "the segment after the consumed space";
    EXPECT_EQ(so, 1);
    ASSERT_EQ(e, st + 1) << "the end, on the space after bbbb, also moves to the next segment";
    EXPECT_EQ(eo, 1);
    // The start moved from byte 5 to 6 and drops the leading space. The end moved from 10 to 11,
    // the first byte of "cccc", and so takes in the space at 10.
    EXPECT_EQ(s.view.GetSelText(), "bbbb ");
}

TEST(Selection, BoundOnAnItemLeftOutOfTheLayoutMovesToWhatFollows) {
    ShownView s;
    std::unique_ptr<platform::Picture> pic(newPicture(10, 10));
    s.view.AddFromNewLine("abc", 0);
    s.view.AddPicture(pic.get());
    s.view.AddFromNewLine("def", 0);
    s.view.Format();
    // From just before the picture to just before the f of "def".
    s.view.SetSelText(s.drawLineOf(1), s.drawLineOf(2), 0, 3);
    s.view.DisplayOptions = dvdoAll & ~dvdoImages;
    // The picture gets no draw line in this layout, so the start of the selection has lost its
    // place.
    s.view.Format();
    int st, e, so, eo;
    s.view.GetSelBounds(st, e, so, eo);
    // drawLineOf is asked again because the index of "def" drops from 2 to 1 once the picture is
    // gone.
    EXPECT_EQ(st, s.drawLineOf(2));
    EXPECT_EQ(so, 1);
    // The selection now begins inside the line of "def", so no line end comes before the text.
    EXPECT_EQ(s.view.GetSelText(), "de");
}

} // namespace
