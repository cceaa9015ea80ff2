// Rare characters drawn from a font: a "[U+XXXX]" reference rendered, printed and exported as its
// character when an installed font has it, the store's picture only when none does, and
// everything as before with the switch off (--rare-chars 0, the FontRareChars setting).
#include "tools/coretool.h"

#include "reader/qzfile.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>

#include <string>

namespace {

using coretool::q;
using coretool::runTool;

// U+20000 (Extension B, in the Hanazono faces) and U+F0000 (private use, in no installed face).
const std::string kInFont = "A[U+20000]B";
const std::string kInNoFont = "A[U+F0000]B";

struct Case {
    testsupport::TempDir dir;
    std::string file;
    std::string qz; // a store holding a picture for U+20000 and U+F0000

    explicit Case(const std::string &text) {
        file = dir.write("t.txt", text);
        dir.write("qz/qz.dat", qztest::makeQzFile({{"U+20000", qztest::sampleGif()},
                                                   {"U+F0000", qztest::sampleGif()}}));
        qz = dir.file("qz");
    }
    // Without a store unless withStore: --qz names an empty folder then.
    QImage render(int rareChars, bool withStore) {
        const std::string png = dir.file("out.png");
        const auto r = runTool({"render", "--png", q(png), "--size", "300x60", "--font-size", "24",
                                "--rare-chars", QString::number(rareChars), "--qz",
                                q(withStore ? qz : dir.file("none")), q(file)});
        EXPECT_EQ(r.status, 0) << r.err;
        return QImage(QString::fromStdString(png));
    }
    std::string html(int rareChars, bool withStore) {
        const std::string out = dir.file("o.html");
        const auto r =
            runTool({"export", "--html", q(out), "--rare-chars", QString::number(rareChars), "--qz",
                     q(withStore ? qz : dir.file("none")), q(file)});
        EXPECT_EQ(r.status, 0) << r.err;
        return testsupport::readFile(out);
    }
};

// The columns holding dark pixels: how many, and the rightmost.
struct Ink {
    int columns = 0;
    int right = -1;
};
Ink inkOf(const QImage &image) {
    Ink ink;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                ++ink.columns;
                ink.right = x;
                break;
            }
    return ink;
}

TEST(RareCharTool, ACharacterAFontHasIsDrawnInPlaceOfItsReference) {
    Case plain("AB");
    const Ink ab = inkOf(plain.render(1, false));
    Case c(kInFont);
    const Ink on = inkOf(c.render(1, false));
    const Ink off = inkOf(c.render(0, false));
    ASSERT_GT(ab.columns, 0);
    EXPECT_GT(on.columns, ab.columns + 5) << "the glyph stands between A and B";
    // The bracketed reference is nine characters wide; the drawn character one cell.
    EXPECT_LT(on.right, off.right - 60) << "no bracketed text with the switch on";
    EXPECT_GT(off.columns, on.columns) << "the switch off shows the bracketed text as today";
}

TEST(RareCharTool, ACharacterNoFontHasFallsBackToThePictureOrItsText) {
    Case c(kInNoFont);
    const Ink picture = inkOf(c.render(1, true));
    const Ink text = inkOf(c.render(1, false));
    Case plain("AB");
    const Ink ab = inkOf(plain.render(1, false));
    EXPECT_GT(picture.columns, ab.columns + 5) << "the store's picture fills the cell";
    EXPECT_LT(picture.right, text.right - 60) << "without a picture, the bracketed text";
}

// Qt's PDF writer maps only characters of the basic plane in a font's ToUnicode table, so the
// text layer cannot hold the character itself: the page draws it from an embedded Hanazono face
// and holds no bracketed reference.
std::string popplerOut(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    return p.readAllStandardOutput().toStdString();
}

TEST(RareCharTool, PrintedTheCharacterIsDrawnFromAnEmbeddedFace) {
    Case c(kInFont);
    for (int rare : {1, 0}) {
        SCOPED_TRACE(rare ? "switched on" : "switched off");
        const std::string pdf = c.dir.file("o.pdf");
        const auto r = runTool({"print", "--pdf", q(pdf), "--rare-chars", QString::number(rare),
                                "--qz", q(c.dir.file("none")), q(c.file)});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string text = popplerOut("pdftotext", {"-enc", "UTF-8", q(pdf), "-"});
        const std::string fonts = popplerOut("pdffonts", {q(pdf)});
        if (rare) {
            EXPECT_EQ(text.find("[U+20000]"), std::string::npos) << text;
            EXPECT_NE(fonts.find("HanaMin"), std::string::npos) << fonts;
        } else {
            EXPECT_NE(text.find("A[U+20000]B"), std::string::npos) << text;
            EXPECT_EQ(fonts.find("HanaMin"), std::string::npos) << fonts;
        }
    }
}

TEST(RareCharTool, HtmlWritesTheCharacterReference) {
    struct Row {
        const char *fault;
        std::string text;
        int rare;
        bool store;
        std::string want, unwanted;
    };
    const Row rows[] = {
        {"a character a font has is its numeric reference, not a picture", kInFont, 1, true,
         "</FONT>&#x20000;<FONT", "<IMG"},
        {"without a store entry as well", kInFont, 1, false, "</FONT>&#x20000;<FONT", "[U+20000]"},
        {"a character no font has keeps its picture", kInNoFont, 1, true,
         "<IMG src=\"1.bmp\" alt=\"[U+F0000]\">", "&#x"},
        {"switched off, the store's picture as before", kInFont, 0, true,
         "<IMG src=\"1.bmp\" alt=\"[U+20000]\">", "&#x"},
        {"switched off without a store, the bracketed text", kInFont, 0, false, ">[U+20000]<",
         "&#x"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.fault);
        Case c(row.text);
        const std::string page = c.html(row.rare, row.store);
        EXPECT_NE(page.find(row.want), std::string::npos) << page;
        EXPECT_EQ(page.find(row.unwanted), std::string::npos) << page;
    }
}

TEST(RareCharTool, PlainTextKeepsTheReference) {
    Case c(kInFont);
    const std::string out = c.dir.file("o.txt");
    const auto r = runTool({"export", "--text", q(out), q(c.file)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(testsupport::readFile(out).find("A[U+20000]B"), std::string::npos);
}

} // namespace
