// lumvex-tool render and print: the reader's own view and print path, run as the program.
#include "tools/coretool.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>

using coretool::q;
using coretool::runTool;

namespace {

// Counts exact matches only: a pixel blended with its neighbour, as at the edge of a glyph, does
// not count.
int pixelsOf(const QImage &image, QColor colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

TEST(RenderTool, TheFoundTextIsSelectedInTheImage) {
    testsupport::TempDir d;
    const std::string file = d.write("t.txt", "plain words here\r\nfind ZZZZ this\r\n");
    // The colour comes from this test process's own palette, so the program has to pick the same
    // highlight colour for the comparison to hold.
    const QColor selection = QApplication::palette().color(QPalette::Highlight);
    struct Row {
        const char *fault;
        QStringList extra;
        bool selected;
    };
    const Row rows[] = {
        {"without a find nothing is selected", {}, false},
        {"the first occurrence is selected", {"--find", "ZZZZ"}, true},
        {"a find text that is not there selects nothing", {"--find", "absent"}, false},
    };
    for (const Row &row : rows) {
        // Every row writes the same file. The status is asserted before the image is read, or a
        // failed run would leave the previous row's picture to be judged.
        const std::string png = d.file("out.png");
        const auto r = runTool(QStringList{"render", "--png", q(png), "--size", "320x120"} +
                               row.extra + QStringList{q(file)});
        ASSERT_EQ(r.status, 0) << row.fault << r.err;
        const QImage image(q(png));
        ASSERT_EQ(image.size(), QSize(320, 120)) << row.fault << " the view's own pixels";
        // The row expects some or none, not a number of pixels, because the size of the selected
        // area depends on the font.
        EXPECT_EQ(pixelsOf(image, selection) > 0, row.selected) << row.fault;
    }
}

TEST(RenderTool, TheBackgroundIsTiledFromTheViewsCorner) {
    testsupport::TempDir d;
    // Two pixels, red then blue: tiling shows as the pair repeating from the top-left corner.
    QImage tile(2, 1, QImage::Format_RGB32);
    tile.setPixelColor(0, 0, Qt::red);
    tile.setPixelColor(1, 0, Qt::blue);
    const std::string tilePath = d.file("tile.png");
    // PNG keeps the pixels exactly, so the comparisons below can demand pure red and blue.
    ASSERT_TRUE(tile.save(q(tilePath)));
    // Line ends alone draw no glyph over the tiles.
    const std::string file = d.write("empty.txt", "\r\n\r\n");
    const std::string png = d.file("bg.png");
    const auto r = runTool(
        {"render", "--png", q(png), "--size", "64x48", "--background", q(tilePath), q(file)});
    ASSERT_EQ(r.status, 0) << r.err;
    const QImage image(q(png));
    // The tile is two columns wide and one row high, so column x shows tile pixel x % 2 on every
    // line: 62 gives 0, red, and 63 gives 1, blue. The last point of each list lies at the bottom
    // right of the 64 x 48 image, far from where the tiling starts.
    for (const QPoint p : {QPoint(0, 0), QPoint(2, 5), QPoint(62, 47)})
        EXPECT_EQ(image.pixelColor(p), QColor(Qt::red)) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(1, 0), QPoint(3, 5), QPoint(63, 47)})
        EXPECT_EQ(image.pixelColor(p), QColor(Qt::blue)) << p.x() << "," << p.y();
}

TEST(RenderTool, UsageAndFileErrors) {
    testsupport::TempDir d;
    const std::string file = d.write("t.txt", "text");
    struct Row {
        const char *fault;
        QStringList args;
        int status;
    };
    // Status 2 is for arguments the program refuses, 1 for a well-formed command whose input file
    // does not exist. The rows expecting 2 name a text that exists, so the argument told in fault
    // is the only thing wrong with them.
    const Row rows[] = {
        {"no output file", {"render", q(file)}, 2},
        {"a position beyond 10000",
         {"render", "--png", q(d.file("o.png")), "--pos", "10001", q(file)},
         2},
        {"a size that is no size",
         {"render", "--png", q(d.file("o.png")), "--size", "10", q(file)},
         2},
        {"a bad encoding code",
         {"render", "--png", q(d.file("o.png")), "--encoding", "x", q(file)},
         2},
        {"a file that does not exist",
         {"render", "--png", q(d.file("o.png")), q(d.file("none.txt"))},
         1},
        {"print without a pdf", {"print", q(file)}, 2},
        {"print of a file that does not exist",
         {"print", "--pdf", q(d.file("o.pdf")), q(d.file("none"))},
         1},
    };
    for (const Row &row : rows) {
        const auto r = runTool(row.args);
        EXPECT_EQ(r.status, row.status) << row.fault;
        // A failing run has to say something on stderr too; the status alone is not enough.
        EXPECT_FALSE(r.err.empty()) << row.fault;
    }
}

// The reading commands run under a QGuiApplication, which stops the program at the first widget
// made: each of them, over a text with a picture, a link, a background and a find, has to work
// with none, and so says nothing.
TEST(ReadingCommands, RenderExportAndPrintMakeNoWidget) {
    testsupport::TempDir d;
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::green);
    // Written only to make the images folder, since QImage::save does not create folders.
    d.write("images/keep", "");
    ASSERT_TRUE(picture.save(q(d.file("images/p.png"))));
    ASSERT_TRUE(picture.save(q(d.file("tile.png"))));
    const std::string file =
        d.write("t.txt", "words ZZ <PIC>p.png</PIC>\r\n<LINK file=u.txt>link</LINK> ZZ\r\n");
    const QString tile = q(d.file("tile.png"));
    const QStringList commands[] = {
        {"render", "--png", q(d.file("o.png")), "--find", "ZZ", "--smooth", "--pos", "10",
         "--background", tile},
        {"export", "--html", q(d.file("o.html")), "--background", tile},
        {"export", "--text", q(d.file("o.txt"))},
        {"print", "--pdf", q(d.file("o.pdf")), "--background", tile},
    };
    for (const QStringList &args : commands) {
        // The picture folder and the text are added here, so each list above holds only the
        // command's own options.
        const auto r = runTool(args + QStringList{"--images", q(d.file("images")), q(file)});
        EXPECT_EQ(r.status, 0) << args.first().toStdString() << ": " << r.err;
        // A warning would leave the status at 0, so stderr is compared as well.
        EXPECT_EQ(r.err, "") << args.first().toStdString();
    }
}

TEST(PrintTool, PrintsThroughThePrintPathAndTellsThePages) {
    testsupport::TempDir d;
    std::string longText;
    for (int i = 0; i < 400; ++i)
        longText += "line of text\r\n";
    const std::string shortFile = d.write("short.txt", "one line"),
                      longFile = d.write("long.txt", longText);
    const auto one = runTool({"print", "--pdf", q(d.file("a.pdf")), q(shortFile)});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, "1\n");
    // A PDF file starts with these four characters, whatever its version.
    EXPECT_EQ(testsupport::readFile(d.file("a.pdf")).substr(0, 4), "%PDF");
    const auto many =
        runTool({"print", "--pdf", q(d.file("b.pdf")), "--copies", "2", "--collate", q(longFile)});
    // stoi throws on output without a number, so the status is asserted first.
    ASSERT_EQ(many.status, 0) << many.err;
    EXPECT_GT(std::stoi(many.out), 1) << "a long text takes several pages";
}

} // namespace
