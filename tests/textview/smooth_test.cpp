// The smoothing filter: its arithmetic, its size rule and its band and region edges.
#include "textview/dvsmooth.h"

#include <QImage>

#include <gtest/gtest.h>

using textview::SmoothCanvas;

namespace {

// QImage::pixel reports Format_RGB32 pixels as opaque and qRgb gives alpha 255, so the tests can
// compare the two directly.
QImage filled(int w, int h, QRgb colour) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

int redAt(const QImage &img, int x, int y) {
    return qRed(img.pixel(x, y));
}

// The weights add up to 8, so a flat area comes back exact despite the integer division: (4 * 255
// + 4 * 255) / 8 = 255. With bands of 30 rows, heights 31 and 61 end in a band of a single row.
TEST(SmoothCanvas, UniformAreasStayAsTheyAre) {
    // Channels that carried into each other, or a lost reserved byte, would change these.
    const struct {
        const char *name;
        QRgb colour;
        int w, h;
    } rows[] = {
        {"white, every channel at its maximum", qRgb(255, 255, 255), 17, 65},
        {"black", qRgb(0, 0, 0), 9, 31},
        {"a mixed colour keeps each channel", qRgb(12, 200, 255), 40, 61},
        {"one pixel wide", qRgb(90, 90, 90), 1, 100},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QImage img = filled(row.w, row.h, row.colour);
        SmoothCanvas(img);
        for (int y = 0; y < row.h; ++y)
            for (int x = 0; x < row.w; ++x)
                ASSERT_EQ(img.pixel(x, y), row.colour) << x << "," << y;
    }
}

// Each pixel counts four times and its left, right, upper and lower neighbours once each; the sum
// is divided by 8, rounding down. All four neighbours must give 223, which holds only if the
// filter reads unsmoothed values: with the centre already at 127, the pixel to its right would
// come out as 239.
TEST(SmoothCanvas, SingleBlackPixelOnWhite) {
    QImage img = filled(20, 20, qRgb(255, 255, 255));
    img.setPixel(10, 10, qRgb(0, 0, 0));
    SmoothCanvas(img);
    EXPECT_EQ(img.pixel(10, 10), qRgb(127, 127, 127)) << "(4 * 255 + 4 * 0) / 8";
    for (const QPoint p : {QPoint(9, 10), QPoint(11, 10), QPoint(10, 9), QPoint(10, 11)})
        EXPECT_EQ(img.pixel(p), qRgb(223, 223, 223))
            << "(7 * 255) / 8 at " << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(9, 9), QPoint(11, 9), QPoint(9, 11), QPoint(11, 11)})
        EXPECT_EQ(img.pixel(p), qRgb(255, 255, 255)) << "diagonals untouched";
    EXPECT_EQ(qAlpha(img.pixel(10, 10)), 255) << "the result stays opaque";
}

TEST(SmoothCanvas, ChannelsAreFilteredSeparately) {
    QImage img = filled(8, 8, qRgb(0, 0, 255));
    img.setPixel(4, 4, qRgb(255, 128, 0));
    SmoothCanvas(img);
    // Red is 4 * 255 / 8 = 127, green 4 * 128 / 8 = 64, and blue comes only from the four
    // neighbours, 4 * 255 / 8 = 127.
    EXPECT_EQ(img.pixel(4, 4), qRgb(127, 64, 127));
    EXPECT_EQ(img.pixel(5, 4), qRgb(31, 16, 223));
}

TEST(SmoothCanvas, EdgesUseThePixelItselfForTheMissingNeighbour) {
    const struct {
        const char *name;
        int w, h;
        QPoint black, probe;
        // Red alone is enough here, since the bitmaps are grey. A black pixel standing in for one
        // missing neighbour weighs 5 of 8, leaving 3 * 255 / 8 = 95; in a one-pixel-wide column it
        // replaces both left and right, leaving 2 * 255 / 8 = 63.
        int expected;
    } rows[] = {
        {"first column: left is the pixel itself", 10, 10, {0, 5}, {0, 5}, (3 * 255) / 8},
        {"last row of a band: down is the pixel itself", 10, 60, {5, 29}, {5, 29}, (3 * 255) / 8},
        {"first row of the next band does not see the band above", 10, 60, {5, 29}, {5, 30}, 255},
        {"last row of the bitmap", 10, 45, {5, 44}, {5, 43}, (7 * 255) / 8},
        {"a 1 x 100 bitmap is smoothed along the column", 1, 100, {0, 10}, {0, 10}, (2 * 255) / 8},
        {"and its neighbour in the column", 1, 100, {0, 10}, {0, 11}, (7 * 255) / 8},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QImage img = filled(row.w, row.h, qRgb(255, 255, 255));
        img.setPixel(row.black, qRgb(0, 0, 0));
        SmoothCanvas(img);
        EXPECT_EQ(redAt(img, row.probe.x(), row.probe.y()), row.expected);
    }
}

TEST(SmoothCanvas, BitmapsSmallerThanFourInBothDirectionsAreLeftAlone) {
    QImage img = filled(3, 3, qRgb(255, 255, 255));
    img.setPixel(1, 1, qRgb(0, 0, 0));
    // Shares its pixels with img until one of them is written to, so the comparison relies on
    // SmoothCanvas detaching first, as SharedCopiesAreNotChanged checks.
    const QImage before = img;
    SmoothCanvas(img);
    EXPECT_EQ(img, before);

    QImage wide = filled(4, 3, qRgb(255, 255, 255));
    wide.setPixel(1, 1, qRgb(0, 0, 0));
    SmoothCanvas(wide);
    EXPECT_EQ(redAt(wide, 1, 1), 127) << "four pixels in one direction are enough";
}

TEST(SmoothCanvas, SharedCopiesAreNotChanged) {
    QImage img = filled(10, 10, qRgb(255, 255, 255));
    img.setPixel(5, 5, qRgb(0, 0, 0));
    const QImage copy = img;
    SmoothCanvas(img);
    EXPECT_EQ(redAt(copy, 5, 5), 0);
    EXPECT_EQ(redAt(img, 5, 5), 127);
}

} // namespace
