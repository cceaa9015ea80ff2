// The measuring contract with Qt's real fonts on the offscreen platform, and the painter.
#include "platform/codepage.h"
#include "platform/fonts.h"
#include "platform/picture.h"
#include "support/testsupport.h"
#include "textview/docview.h"
#include "textview/dvformat.h"
#include "textview/dvpainter.h"
#include "textview/dvqtmeasure.h"

#include <QFontMetrics>
#include <QPainter>

#include <gtest/gtest.h>

#include <set>

using namespace textview;
using testsupport::ansi;

namespace {

// Checks the line formatter, the measurer and the painter against the fonts Qt really loads, so
// expectations are relations (bytes covered, widths equal to Qt's own) more than fixed pixel
// counts. The fixture installs the font substitutions before it names faces in the style that the
// tests share. Layout tests fill a view, run a formatter with a Qt measurer, then read the draw
// lines; the painting test passes that same layout and measurer on to the painter.
struct RealFonts : ::testing::Test {
    void SetUp() override {
        platform::installFontSubstitutions();
        style.GetTextStyle(0).FontName = ansi("宋体");
        style.GetTextStyle(0).Size = 12;
        style.GetTextStyle(4).FontName = "Arial";
    }
    TDVStyle style;
};

// Byte positions at which a character starts, plus the end.
std::set<int> charBoundaries(const std::string &t) {
    std::set<int> b;
    int i = 0;
    const int n = static_cast<int>(t.size());
    while (i < n) {
        b.insert(i);
        i += CharLength(t.data(), n, i);
    }
    // The end counts as a boundary too, because the last segment of a text stops there.
    b.insert(n);
    return b;
}

TEST_F(RealFonts, EveryByteInOneSegmentOrAConsumedSpace) {
    // The texts cover double-byte runs, ASCII with spaces, a mix with control bytes, a lead byte
    // without its trail, and 300 letters with no space to break at.
    const std::vector<std::string> texts = {
        ansi("如是我闻。一时佛在舍卫国祇树给孤独园，与大比丘众千二百五十人俱。"),
        "The quick brown fox jumps over the lazy dog, again and again and again.",
        ansi("经文 sutra 中英 mixed  two  spaces 以及[U+20000]引用") + "\x01\x02 tail",
        std::string("lone lead at the end \xD6"),
        std::string(300, 'x'),
    };
    // One pixel is narrower than a character, which forces segments of a single character; the
    // wider values let words and runs share a line.
    for (int width : {1, 17, 100, 333, 700}) {
        TDocView view;
        for (const auto &t : texts)
            view.AddFromNewLine(t, 0);
        // Add joins the item to the line before it, so its first segment may start to the right of
        // the run of x's.
        view.Add(ansi("链接文字 link text that wraps around more than once"), 4);
        TDVQtMeasurer canvas;
        TDVLayout layout;
        TDVFormatter f(view.Document(), style, canvas, layout);
        f.TextWidth = width;
        f.FormatItems(0, 0);
        for (int item = 0; item < view.GetLineCount(); ++item) {
            SCOPED_TRACE("width " + std::to_string(width) + ", item " + std::to_string(item));
            const std::string text(view.ItemText(item));
            const std::set<int> bounds = charBoundaries(text);
            int pos = 0;
            for (const TDrawLineInfo &dl : layout.DrawLines) {
                if (dl.ItemIndex != item) continue;
                // Offset counts bytes from 1, pos from 0. For "ab cd" broken at the space, the
                // second segment has Offset 4, so start is 3 while pos is still 2, and the byte at
                // 2 must be the space.
                const int start = dl.Offset - 1;
                if (start == pos + 1) {
                    EXPECT_EQ(text[pos], ' ') << "only a space is left out";
                } else {
                    EXPECT_EQ(start, pos) << "no byte is skipped or repeated";
                }
                EXPECT_GT(dl.Length, 0);
                EXPECT_TRUE(bounds.count(start + dl.Length)) << "no segment ends on a lead byte";
                const bool oneChar = dl.Length == CharLength(text.data(), int(text.size()), start);
                // A line has to take at least one character to make progress, so a segment of one
                // character may be wider than the line; a longer one could have been broken
                // earlier.
                if (!oneChar) {
                    EXPECT_LE(dl.Right(), width) << "only a lone character overflows";
                }
                pos = start + dl.Length;
            }
            // None of the texts ends in a space, so the last segment has to reach the final byte.
            EXPECT_EQ(pos, static_cast<int>(text.size()));
        }
    }
}

TEST_F(RealFonts, SummedAdvancesAgreeWithQt) {
    // Painting draws the segment as one string: its measured width must be what Qt draws.
    TDVQtMeasurer canvas;
    canvas.SelectFont(style.GetTextStyle(0));
    // Built from the font the measurer has selected, so that both sides measure the same face at
    // the same size.
    const QFontMetrics qt(canvas.CurrentFont());
    for (const char *utf8 : {"如是我闻一时佛在舍卫国", "abc def", "经文sutra"}) {
        SCOPED_TRACE(utf8);
        const std::string t = ansi(utf8);
        EXPECT_EQ(canvas.TextWidth(t.data(), int(t.size())),
                  qt.horizontalAdvance(QString::fromUtf8(utf8)));
    }
    EXPECT_EQ(canvas.Metrics().Ascent, qt.ascent());
    // 12 points * 96 / 72 = 16 pixels.
    EXPECT_EQ(canvas.CurrentFont().pixelSize(), 16) << "12 points at 96 pixels per inch";
}

TEST_F(RealFonts, EveryCommonCharacterMeasuresAsQtDrawsIt) {
    // Advances are taken from the face without hinting, for speed; the hinted face the painter
    // draws with must give the same whole pixels, character by character, in both faces the
    // reader ships with.
    for (const char *face : {"宋体", "WenQuanYi Micro Hei"}) {
        SCOPED_TRACE(face);
        TFontInfo font = style.GetTextStyle(0);
        font.FontName = ansi(face);
        TDVQtMeasurer canvas;
        canvas.SelectFont(font);
        const QFontMetrics qt(canvas.CurrentFont());
        int differing = 0;
        // 40 lead bytes by 94 trail bytes give 3760 pairs, the rows of the GB2312 level-one
        // characters.
        for (int lead = 0xB0; lead <= 0xD7; ++lead) {
            for (int trail = 0xA1; trail <= 0xFE; ++trail) {
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                const QString ch = platform::toQString(std::string_view(pair, 2));
                // The count goes up at a mismatch alone, and the first three are printed; the rest
                // still count towards the final check without flooding the log.
                if (canvas.TextWidth(pair, 2) != qt.horizontalAdvance(ch) && ++differing <= 3)
                    ADD_FAILURE() << std::hex << lead << trail;
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(RealFonts, PainterDrawsTextCellsAndOnlyBackgroundBelow) {
    // Black on white lets a grey value below 128 stand for a drawn glyph.
    style.Color = clWhite;
    style.GetTextStyle(0).Color = clBlack;
    style.Width = 12;
    style.Height = 12;
    // A single colour stays the same under scaling, so the centre of the cell can be compared
    // exactly.
    QImage red(3, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    platform::Picture qz(red);
    TDocView view;
    view.AddFromNewLine(ansi("如是我闻"), 0);
    view.AddQz("q", &qz);
    TDVQtMeasurer canvas;
    TDVLayout layout;
    TDVFormatter f(view.Document(), style, canvas, layout);
    f.TextWidth = 300;
    f.LeftMargin = 5;
    f.FormatItems(0, 0);
    ASSERT_EQ(layout.DrawLines.size(), 2u);

    // A new QImage holds undefined pixels, so white below the text has to come from the painter's
    // own background fill.
    QImage image(320, 100, QImage::Format_RGB32);
    QPainter p(&image);
    TDVPaintInput in;
    in.Document = &view.Document();
    in.Layout = &layout;
    in.Style = &style;
    in.Fonts = &canvas;
    PaintDocument(p, in, image.rect());
    p.end();

    const TDrawLineInfo &text = layout.DrawLines[0];
    bool ink = false;
    for (int y = text.Top; y < text.Bottom(); ++y)
        for (int x = text.Left; x < text.Right(); ++x)
            ink |= qGray(image.pixel(x, y)) < 128;
    EXPECT_TRUE(ink) << "the glyphs are drawn in the text's cell";
    const TDrawLineInfo &cell = layout.DrawLines[1];
    EXPECT_EQ(image.pixel(cell.Left + cell.Width / 2, cell.Top + cell.Height / 2), qRgb(255, 0, 0))
        << "the missing character is stretched into its cell";
    for (int x = 0; x < image.width(); x += 7)
        EXPECT_EQ(image.pixel(x, 60), qRgb(255, 255, 255)) << "below the document: background";
}

} // namespace
