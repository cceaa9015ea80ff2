// Advances read from the faces' metrics tables instead of loaded glyphs: the same whole pixels as
// the font the painter draws with, and no glyph loaded for a character the face has.
#include "platform/codepage.h"
#include "platform/fonts.h"
#include "support/testsupport.h"
#include "textview/dvqtmeasure.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QRawFont>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace textview;
using testsupport::ansi;

namespace {

// At 72 pixels per inch a size in points is the pixel size.
constexpr int kPpi = 72;

TFontInfo song(int pixels) {
    platform::installFontSubstitutions();
    TFontInfo f;
    f.FontName = ansi("宋体");
    f.Size = pixels;
    return f;
}

class SongAdvances : public ::testing::TestWithParam<int> {};

// Every character of the common level, and the symbol rows, whose half-width letters land on
// half a pixel at odd sizes.
std::vector<std::string> commonCharacters() {
    std::vector<std::string> all;
    for (int lead = 0xA1; lead <= 0xD7; ++lead) {
        if (lead > 0xA9 && lead < 0xB0) continue; // rows no character is assigned to
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            if (lead == 0xD7 && trail > 0xF9) break; // the level ends at D7F9
            const auto l = static_cast<unsigned char>(lead), t = static_cast<unsigned char>(trail);
            if (platform::unicodeOfPair(l, t) == 0xFFFD) continue; // gaps in the symbol rows
            all.push_back({static_cast<char>(lead), static_cast<char>(trail)});
        }
    }
    return all;
}

TEST_P(SongAdvances, EveryCommonCharacterAsQtDrawsItWithoutGlyphLoads) {
    // The scaling and rounding must be the face's own at every size, not only at the one the
    // reader opens with.
    const int pixels = GetParam();
    TDVQtMeasurer canvas(kPpi, kPpi, kPpi, kPpi);
    canvas.SelectFont(song(pixels));
    ASSERT_EQ(QFontInfo(canvas.CurrentFont()).family(), QStringLiteral("AR PL UMing CN"));
    ASSERT_EQ(canvas.CurrentFont().pixelSize(), pixels);
    const QFontMetrics qt(canvas.CurrentFont());
    const QRawFont face = QRawFont::fromFont(canvas.CurrentFont());
    int differing = 0, lacking = 0;
    for (const std::string &pair : commonCharacters()) {
        const QString ch = platform::toQString(pair);
        lacking += !face.supportsCharacter(ch.at(0));
        const int ours = canvas.TextWidth(pair.data(), 2);
        if (ours != qt.horizontalAdvance(ch) && ++differing <= 3)
            ADD_FAILURE() << std::hex << (pair[0] & 0xFF) << (pair[1] & 0xFF) << std::dec << ": "
                          << ours << " against " << qt.horizontalAdvance(ch);
    }
    EXPECT_EQ(differing, 0);
    EXPECT_LE(lacking, 1) << "the face has all but the full-width macron";
    EXPECT_EQ(canvas.GlyphLoads(), lacking) << "the face's own came from its tables";
}

INSTANTIATE_TEST_SUITE_P(PixelSizes, SongAdvances, ::testing::Values(12, 16, 23),
                         [](const auto &info) { return std::to_string(info.param) + "px"; });

TEST(GlyphLoads, CountOnlyCharactersTheFaceLacksOncePerCharacter) {
    // Keeps the counter honest: a character outside the face still takes the slow path, and
    // is measured once however often it comes.
    TDVQtMeasurer canvas(kPpi, kPpi, kPpi, kPpi);
    canvas.SelectFont(song(16));
    const std::string common = ansi("如是我闻");
    const std::string privateUse = "\xAA\xA1"; // U+E000, which the face does not map
    canvas.TextWidth(common.data(), int(common.size()));
    EXPECT_EQ(canvas.GlyphLoads(), 0);
    const int width = canvas.TextWidth(privateUse.data(), 2);
    EXPECT_EQ(canvas.GlyphLoads(), 1);
    EXPECT_EQ(width, QFontMetrics(canvas.CurrentFont()).horizontalAdvance(QChar(0xE000)));
    canvas.TextWidth(privateUse.data(), 2);
    EXPECT_EQ(canvas.GlyphLoads(), 1);
}

} // namespace
