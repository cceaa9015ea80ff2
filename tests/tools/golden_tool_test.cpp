// What the user sees of two texts of the sample collection, pixel for pixel: a screenful as the
// reading view paints it (lumvex-tool render) and the first printed page (lumvex-tool print,
// rasterised by poppler's pdftoppm), compared with the pictures in tests/data/tools/golden. One
// text has a picture and links, the other rare characters drawn from a font or from the store.
//
// A difference fails with the number of pixels that differ and where; the picture made is kept
// in the build folder beside the tests. LUMVEX_UPDATE_GOLDEN=1 writes the pictures made into
// tests/data/tools/golden instead, for a change of the look that is meant.
#include "coretool.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>

#include <cstdlib>
#include <string>

namespace {

using coretool::q;
using coretool::runTool;

const std::string kSample = std::string(LUMVEX_SOURCE_DIR) + "/data/sample/";
const std::string kGolden = std::string(LUMVEX_TEST_DATA) + "/tools/golden/";
// Where the pictures of a failed comparison are left for a look.
const std::string kGot = std::string(LUMVEX_BIN_DIR) + "/../golden-got/";

bool updating() {
    const char *v = std::getenv("LUMVEX_UPDATE_GOLDEN");
    return v && std::string(v) == "1";
}

// "" when the pictures are the same, else what differs.
std::string difference(const QImage &got, const QImage &want) {
    if (want.isNull()) return "there is no golden picture";
    if (got.size() != want.size())
        return "the size is " + std::to_string(got.width()) + "x" + std::to_string(got.height()) +
               ", the golden's " + std::to_string(want.width()) + "x" +
               std::to_string(want.height());
    int count = 0;
    QRect where;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if (got.pixel(x, y) != want.pixel(x, y)) {
                ++count;
                where |= QRect(x, y, 1, 1);
            }
    if (count == 0) return "";
    return std::to_string(count) + " pixels differ, within x " + std::to_string(where.left()) +
           ".." + std::to_string(where.right()) + ", y " + std::to_string(where.top()) + ".." +
           std::to_string(where.bottom());
}

// Compares the picture made with the golden of that name, or writes it there when updating.
void expectGolden(const QImage &made, const std::string &name) {
    ASSERT_FALSE(made.isNull()) << name << ": no picture was made";
    const QImage got = made.convertToFormat(QImage::Format_RGB32);
    if (updating()) {
        EXPECT_TRUE(made.save(q(kGolden + name))) << name;
        return;
    }
    const QImage want = QImage(q(kGolden + name)).convertToFormat(QImage::Format_RGB32);
    const std::string d = difference(got, want);
    if (d.empty()) return;
    QDir().mkpath(q(kGot));
    got.save(q(kGot + name));
    ADD_FAILURE() << name << ": " << d << "; the picture made is " << kGot << name;
}

TEST(Golden, TheSampleTextsOnScreenAndOnPaper) {
    struct Row {
        const char *name; // of the golden pictures
        const char *file; // in the sample collection
        QStringList options;
        int pages;
    };
    const Row rows[] = {
        {"picture-links", "index.txt", {}, 1},
        {"rare-font", "04-making/02-rare.txt", {}, 1},
        {"rare-store", "04-making/02-rare.txt", {"--rare-chars", "0"}, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::TempDir dir;
        const QStringList reading =
            row.options + QStringList{"--qz", q(kSample + "qz"), q(kSample + row.file)};

        const std::string png = dir.file("screen.png");
        const auto shown = runTool(QStringList{"render", "--png", q(png)} + reading);
        ASSERT_EQ(shown.status, 0) << shown.err;
        expectGolden(QImage(q(png)), std::string("render-") + row.name + ".png");

        const std::string pdf = dir.file("paper.pdf");
        const auto printed = runTool(QStringList{"print", "--pdf", q(pdf)} + reading);
        ASSERT_EQ(printed.status, 0) << printed.err;
        EXPECT_EQ(printed.out, std::to_string(row.pages) + "\n") << "the page count";
        // The first page at the screen's resolution, in grey: a moved character or a page of
        // another size shows.
        QProcess raster;
        raster.start("pdftoppm", {"-r", "96", "-gray", "-f", "1", "-l", "1", "-singlefile",
                                  "-png", q(pdf), q(dir.file("page"))});
        ASSERT_TRUE(raster.waitForFinished(60000));
        ASSERT_EQ(raster.exitCode(), 0) << raster.readAllStandardError().toStdString();
        expectGolden(QImage(q(dir.file("page.png"))), std::string("print-") + row.name + ".png");
    }
}

} // namespace
