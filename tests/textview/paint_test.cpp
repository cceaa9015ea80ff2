// Painting: the selection parts of a draw line, hover and selection colours, rules, the four
// background styles, smoothing, the view without a style, and what must not draw garbage.
#include "viewfixture.h"

#include "platform/picture.h"
#include "support/testsupport.h"
#include "textview/dvpainter.h"
#include "textview/dvsmooth.h"

using namespace textview;
using testsupport::ansi;
using tvtest::ShownView;

// gtest finds the printer through TDVTextPart's namespace.
namespace textview {
// A failing row then prints {4, 5, selected} or {1, 3}, close to how the expected parts are
// written in the table.
std::ostream &operator<<(std::ostream &os, const TDVTextPart &p) {
    return os << "{" << p.From << ", " << p.Length << (p.Selected ? ", selected}" : "}");
}
} // namespace textview

namespace {

// BGR platform colours and the QColors they stand for.
constexpr TColor kBlue = 0xFF0000, kRed = 0x0000FF, kGreen = 0x00FF00;

// Checks how a draw line of 8 bytes is cut into parts. Positions count from 1 and the end is
// exclusive: start 3 and end 6 select bytes 3 to 5 and give {1, 2}, {3, 3, selected} and {6, 3}.
// In each row the lengths add up to 8 and no part is empty, so the text is drawn once without
// gaps.
TEST(Painting, SelectionPartsOfADrawLine) {
    using P = TDVTextPart;
    const struct {
        const char *name;
        // The draw line asked about, then the first and last selected draw lines, then the
        // positions inside those two. A start and end of -1 mean no selection; the positions do
        // not matter for a draw line strictly between start and end.
        int i, s, e, so, eo;
        std::vector<P> expected;
    } rows[] = {
        {"no selection", 2, -1, -1, 0, 0, {{1, 8, false}}},
        {"a line before the selection", 1, 2, 4, 3, 3, {{1, 8, false}}},
        {"a line after the selection", 5, 2, 4, 3, 3, {{1, 8, false}}},
        {"a line between start and end", 3, 2, 4, 3, 3, {{1, 8, true}}},
        {"a start at byte 1 selects its whole line", 2, 2, 4, 1, 3, {{1, 8, true}}},
        {"a start at position 0 selects its whole line", 2, 2, 4, 0, 3, {{1, 8, true}}},
        {"a start inside its line: head unselected", 2, 2, 4, 4, 3, {{1, 3, false}, {4, 5, true}}},
        {"an end inside its line: head selected", 4, 2, 4, 3, 3, {{1, 2, true}, {3, 6, false}}},
        {"an end past the length selects its whole line", 4, 2, 4, 3, 9, {{1, 8, true}}},
        {"inside one draw line: before, selected, after",
         2,
         2,
         2,
         3,
         6,
         {{1, 2, false}, {3, 3, true}, {6, 3, false}}},
        {"one draw line to its end", 2, 2, 2, 3, 9, {{1, 2, false}, {3, 6, true}}},
        {"an empty selection draws nothing selected", 2, 2, 2, 3, 3, {{1, 8, false}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SelectionParts(row.i, 8, row.s, row.e, row.so, row.eo), row.expected);
    }
}

// An object is selected whole or not at all, so its positions mean just two places: 0 is before it
// and 1 is after it.
TEST(Painting, WhichObjectsAreDrawnSelected) {
    const struct {
        const char *name;
        // At the start line the object is in when so is 0; at the end line it is in when eo is 1.
        // Start position 1 leaves the object out even though the selection begins on its draw
        // line.
        int i, s, e, so, eo;
        bool selected;
    } rows[] = {
        {"inside the selection", 3, 2, 4, 1, 1, true},
        {"outside it", 5, 2, 4, 1, 1, false},
        {"the start, selected from before it", 2, 2, 4, 0, 1, true},
        {"the start, selected from after it", 2, 2, 4, 1, 1, false},
        {"the end, selected through it", 4, 2, 4, 1, 1, true},
        {"the end, the selection stopping before it", 4, 2, 4, 1, 0, false},
        {"no selection", 3, -1, -1, 0, 0, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ObjectSelected(row.i, row.s, row.e, row.so, row.eo), row.selected);
    }
}

// Pixels of colour c (within a tolerance per channel) in rectangle r of img.
int countNear(const QImage &img, const QRect &r, QColor c, int tolerance = 40) {
    int n = 0;
    // QRect's bottom and right are the last row and column inside it, hence the <=. The rectangle
    // is cut to the image, so one lying wholly outside counts 0 instead of reading pixels that do
    // not exist.
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x) {
            const QColor p = img.pixelColor(x, y);
            // The comparison adds 1 or 0. The default tolerance of 40 also takes in the slightly
            // blended pixels at glyph edges; a tolerance of 0 asks for the exact colour.
            n += std::abs(p.red() - c.red()) <= tolerance &&
                 std::abs(p.green() - c.green()) <= tolerance &&
                 std::abs(p.blue() - c.blue()) <= tolerance;
        }
    return n;
}

// A view with Qt's fonts, white background, black text, blue selection with red text.
struct RealView : ShownView {
    RealView(int w = 400, int h = 200) : ShownView(w, h, false) {
        style.Color = clWhite;
        style.GetTextStyle(0).Color = clBlack;
        style.SelColor = kBlue;
        style.SelTextColor = kRed;
        // The cell of a missing character, 12 x 12 here; MissingCharacterIsStretchedIntoItsCell
        // relies on these numbers.
        style.Width = 12;
        style.Height = 12;
    }
    QImage paint() { return view.PaintToImage(view.viewport()->rect()); }
    // The place of draw line i in the image from paint(). Draw lines are placed in the text, so
    // the scroll position is taken off: HPos is in pixels, VPos in units of VSmallStep, so
    // position 1 moves a box up by 10. An index out of range throws.
    QRect boxOf(int i) const {
        const TDrawLineInfo &dl = view.DrawLines().at(static_cast<size_t>(i));
        return QRect(dl.Left - view.HPos(), dl.Top - view.VPos() * view.VSmallStep(), dl.Width,
                     dl.Height);
    }
    // Measures with text style 0, so the result fits text that was added with style 0 and no
    // other.
    int widthOf(const std::string &text) {
        TDVQtMeasurer m;
        m.SelectFont(style.GetTextStyle(0));
        return m.TextWidth(text.data(), int(text.size()));
    }
};

TEST(Painting, SelectedBytesOnTheSelectionColour) {
    RealView v;
    v.view.AddFromNewLine("abcdefgh", 0);
    v.view.Format();
    v.view.SetSelText(0, 0, 3, 6); // "cde"
    const QImage img = v.paint();
    const QRect box = v.boxOf(0);
    // The edges of the selection come from measuring the text before them, "ab" and "abcde",
    // because the width of a glyph depends on the font that Qt finds.
    const int from = box.left() + v.widthOf("ab"), to = box.left() + v.widthOf("abcde");
    auto column = [&](int x) { return QRect(x, box.top(), 1, box.height()); };
    // Glyphs may cover some of the column, so more than half of its height in the exact colour is
    // enough. The columns checked lie a pixel or two away from the edges to leave room for
    // rounding.
    EXPECT_GT(countNear(img, column(from + 1), Qt::blue, 0), box.height() / 2)
        << "the selected part is filled with the selection colour";
    EXPECT_EQ(countNear(img, column(from - 2), Qt::blue), 0) << "before the selection";
    EXPECT_EQ(countNear(img, column(to + 2), Qt::blue), 0) << "after the selection";
    EXPECT_GT(countNear(img, QRect(from, box.top(), to - from, box.height()), Qt::red), 0)
        << "selected glyphs in the selection text colour";
    // The head "ab" keeps its own text colour: no red may appear to the left of the selection.
    EXPECT_EQ(
        countNear(img, QRect(box.left(), box.top(), from - box.left(), box.height()), Qt::red), 0);
}

TEST(Painting, HoveredLinkKeepsTheHoverColourWhenSelected) {
    for (const bool lit : {true, false}) {
        SCOPED_TRACE(lit ? "hover shown" : "hover not shown");
        RealView v;
        v.style.HoverColor = kGreen;
        v.view.AddFromNewLine("link text", 4);
        v.view.Format();
        v.view.SelectAll();
        // The hover state is set directly, without a mouse. HoverJump names the link in both runs,
        // so HoverLit alone decides between the hover colour and the selection text colour.
        v.view.HoverJump = 0;
        v.view.HoverLit = lit;
        const QImage img = v.paint();
        const QRect box = v.boxOf(0);
        EXPECT_GT(countNear(img, box, Qt::blue, 0), 0) << "on the selection's background";
        // The wide tolerance of 90 is for thin strokes, whose pixels are mixed with the blue
        // behind them.
        EXPECT_EQ(countNear(img, box, Qt::green, 90) > 0, lit);
        EXPECT_EQ(countNear(img, box, Qt::red, 90) > 0, !lit);
    }
}

TEST(Painting, RuleFiveBelowTheTopBetweenTheMargins) {
    RealView v(300, 100);
    v.view.AddFromNewLine("x", 0);
    v.view.AddBreak();
    v.view.Format();
    const TDrawLineInfo &rule = v.view.DrawLines().at(1);
    const QImage img = v.paint();
    // The rule starts 5 pixels right of the draw line's left edge and ends 5 pixels before the
    // right margin. Column right itself is not checked; right - 1 must be black and right + 1
    // white.
    const int y = rule.Top + 5, right = v.view.XSize() - 5 - v.view.RightMargin;
    EXPECT_EQ(img.pixelColor(rule.Left + 5, y), Qt::black);
    EXPECT_EQ(img.pixelColor((rule.Left + right) / 2, y), Qt::black);
    EXPECT_EQ(img.pixelColor(right - 1, y), Qt::black);
    EXPECT_EQ(img.pixelColor(rule.Left + 4, y), Qt::white);
    EXPECT_EQ(img.pixelColor(right + 1, y), Qt::white);
    // White directly above and below: the rule is one pixel thick.
    EXPECT_EQ(img.pixelColor(rule.Left + 20, y - 1), Qt::white);
    EXPECT_EQ(img.pixelColor(rule.Left + 20, y + 1), Qt::white);
}

// An 8 x 8 tile: red at its top-left pixel, blue elsewhere.
QImage markedTile() {
    QImage t(8, 8, QImage::Format_RGB32);
    t.fill(Qt::blue);
    // The single red pixel marks where a tile begins, so a shift of the pattern by less than a
    // tile can be seen.
    t.setPixel(0, 0, qRgb(255, 0, 0));
    return t;
}

TEST(Painting, TiledBackgroundStaysAndTiledAndScrolledMovesWithTheText) {
    for (const TBackgroundStyle bs : {bsTiled, bsTiledAndScrolled}) {
        SCOPED_TRACE(bs == bsTiled ? "tiled" : "tiled and scrolled");
        RealView v(300, 150);
        v.view.SetBackBitmap(markedTile());
        v.view.SetBackgroundStyle(bs);
        // Columns 0 to 39 stay clear of the text whatever font draws it: only the background
        // is there.
        v.view.LeftMargin = 40;
        for (int i = 0; i < 100; ++i)
            v.view.AddFromNewLine("line", 0);
        v.view.Format();
        const QImage top = v.paint();
        v.view.SetVPos(1); // 10 pixels down
        const QImage scrolled = v.paint();
        for (int y = 0; y < 100; ++y) {
            // A fixed background shows the same pixel at the same place of the view. A scrolled
            // one moves up with the text, so row y now shows what row y + 10 showed; with y below
            // 100 that row is still inside the first image.
            const QColor expected = top.pixelColor(0, bs == bsTiled ? y : y + 10);
            ASSERT_EQ(scrolled.pixelColor(0, y), expected) << "y " << y;
        }
        const int firstRed = bs == bsTiled ? 0 : 6; // (6 + 10) is a multiple of 8
        EXPECT_EQ(scrolled.pixelColor(0, firstRed), Qt::red);
        // The red corner of the next tile, one tile to the right and one down, so the pattern is
        // known to repeat in both directions.
        EXPECT_EQ(scrolled.pixelColor(8, firstRed + 8), Qt::red);
    }
}

TEST(Painting, RegionsPaintedApartMatchOneWholePaint) {
    // A region's own origin must not shift the background: every style, scrolled.
    QImage picture(5, 7, QImage::Format_RGB32);
    // Each of the 35 pixels gets its own colour, so a shift of the background in either direction
    // changes the result.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 5; ++x)
            picture.setPixel(x, y, qRgb(40 * x, 30 * y, 200));
    for (const TBackgroundStyle bs : {bsNoBitmap, bsStretched, bsTiled, bsTiledAndScrolled}) {
        SCOPED_TRACE(int(bs));
        RealView v(200, 120);
        v.view.SetBackBitmap(picture);
        v.view.SetBackgroundStyle(bs);
        for (int i = 0; i < 50; ++i)
            v.view.AddFromNewLine(ansi("如是我闻 line"), 0);
        v.view.Format();
        v.view.SetVPos(3);
        v.view.SelectAll();
        const QImage whole = v.paint();
        // The corner is no multiple of the 5 x 7 picture: 13 leaves 3 and 29 leaves 1. Tiles
        // started at the region's corner instead of the view's would therefore not match the whole
        // paint.
        const QRect part(13, 29, 61, 37);
        EXPECT_EQ(v.view.PaintToImage(part), whole.copy(part));
    }
}

// The night colours: the hit and the link are drawn light on the dark page, and in their own
// dark red and green where a picture lies behind them.
TEST(Painting, HitsAndLinksReadOnADarkBackground) {
    const QColor night(30, 32, 36);
    for (const bool picture : {false, true}) {
        SCOPED_TRACE(picture ? "a picture behind the text" : "the night colour behind it");
        RealView v;
        // TColor has red in the lowest byte, so 30, 32 and 36 become 0x24201E. The shifts are done
        // before the ors, so no brackets are needed.
        v.style.Color = night.red() | night.green() << 8 | night.blue() << 16;
        if (picture) {
            QImage dark(8, 8, QImage::Format_RGB32);
            // The picture has the same colour as the page in the other run, so the two runs differ
            // in whether a picture is there and not in how dark it looks.
            dark.fill(night);
            v.view.SetBackBitmap(dark);
            v.view.SetBackgroundStyle(bsTiled);
        }
        v.view.AddFromNewLine("HHHH", 3);
        v.view.AddFromNewLine("HHHH", 4);
        v.view.Format();
        const QImage img = v.paint();
        // Both arrays follow the order of the draw lines: index 0 is the hit in style 3, index 1
        // the link in style 4.
        const QColor light[] = {QColor(0xFF, 0x8A, 0x80), QColor(0x80, 0xD8, 0x80)};
        const QColor own[] = {QColor(128, 0, 0), QColor(0, 128, 0)};
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i == 0 ? "the hit" : "the link");
            EXPECT_GT(countNear(img, v.boxOf(i), picture ? own[i] : light[i]), 0);
            EXPECT_EQ(countNear(img, v.boxOf(i), picture ? light[i] : own[i]), 0);
        }
    }
}

TEST(Painting, BackgroundFlagsAndTheEmptyPicture) {
    const struct {
        const char *name;
        bool picture;
        TBackgroundStyle style;
        // Expected to be true when there is a picture and the style is stretched or tiled. The
        // last row has a style that would be fixed, but no picture to go with it.
        bool fixed;
    } rows[] = {
        {"stretched picture stays put", true, bsStretched, true},
        {"tiled picture stays put", true, bsTiled, true},
        {"tiled and scrolled moves", true, bsTiledAndScrolled, false},
        {"no bitmap", true, bsNoBitmap, false},
        {"an empty picture is never fixed", false, bsTiled, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        RealView v(100, 60);
        v.view.SetBackgroundStyle(row.style);
        v.view.SetBackBitmap(row.picture ? markedTile() : QImage());
        EXPECT_EQ(v.view.FixedBackground(), row.fixed);
        // The picture is taken away and given back with the style left alone, so the flag must
        // follow the picture that is set now.
        v.view.SetBackBitmap(QImage());
        v.view.SetBackBitmap(row.picture ? markedTile() : QImage());
        EXPECT_EQ(v.view.FixedBackground(), row.fixed) << "whichever setter comes last";
        if (!row.picture) {
            const QImage img = v.paint();
            // Each pixel must be exactly white: a picture without size gives the tiling nothing to
            // draw and must leave the plain colour.
            EXPECT_EQ(countNear(img, img.rect(), Qt::white, 0), img.width() * img.height())
                << "drawn as the plain colour";
        }
    }
}

TEST(Painting, StretchedPictureFillsTheClientArea) {
    // Each pixel has its own colour and ends up in its own corner of the view, which shows both
    // the stretching and that the picture is not mirrored or turned.
    QImage four(2, 2, QImage::Format_RGB32);
    four.setPixel(0, 0, qRgb(255, 0, 0));
    four.setPixel(1, 0, qRgb(0, 255, 0));
    four.setPixel(0, 1, qRgb(0, 0, 255));
    four.setPixel(1, 1, qRgb(255, 255, 0));
    RealView v(200, 120);
    v.view.SetBackBitmap(four);
    v.view.SetBackgroundStyle(bsStretched);
    const QImage img = v.paint();
    // The picture is stretched over the client area, so the far corners are found from its size
    // and not from the 200 x 120 the view was made with. Points just inside the corners must have
    // the exact colour.
    const int w = v.view.ClientWidth(), h = v.view.ClientHeight();
    EXPECT_EQ(img.pixelColor(1, 1), Qt::red);
    EXPECT_EQ(img.pixelColor(w - 2, 1), Qt::green);
    EXPECT_EQ(img.pixelColor(1, h - 2), Qt::blue);
    EXPECT_EQ(img.pixelColor(w - 2, h - 2), Qt::yellow);
}

TEST(Painting, TransparentBackgroundPictureShowsTheColour) {
    // Alpha is 0 in the whole picture, so drawing it adds nothing; the page colour must have been
    // filled in before the tiles.
    QImage clear(4, 4, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    RealView v(100, 60);
    v.view.SetBackBitmap(clear);
    v.view.SetBackgroundStyle(bsTiled);
    const QImage img = v.paint();
    EXPECT_EQ(countNear(img, img.rect(), Qt::white, 0), img.width() * img.height())
        << "never the off-screen image's old pixels";
}

TEST(Painting, BelowTheEndOnlyTheBackground) {
    RealView v(200, 200);
    v.view.AddFromNewLine("one line", 0);
    v.view.Format();
    const QRect below(0, 100, 200, 100);
    // The image starts at the region's corner, so its row 0 is row 100 of the view, far below the
    // one line of text.
    const QImage img = v.view.PaintToImage(below);
    EXPECT_EQ(countNear(img, img.rect(), Qt::white, 0), img.width() * img.height());
}

TEST(Painting, SmoothDisplayIsTheFilterOverThePaint) {
    RealView v(160, 90);
    v.view.AddFromNewLine(ansi("如是我闻一时佛在舍卫国"), 0);
    v.view.Format();
    QImage plain = v.paint();
    v.view.Smooth = true;
    const QImage smooth = v.paint();
    // Without this check a Smooth flag that did nothing, together with a filter that did nothing,
    // would pass the comparison below.
    EXPECT_NE(smooth, plain);
    // Filters the image in place, which is why plain is not const.
    SmoothCanvas(plain);
    EXPECT_EQ(smooth, plain);
}

TEST(Painting, ViewWithoutStyleShowsTheError) {
    // No SetStyle call, so the view has no style to draw text with and must show its message
    // without touching the text added below.
    TDocView view;
    view.resize(300, 80);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.AddFromNewLine("never shown", 0);
    const QImage img = view.PaintToImage(view.viewport()->rect());
    // These are system colours, looked up in the palette the view really has; fixed colours would
    // fail under another theme.
    const QColor text = colorToQColor(clWindowText, view.palette());
    const QColor window = colorToQColor(clWindow, view.palette());
    EXPECT_EQ(img.pixelColor(0, 40), text) << "the frame";
    EXPECT_EQ(img.pixelColor(img.width() - 1, 40), text);
    EXPECT_EQ(img.pixelColor(150, 50), window);
    EXPECT_GT(countNear(img, QRect(1, 1, 150, 14), text, 60), 10) << "the error text";
    // Starts at row 20, below the message, and ends at the third column and row from the far
    // edges, so neither the message nor the frame is counted.
    EXPECT_EQ(countNear(img, QRect(1, 20, img.width() - 3, img.height() - 22), text, 60), 0)
        << "and nothing else";
}

TEST(Painting, PicturesThatFailedToLoadLeaveTheBackground) {
    RealView v;
    platform::Picture empty;
    v.view.AddFromNewLine("before", 0);
    v.view.AddQz("missing", nullptr);
    v.view.AddQz("empty", &empty);
    v.view.AddPicture(&empty);
    v.view.AddPicture(nullptr);
    v.view.Format();
    // One draw line for each of the five items: a picture that is null or empty still gets its
    // draw line. The loop below starts at 1 to skip the text "before".
    ASSERT_EQ(v.view.DrawLines().size(), 5u);
    const QImage img = v.paint();
    for (int i = 1; i < int(v.view.DrawLines().size()); ++i) {
        SCOPED_TRACE(i);
        const QRect box = v.boxOf(i);
        // A missing character keeps its cell; a picture without size keeps no room, so the
        // place a 20 x 20 picture would cover from its corner is looked at.
        const QRect where = box.isEmpty() ? QRect(box.topLeft(), QSize(20, 20)) : box;
        EXPECT_EQ(countNear(img, where, Qt::white, 0), where.width() * where.height());
    }
}

TEST(Painting, MissingCharacterIsStretchedIntoItsCell) {
    RealView v;
    // 3 x 2 pixels into a square cell: the picture is stretched in both directions and does not
    // keep its proportions.
    QImage red(3, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    platform::Picture qz(red);
    v.view.AddFromNewLine("ab", 0);
    v.view.AddQz("q", &qz);
    v.view.Format();
    const QImage img = v.paint();
    const QRect box = v.boxOf(1);
    // 12 for the cell from the style plus 1 for the allowance.
    EXPECT_EQ(box.size(), QSize(13, 13)) << "the cell with its allowance";
    // The picture fills the cell and stands on the baseline, as on paper; the allowance to its
    // right and below stays background.
    const QRect cell(box.topLeft(), QSize(12, 12));
    EXPECT_EQ(countNear(img, cell, Qt::red, 0), cell.width() * cell.height());
    // The whole box holds as many red pixels as the cell alone, 144 of its 169, so none has
    // strayed into the allowance.
    EXPECT_EQ(countNear(img, box, Qt::red, 0), cell.width() * cell.height());
}

TEST(Painting, SelectedBulletIsBlendedWithTheSelectionColour) {
    TDVImageList list;
    list.ImageSize = QSize(8, 8);
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    list.Images.push_back(red);
    RealView v;
    v.view.AddBullet(0, &list, true);
    v.view.AddFromNewLine("after", 0);
    v.view.Format();
    // The middle of the 8 x 8 image.
    const QPoint centre = v.boxOf(0).topLeft() + QPoint(4, 4);
    // Unselected, the bullet has its exact colour; this is what the blend below is compared with.
    EXPECT_EQ(v.paint().pixelColor(centre), Qt::red);
    v.view.SelectAll();
    const QColor blended = v.paint().pixelColor(centre);
    // Half of red 255 and half of blue 255 give about 127 and 128; the 2 allows for rounding in
    // the blend.
    EXPECT_NEAR(blended.red(), 127, 2);
    EXPECT_NEAR(blended.blue(), 128, 2);
}

TEST(Painting, GrownViewIsPaintedWhereItGrew) {
    RealView v(120, 80);
    v.style.Color = kGreen;
    v.view.resize(220, 160);
    // The layout may follow the resize later, so the wait lasts until the client area is wider
    // than the first 120 pixels could have been.
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.view.ClientWidth() > 150; }));
    // grab() goes through the viewport's own paint event, unlike PaintToImage in the other tests.
    const QImage shot = v.view.viewport()->grab().toImage();
    // This corner lies outside the first 120 x 80 view, so it is green only if the added area was
    // painted.
    EXPECT_EQ(shot.pixelColor(shot.width() - 3, shot.height() - 3), Qt::green);
}

TEST(Painting, DrawLinesByY) {
    // Three visual lines of two draw lines each, 20 px apart.
    std::vector<TDrawLineInfo> lines;
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 2; ++k) {
            TDrawLineInfo dl;
            dl.Left = 5 + 50 * k;
            dl.Top = 1 + 20 * row;
            dl.Width = 40;
            dl.Height = 15;
            // The first draw line of each pair starts a visual line and the second continues it:
            // indexes 0 and 1 have top 1, 2 and 3 have top 21, 4 and 5 have top 41.
            dl.StartsLine = k == 0;
            lines.push_back(dl);
        }
    const struct {
        const char *name;
        // At y 45 no top reaches y, so the last visual line, 4 and 5, is taken; two visual lines
        // up are 0 and 1, and the end of that line is 1. At y 30 the first top to reach it is 41,
        // so last visible gives 4.
        int y, mode, expected;
    } rows[] = {
        {"above the first line", 0, dlnFirstVisible, 0},
        {"first visible: the end of the line two above the one reaching y", 45, dlnFirstVisible, 1},
        {"first visible never goes before the first draw line", 5, dlnFirstVisible, 0},
        {"first visible at the last line", 100, dlnFirstVisible, 1},
        {"last visible: the first line reaching y", 30, dlnLastVisible, 4},
        {"last visible below the end", 500, dlnLastVisible, 5},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GetDrawLineNo(lines, row.y, row.mode), row.expected);
    }
    // An empty list also gives 0, which is no valid index there, so a caller has to check for
    // emptiness before using the result.
    EXPECT_EQ(GetDrawLineNo({}, 50, dlnLastVisible), 0);

    // The region lies inside the second visual line. End is one past the last draw line, so 6
    // takes in the whole third line, both halves of it.
    const TDVLineRange r = VisibleLines(lines, 25, 30);
    EXPECT_EQ(r.End, 6) << "the walk finishes the visual line below the region";
    // Starting earlier than needed costs some drawing but loses nothing; starting after 2 would
    // leave out the beginning of the line in the region.
    EXPECT_LE(r.First, 2);
}

TEST(Painting, DrawLineSearchAtTheEdges) {
    // Visual lines of one draw line each, 15 px high, at the given tops. A search that ends past
    // the last line reads beyond the list (painting a one-line text with a region below it).
    const auto linesAt = [](std::vector<int> tops) {
        std::vector<TDrawLineInfo> lines;
        for (const int top : tops) {
            TDrawLineInfo dl;
            dl.Left = 5;
            dl.Top = top;
            dl.Width = 40;
            dl.Height = 15;
            dl.StartsLine = true;
            lines.push_back(dl);
        }
        return lines;
    };
    const struct {
        const char *name;
        std::vector<int> tops;
        // Mode 0 gives the first draw line whose top is at or below y, and the last one if there
        // is none: with tops 5 and 25, y 10 and y 40 both give 1. First visible goes further back
        // and stops at 0.
        int y, mode, expected;
    } rows[] = {
        {"no draw lines", {}, 10, 0, 0},
        {"one line, y above its top", {5}, 0, 0, 0},
        {"one line, y at its top", {5}, 5, 0, 0},
        {"one line, y below its top", {5}, 20, 0, 0},
        {"one line, y below its top, first visible", {5}, 20, dlnFirstVisible, 0},
        {"one line, y below its top, last visible", {5}, 20, dlnLastVisible, 0},
        {"two lines, y between them", {5, 25}, 10, 0, 1},
        {"two lines, y at the second's top", {5, 25}, 25, 0, 1},
        {"two lines, y below both", {5, 25}, 40, 0, 1},
        {"two lines, y below both, first visible", {5, 25}, 40, dlnFirstVisible, 0},
        {"two lines, y below both, last visible", {5, 25}, 40, dlnLastVisible, 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<TDrawLineInfo> lines = linesAt(row.tops);
        EXPECT_EQ(GetDrawLineNo(lines, row.y, row.mode), row.expected);
    }
    const std::vector<TDrawLineInfo> one = linesAt({5});
    const TDVLineRange below = VisibleLines(one, 50, 60);
    EXPECT_EQ(below.First, 0) << "a region below a one-line text";
    // First 0 and End 1 stay inside the list although the region starts 45 pixels below the line's
    // top.
    EXPECT_EQ(below.End, 1);

    const std::vector<TDrawLineInfo> three = linesAt({5, 25, 45});
    const struct {
        const char *name;
        size_t from;
        int y;
        bool strict;
        // The size of the list, 3 here, means that nothing was found, also when the start is
        // already past the end: 5 gives 3 and not 5. A caller must compare with the size before
        // indexing.
        size_t expected;
    } searches[] = {
        {"a start past the end finds none", 5, 0, false, 3},
        {"a top equal to y reaches it", 0, 25, false, 1},
        {"strictly, a top equal to y does not", 0, 25, true, 2},
        {"never before the start", 2, 0, false, 2},
        {"below every line", 0, 100, false, 3},
    };
    for (const auto &row : searches) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FirstDrawLineReaching(three, row.from, row.y, row.strict), row.expected);
    }
}

TEST(Painting, VisibleLineQueries) {
    ShownView s(300, 100);
    // Before there is any text both queries give -1, unlike GetDrawLineNo, which gives 0 for an
    // empty list.
    EXPECT_EQ(s.view.GetFirstLineVisible(), -1);
    EXPECT_EQ(s.view.GetLastLineVisible(), -1);
    for (int i = 0; i < 50; ++i)
        s.view.AddFromNewLine("line", 0);
    s.view.Format();
    s.view.SetVPos(16); // y 160: line 10 starts at 161
    const int first = s.view.GetFirstLineVisible(), last = s.view.GetLastLineVisible();
    EXPECT_LE(first, 9);
    EXPECT_GE(first, 7);
    const int bottomY = 160 + s.view.ClientHeight();
    EXPECT_GE(s.view.DrawLines()[static_cast<size_t>(last)].Top, bottomY);
    EXPECT_LT(s.view.DrawLines()[static_cast<size_t>(last) - 1].Top, bottomY);
}

} // namespace
