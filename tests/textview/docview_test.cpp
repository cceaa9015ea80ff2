// The document model of TDocView: add operations, deletion and ownership, sharing, queries, and
// formatting as the view runs it (widths, resizing, tail formats).
#include "fakemeasure.h"
#include "freedwatch.h"

#include "platform/picture.h"
#include "support/testsupport.h"
#include "textview/docview.h"

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace textview;

namespace {

// Checks the item list that a TDocView or its TDVDocument builds from add calls, then the draw
// lines, extents and scroll positions that Format and FormatTail make of that list. Tests of the
// list reduce items to text, style and join flag through itemsOf, so whole lists can be compared
// at once. Layout needs a style and a measurer set before Format; ShownView supplies both and
// shows the view, so that sizes and resize events are real. Several tests also pin down who frees
// pictures, controls and styles.
struct Item {
    std::string text;
    int style;
    bool joins;
    bool operator==(const Item &) const = default;
};

// GoogleTest finds this by the namespace of Item, so it has to stay beside the type; with it a
// failed list comparison prints readable items.
std::ostream &operator<<(std::ostream &os, const Item &i) {
    return os << "{\"" << i.text << "\", " << i.style << (i.joins ? ", joins}" : "}");
}

// Texts are copied into strings, so a list taken here stays valid when the view's items or buffer
// change afterwards. For items that are not text the style field holds their kind, such as
// kindCheckPoint.
std::vector<Item> itemsOf(const TDocView &v) {
    std::vector<Item> out;
    for (const TLineInfo &it : v.Items())
        out.push_back({std::string(v.Document().Text(it)), it.StyleNumber, it.JoinsPrevious});
    return out;
}

// The picture is on the heap because DeleteLines frees the pictures of the items it removes. A
// caller that uses Clear instead still owns it and must delete it.
platform::Picture *newPicture(int w = 10, int h = 10) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::blue);
    return new platform::Picture(img);
}

// One final break after a single line is swallowed, but after two lines AddText keeps an empty
// item that joins the last line: "X\r\nY\r\n" gives X, Y and an empty item, while
// AddTextFromNewLine gives only X and Y. Breaks are looked for by characters, so the CR in 81 0D
// is a trail byte and splits nothing.
TEST(DocViewItems, AddTextSplitsAtEveryKindOfLineBreak) {
    const struct {
        const char *name;
        std::string text;
        bool fromNewLine;
        std::vector<Item> expected;
    } rows[] = {
        {"a text ending in a line break adds no empty item", "X\r\n", false, {{"X", 0, false}}},
        {"a break after the last line leaves an empty item on that line",
         "X\r\nY\r\n",
         false,
         {{"X", 0, false}, {"Y", 0, false}, {"", 0, true}}},
        {"a lone LF splits like CR LF", "X\nY", false, {{"X", 0, false}, {"Y", 0, false}}},
        {"a lone CR splits like CR LF", "X\rY", false, {{"X", 0, false}, {"Y", 0, false}}},
        {"LF CR is two breaks",
         "X\n\rY",
         false,
         {{"X", 0, false}, {"", 0, false}, {"Y", 0, false}}},
        {"an empty text adds nothing", "", false, {}},
        {"a trail byte is never a line end", "\x81\rX", false, {{"\x81\rX", 0, false}}},
        {"from a new line: an empty text adds one empty item", "", true, {{"", 0, false}}},
        {"from a new line: a final break adds nothing",
         "X\r\nY\r\n",
         true,
         {{"X", 0, false}, {"Y", 0, false}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TDocView v;
        if (row.fromNewLine)
            v.AddTextFromNewLine(row.text, 0);
        else
            v.AddText(row.text, 0);
        EXPECT_EQ(itemsOf(v), row.expected);
    }
}

// Marked parts become items of their own inside the lines AddTextRange makes of the text: each
// row's items are those of the unmarked text with its lines cut at the marks.
TEST(DocViewItems, MarkedPartsCutLinesWithoutChangingThem) {
    constexpr int M = 3; // the marks' style
    // Mark offsets count bytes of the text, line breaks included. In "AB\r\nCD" the letters A and
    // B are at 0 and 1, the break at 2 and 3, C and D at 4 and 5. The mark {1, 4} therefore covers
    // B, the break and C, and comes out as two marked items on two lines.
    const struct {
        const char *fault;
        std::string prefix; // added before with Add, or none
        std::string text;
        std::vector<std::pair<uint32_t, uint32_t>> marks; // offset, length in text
        std::vector<Item> expected;
    } rows[] = {
        {"a mark at a line's end adds no empty line after it",
         "",
         "AB\r\nCD",
         {{1, 1}},
         {{"A", 0, false}, {"B", M, true}, {"CD", 0, false}}},
        {"a mark at a line's start begins that line",
         "",
         "AB\r\nCD",
         {{4, 1}},
         {{"AB", 0, false}, {"C", M, false}, {"D", 0, true}}},
        {"a mark across a line break is cut at it, the break in no item",
         "",
         "AB\r\nCD",
         {{1, 4}},
         {{"A", 0, false}, {"B", M, true}, {"C", M, false}, {"D", 0, true}}},
        {"two marks on a line after a lone CR",
         "",
         "C\rABAB",
         {{3, 1}, {5, 1}},
         {{"C", 0, false}, {"A", 0, false}, {"B", M, true}, {"A", 0, true}, {"B", M, true}}},
        {"a mark over everything leaves the empty line of a final break unmarked",
         "",
         "X\r\nY\r\n",
         {{0, 6}},
         {{"X", M, false}, {"Y", M, false}, {"", 0, true}}},
        {"the first piece continues the line the text continues",
         "P",
         "AB\nC",
         {{0, 1}},
         {{"P", 0, false}, {"A", M, true}, {"B", 0, true}, {"C", 0, false}}},
        {"no marks: the items of AddTextRange",
         "",
         "X\r\nY\r\n",
         {},
         {{"X", 0, false}, {"Y", 0, false}, {"", 0, true}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.fault);
        TDocView v;
        TDVDocument &doc = v.Document();
        if (!row.prefix.empty()) doc.Add(row.prefix, 0);
        // The row is const, so a copy is handed over for the document to adopt. The prefix goes in
        // first, so the adopted text need not begin at offset 0 of the buffer.
        const TDVTextRange all = doc.AdoptText(std::string(row.text));
        std::vector<TDVTextRange> marks;
        // AddMarkedTextRange takes marks as ranges of the document's buffer, so each row's offset
        // is shifted by the start of the adopted text. Without the shift a mark in the row with a
        // prefix could cover the wrong bytes.
        for (const auto &[offset, length] : row.marks)
            marks.push_back({all.Offset + offset, length});
        doc.AddMarkedTextRange(all, 0, marks, M);
        EXPECT_EQ(itemsOf(v), row.expected);
    }
}

// Whether an item joins depends on its own kind and on the kind before it: text after text joins,
// a picture joins only a picture, and a break stands alone. For hot spots and bullets the last
// argument decides, false joining and true beginning a line. The pictures are on the stack and are
// declared before the view, so they outlive it and must never reach DeleteLines.
TEST(DocViewItems, WhichAddsContinueTheLine) {
    platform::Picture a, b;
    TDocView v;
    v.Add("t0", 0);        // first item: begins a line
    v.Add("t1", 0);        // continues
    v.AddPicture(&a);      // after text: new line
    v.AddPicture(&b);      // after a picture: shares the line
    v.Add("t2", 0);        // after a picture: new line
    v.AddQz("q", nullptr); // after text: continues
    v.AddBreak();          // always a new line
    v.AddQz("q", nullptr); // after a break: new line
    v.AddHotSpot(0, nullptr, false);
    v.AddBullet(0, nullptr, true);
    const bool expected[] = {false, true, false, true, false, true, false, false, true, false};
    ASSERT_EQ(v.GetLineCount(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(v.Items()[i].JoinsPrevious, expected[i]) << "item " << i;

    // The first item can carry the join flag with nothing before it, so code that reads the flag
    // must check for index 0 before it looks at the previous item.
    TDocView first;
    first.AddQz("q", nullptr);
    EXPECT_TRUE(first.Items()[0].JoinsPrevious) << "a first missing character is marked joining";
    TDocView pic;
    pic.AddPicture(&a);
    EXPECT_TRUE(pic.Items()[0].JoinsPrevious);
}

TEST(DocViewItems, ClearKeepsGraphicsAndDeleteLinesFreesThem) {
    platform::Picture *kept = newPicture();
    {
        // The inner block ends the watch and the view before the picture is deleted below, so
        // neither is left with a pointer to a freed picture.
        tvtest::FreedWatch watch(kept);
        TDocView v;
        v.AddPicture(kept);
        v.Clear();
        EXPECT_FALSE(watch.freed()) << "Clear leaves the caller's picture alone";
        EXPECT_EQ(v.GetLineCount(), 0);
    }
    delete kept;

    for (bool qz : {false, true}) {
        SCOPED_TRACE(qz ? "missing character" : "picture");
        TDocView v;
        platform::Picture *pic = newPicture();
        tvtest::FreedWatch watch(pic);
        v.AddFromNewLine("a", 0);
        if (qz)
            v.AddQz("q", pic);
        else
            v.AddPicture(pic);
        v.AddFromNewLine("b", 0);
        // Three items are present, so a count of 100 from index 1 is cut to 2 and removes "b"
        // along with the graphic.
        v.DeleteLines(1, 100); // the count is cut to the end
        EXPECT_TRUE(watch.freed());
        EXPECT_EQ(itemsOf(v), (std::vector<Item>{{"a", 0, false}}));
        v.DeleteLines(5, 1); // beyond the end: nothing
        EXPECT_EQ(v.GetLineCount(), 1);
    }
}

// Unlike pictures, controls are destroyed by Clear. The QPointer turns null when the widget dies,
// and no event loop runs before the check, so a deferred delete would fail here.
TEST(DocViewItems, ControlsGoWithTheirItems) {
    TDocView v;
    QPointer<QWidget> control = new QWidget;
    v.AddControl(control, true);
    EXPECT_EQ(control->parentWidget(), v.viewport());
    v.Clear();
    EXPECT_TRUE(control.isNull());
}

// A section runs from its named check point up to the next named one or the end of the document;
// an unnamed point lies inside it. The eight items built here are A, a1, an unnamed point, a2, B,
// b1, A and a3, so deleting "A" takes the first four and leaves the later section of the same
// name.
TEST(DocViewItems, DeleteSection) {
    auto build = [](TDocView &v) {
        v.AddNamedCheckPoint("A");
        v.AddFromNewLine("a1", 0);
        v.AddCheckPoint();
        v.AddFromNewLine("a2", 0);
        v.AddNamedCheckPoint("B");
        v.AddFromNewLine("b1", 0);
        v.AddNamedCheckPoint("A");
        v.AddFromNewLine("a3", 0);
    };
    const std::vector<Item> afterA = {{"B", kindCheckPoint, false},
                                      {"b1", 0, false},
                                      {"A", kindCheckPoint, false},
                                      {"a3", 0, false}};
    {
        SCOPED_TRACE("after formatting: only the first section of a name, unnamed points with it");
        TDVStyle style;
        TDocView v;
        v.SetStyle(&style);
        v.SetMeasurer(std::make_unique<tvtest::FakeMeasurer>());
        build(v);
        v.Format();
        v.DeleteSection("A");
        EXPECT_EQ(itemsOf(v), afterA);
    }
    {
        SCOPED_TRACE("before any formatting");
        TDocView v;
        build(v);
        v.DeleteSection("A");
        EXPECT_EQ(itemsOf(v), afterA);
        // The first deletion moved B from index 4 to index 0 and no Format has run since, so the
        // section's bounds must come from the items as they are now.
        v.DeleteSection("B"); // a second section without formatting in between
        EXPECT_EQ(itemsOf(v), (std::vector<Item>{{"A", kindCheckPoint, false}, {"a3", 0, false}}));
    }
    {
        SCOPED_TRACE("after a tail format, the doubled entry does not end the section early");
        TDVStyle style;
        TDocView v;
        v.SetStyle(&style);
        v.SetMeasurer(std::make_unique<tvtest::FakeMeasurer>());
        v.AddFromNewLine("x", 0);
        v.Format();
        v.AddNamedCheckPoint("C");
        v.AddFromNewLine("c", 0);
        v.FormatTail();
        // Only one check point was added, yet the list has two entries for it after the tail
        // format. If the second were taken for the next section, "c" would be left behind.
        EXPECT_EQ(v.CheckPoints().size(), 2u);
        v.DeleteSection("C");
        EXPECT_EQ(itemsOf(v), (std::vector<Item>{{"x", 0, false}}));
    }
    {
        SCOPED_TRACE("a name that is not there changes nothing");
        TDocView v;
        build(v);
        v.DeleteSection("Z");
        v.DeleteSection("a"); // names compare exactly
        EXPECT_EQ(v.GetLineCount(), 8);
    }
}

TEST(DocViewItems, AppendFromAndSharing) {
    QImage img(10, 10, QImage::Format_RGB32);
    img.fill(Qt::blue);
    platform::Picture pic(img);
    TDocView src;
    src.AddCenterLine("c", 1);
    src.Add("j", 2);
    src.AddPicture(&pic);
    src.AddNamedCheckPoint("name");
    src.AddBreak();
    src.AddControl(new QWidget, false);
    src.AddQz("q", &pic);

    TDocView dst;
    // The source has seven items and its control is at index 5, so the missing character at 6
    // becomes item 5 of the copy.
    dst.AppendFrom(src);
    ASSERT_EQ(dst.GetLineCount(), 6) << "the control is skipped";
    EXPECT_TRUE(dst.Items()[0].Centered);
    EXPECT_TRUE(dst.Items()[1].JoinsPrevious);
    EXPECT_NE(dst.Items()[2].Payload.Picture, &pic) << "pictures are copies";
    EXPECT_EQ(dst.ItemText(3), "") << "check points come unnamed";
    EXPECT_NE(dst.Items()[5].Payload.Picture, &pic);
    EXPECT_EQ(dst.ItemText(5), "q");
    // The source's picture is on the stack. Had AppendFrom shared it instead of copying, this call
    // would delete an object that was never allocated with new.
    dst.DeleteLines(0, 6); // frees the copies, not the source's picture
    EXPECT_EQ(pic.width(), 10);

    TDocView printing;
    printing.ShareLinesFrom(src);
    EXPECT_EQ(printing.GetLineCount(), 0) << "only a view with SharedItems borrows";
    printing.SetSharedItems(true);
    printing.ShareLinesFrom(src);
    // Borrowing hands out the source's own list, so the addresses are equal. The source has to
    // outlive the borrower, as the order of declaration ensures here.
    EXPECT_EQ(&printing.Items(), &src.Items());
    EXPECT_EQ(printing.Document().Buffer().data(), src.Document().Buffer().data())
        << "and so are their bytes";
    printing.Clear();
    printing.DeleteLines(0, 1);
    EXPECT_EQ(src.GetLineCount(), 7) << "a borrowing view never changes the items";
}

TEST(Document, AdoptedTextIsReferredToNotCopied) {
    // Long enough to live on the heap, so the adopted block is recognisable by its address.
    std::string text = std::string(40, 'a') + "\r\n" + std::string(40, 'b');
    const char *const block = text.data();
    TDVDocument doc;
    const TDVTextRange all = doc.AdoptText(std::move(text));
    EXPECT_EQ(doc.Buffer().data(), block) << "the string itself became the buffer";
    doc.AddTextRange(all, 0);
    // The argument is a view of the document's own buffer, so the new item can point at the first
    // 10 bytes again. The buffer stays at 40 + 2 + 40 = 82 bytes although there are now three
    // items.
    doc.AddText(doc.Buffer().substr(0, 10), 1);
    ASSERT_EQ(doc.Count(), 3);
    EXPECT_EQ(doc.Buffer().size(), 82u) << "ranges and views of the buffer add no bytes";
    EXPECT_EQ(doc.ItemText(0).data(), block);
    EXPECT_EQ(doc.ItemText(1), std::string(40, 'b'));
    EXPECT_EQ(doc.ItemText(2).data(), block);

    // Bytes from elsewhere are appended; the items before keep their text wherever the buffer
    // moves to.
    for (int i = 0; i < 100; ++i)
        doc.Add("[made up]", 0);
    EXPECT_EQ(doc.ItemText(1), std::string(40, 'b'));
    EXPECT_EQ(doc.ItemText(102), "[made up]");

    // Since the blocks are freed, views taken earlier from Buffer or ItemText dangle from here on,
    // and so does the block pointer.
    doc.Clear();
    EXPECT_EQ(doc.MemoryBytes(), 0u) << "clearing frees the blocks";
}

// A shown view on the offscreen platform, measured with the exact metrics.
struct ShownView {
    // Members are destroyed in reverse order, so keeping the style above the view means the view
    // goes first and has its style to the end.
    TDVStyle style;
    TDocView view;
    ShownView(int w = 400, int h = 200) {
        view.SetStyle(&style);
        view.SetMeasurer(std::make_unique<tvtest::FakeMeasurer>());
        view.resize(w, h);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    void addLines(int n, const std::string &text = "abc def ghi") {
        for (int i = 0; i < n; ++i)
            view.AddFromNewLine(text, 0);
    }
};

// A positive MaxTextWidth wraps the 200 letters at 300 px without shrinking the scrollable extent.
// Zero lifts the bound, after which MinTextWidth may push the text wider than the window; the
// extent is then the 2000 px of text plus 10 px of margin.
TEST(DocViewFormat, MaxTextWidthBoundsLinesButNotTheExtent) {
    ShownView s(800, 200);
    s.view.MaxTextWidth = 300;
    s.view.AddFromNewLine(std::string(200, 'a'), 0);
    s.view.Format();
    EXPECT_EQ(s.view.TextWidth(), 300);
    for (const auto &dl : s.view.DrawLines())
        EXPECT_LE(dl.Width, 300);
    EXPECT_EQ(s.view.XSize(), s.view.ClientWidth()) << "the extent spans the client width";

    s.view.MaxTextWidth = 0;
    s.view.MinTextWidth = 2000;
    s.view.Format();
    EXPECT_EQ(s.view.TextWidth(), 2000);
    EXPECT_EQ(s.view.XSize(), 2010);
}

TEST(DocViewFormat, ResizeKeepsThePosition) {
    ShownView s(400, 200);
    s.addLines(200);
    s.view.Format();
    s.view.SetVPos(30);
    const auto before = s.view.DrawLines().size();
    // Resizes reach the view as events, so the counter shows when one has been handled; checking
    // sooner could pass on the old state.
    int resized = 0;
    s.view.OnResized = [&](TDocView *) { ++resized; };

    s.view.resize(s.view.width(), 260); // same width: the layout stays
    ASSERT_TRUE(QTest::qWaitFor([&] { return resized > 0; }));
    EXPECT_EQ(s.view.VPos(), 30);
    EXPECT_EQ(s.view.DrawLines().size(), before);

    // The position is carried over as a pixel height, scroll steps times step size, and not as a
    // line or item. After the re-wrap the same height may show other text. Each line of "abc def
    // ghi" is 110 px at 10 px a byte, so a view 100 px wide has to wrap it and the number of draw
    // lines grows.
    const int y = s.view.VPos() * s.view.VSmallStep();
    s.view.resize(100, 260); // narrower: re-formatted, back at the same document y
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.view.DrawLines().size() > before; }));
    EXPECT_EQ(s.view.VPos(), y / s.view.VSmallStep());
}

TEST(DocViewFormat, EmptyDocumentFormatsToNothingAndScrollsNowhere) {
    ShownView s;
    int scrolled = 0;
    s.view.OnVScrolled = [&](TDVScroller *) { ++scrolled; };
    s.view.Format();
    EXPECT_TRUE(s.view.DrawLines().empty());
    EXPECT_EQ(s.view.GetVScrollMax(), 0);
    s.view.SetVPos(5);
    QTest::keyClick(&s.view, Qt::Key_PageDown);
    QTest::keyClick(&s.view, Qt::Key_End);
    EXPECT_EQ(s.view.VPos(), 0);
    EXPECT_EQ(scrolled, 0);
    // With nothing laid out, -1 stands for no check point, while an unknown jump number gives
    // height 0, which cannot be told from a jump at the very top.
    EXPECT_EQ(s.view.GetLastCP(), -1);
    EXPECT_EQ(s.view.GetJumpPointY(0), 0);
}

// The view does not own its style, so the caller may destroy it first. The view then has to drop
// its pointer, or the second Format would read freed memory.
TEST(DocViewFormat, WithoutAStyleNothingIsFormatted) {
    TDocView v;
    v.AddFromNewLine("a", 0);
    v.Format();
    EXPECT_TRUE(v.DrawLines().empty());
    auto *style = new TDVStyle;
    v.SetStyle(style);
    delete style;
    EXPECT_EQ(v.Style(), nullptr) << "a destroyed style clears itself from the view";
    v.Format();
    EXPECT_TRUE(v.DrawLines().empty());
}

TEST(DocViewFormat, StyleListEmptiedByItsOwnerStillLaysOutAndDraws) {
    // Style 0 is read for every text item and every rule: an empty list must not be indexed.
    ShownView s;
    s.view.AddFromNewLine("ab", 0);
    s.view.AddBreak();
    s.view.AddFromNewLine("cd", 4);
    s.style.TextStyles = TFontInfos(); // no storage left behind to read by mistake
    s.view.Format();
    ASSERT_EQ(s.view.DrawLines().size(), 3u);
    EXPECT_EQ(s.view.DrawLines()[0].Height, 15) << "laid out in the defaults of a new style";
    s.view.SelectAll();
    // The break item counts as an empty line of its own, which is why two line ends stand between
    // the texts.
    EXPECT_EQ(s.view.GetSelText(), "ab\r\n\r\ncd");
    EXPECT_FALSE(s.view.PaintToImage(s.view.viewport()->rect()).isNull());
    int d = -1, p = -1;
    // Text begins at x = 5 and a byte is 10 px wide, so x = 20 falls in the middle of "b", the
    // second byte of item 0.
    s.view.FindItemForSel(5 + 15, 5, d, p);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(p, 2);
}

TEST(DocViewFormat, TailFormatContinuesBelowAndKeepsNumbers) {
    ShownView s(400, 100);
    // Jumps are counted from 0 inside the view, and FirstJumpNo is added for callers of
    // GetJumpPointY. "link" is jump 0 and "next" is jump 1, so the height of "next" is asked for
    // as 101, while GetJumpString takes the bare 1.
    s.view.FirstJumpNo = 100;
    s.addLines(20);
    s.view.AddFromNewLine("link", 4);
    s.view.Format();
    // Both values are read before the tail is added, because FormatTail appends to the existing
    // draw lines and changes them.
    const int height = s.view.DocumentHeight();
    const auto lines = s.view.DrawLines().size();
    s.view.AddFromNewLine("next", 5);
    s.view.FormatTail();
    ASSERT_EQ(s.view.DrawLines().size(), lines + 1);
    EXPECT_EQ(s.view.DrawLines().back().Top, height + 1) << "below the old document";
    EXPECT_EQ(s.view.Jumps().back().JumpNumber, 1) << "the counter carried over";
    EXPECT_EQ(s.view.GetJumpPointY(101), s.view.DrawLines().back().Top);
    EXPECT_EQ(s.view.GetJumpString(1), "next");
    EXPECT_EQ(s.view.VPos(), s.view.GetVScrollMax()) << "scrolled to the end";
}

TEST(DocViewFormat, ControlsFollowTheirDrawLines) {
    ShownView s(400, 100);
    s.addLines(3);
    auto *control = new QWidget;
    control->resize(50, 20);
    s.view.AddControl(control, false);
    // These lines make the document taller than the 100 px view, so that scrolling by three steps
    // is possible.
    s.addLines(100);
    s.view.Format();
    const TDrawLineInfo *own = nullptr;
    for (const auto &dl : s.view.DrawLines())
        if (s.view.Items()[dl.ItemIndex].StyleNumber == kindControl) own = &dl;
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(control->pos(), QPoint(own->Left, own->Top));
    // Draw lines keep document coordinates, so own->Top is unchanged by scrolling and only the
    // widget moves: three steps of 10 px put it 30 px higher. The pointer into the draw lines
    // holds only until the next format.
    s.view.SetVPos(3);
    EXPECT_EQ(control->y(), own->Top - 30);
}

} // namespace
