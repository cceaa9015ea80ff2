#include "platform/codepage.h"

#include <QString>

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct ToAnsiCase {
    const char *name;
    std::u16string in;
    std::string out;
};

class Utf16ToAnsi : public ::testing::TestWithParam<ToAnsiCase> {};

TEST_P(Utf16ToAnsi, Converts) {
    EXPECT_EQ(utf16ToAnsi(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16ToAnsi,
    ::testing::Values(
        ToAnsiCase{"ascii_passes", u"abc", "abc"},
        ToAnsiCase{"chinese_two_bytes", u"\u4E2D\u6587", "\xD6\xD0\xCE\xC4"},
        // The code page maps U+20AC to the lone byte 0x80, which our text must never hold.
        ToAnsiCase{"euro_becomes_reference", u"\u20AC", "[U+20AC]"},
        ToAnsiCase{"missing_bmp_char_becomes_reference", u"a\u4DB6b", "a[U+4DB6]b"},
        ToAnsiCase{"astral_char_becomes_reference", u"\U00020000", "[U+20000]"},
        ToAnsiCase{"lone_high_surrogate_becomes_question", std::u16string(1, u'\xD800') + u"x",
                   "?x"},
        ToAnsiCase{"lone_low_surrogate_becomes_question", std::u16string(1, u'\xDC00'), "?"}),
    [](const auto &info) { return info.param.name; });

TEST(Codepage, Utf8RoundTripsThroughAnsi) {
    const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87 text"; // 中文 text
    EXPECT_EQ(ansiToUtf8(utf8ToAnsi(utf8)), utf8);
    EXPECT_EQ(utf8ToAnsi("\xF0\xA0\x80\x80"), "[U+20000]");
    // Malformed UTF-8 never stops the conversion: the rest arrives.
    EXPECT_EQ(utf8ToAnsi("a\xFF"
                         "b\xC3"),
              "a?b?");
}

TEST(Codepage, LeadByteTakesNextByteWhateverItIs) {
    // 0x81 0x30 is no pair of the code page: one replacement, and the '0' is consumed with it.
    EXPECT_EQ(toQString("\x81\x30z"), QString(QChar(0xFFFD)) + "z");
    // A lead byte at the very end shows as a replacement too.
    EXPECT_EQ(toQString("a\xD6"), QString("a") + QChar(0xFFFD));
    EXPECT_EQ(toQString("\xD6\xD0"), QString::fromUtf8("\xE4\xB8\xAD"));
}

TEST(Codepage, QStringRoundTrip) {
    const QString s = QString::fromUtf8("\xE4\xB8\xAD a \xE2\x82\xAC");
    EXPECT_EQ(fromQString(s), std::string("\xD6\xD0 a [U+20AC]"));
    EXPECT_EQ(toQString(fromQString(QString::fromUtf8("\xE6\x96\x87"))),
              QString::fromUtf8("\xE6\x96\x87"));
}

// Text handed to a Unicode program: references become characters, nothing else changes.
TEST(Codepage, UnicodeTextResolvesOnlyWellFormedReferences) {
    const struct {
        const char *name;
        std::string in;
        std::string utf8;
    } rows[] = {
        {"reference beyond the BMP", "a[U+20000]b",
         "a\xF0\xA0\x80\x80"
         "b"},
        {"reference after a two-byte character", "\xD6\xD0[U+4E00]", "\xE4\xB8\xAD\xE4\xB8\x80"},
        {"ASCII is never written as a reference", "[U+0041]", "[U+0041]"},
        {"lower-case hex is not ours", "[U+4e00]", "[U+4e00]"},
        {"three digits are too few", "[U+4E0]", "[U+4E0]"},
        {"unclosed", "[U+4E00", "[U+4E00"},
        {"a surrogate stays text", "[U+D800]", "[U+D800]"},
        // 0x5B is '[' as a trail byte: part of a character, not the start of a reference.
        {"trail byte looking like a bracket", "\x81[U+4E00]", "\xE4\xB9\x95U+4E00]"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(toUnicodeText(r.in).toStdString(), r.utf8) << r.name;
}

// The one reader of the notation: what the conversion writes, and nothing else.
TEST(Codepage, ReferenceIsReadOnlyAsWritten) {
    const struct {
        const char *fault;
        std::string text;
        size_t pos;
        char32_t cp; // 0: no reference
        size_t len;
    } rows[] = {
        {"four digits", "[U+4E00]", 0, 0x4E00, 8},
        {"six digits beyond the BMP, at a position", "a[U+20000]b", 1, 0x20000, 9},
        {"lower-case hex is not the notation", "[U+4e00]", 0, 0, 0},
        {"lower-case u is not the notation", "[u+4E00]", 0, 0, 0},
        {"three digits are too few", "[U+4E0]", 0, 0, 0},
        {"seven digits are too many", "[U+0004E00]", 0, 0, 0},
        {"unclosed at the end of the text", "[U+4E00", 0, 0, 0},
        {"ASCII is never written as a reference", "[U+0041]", 0, 0, 0},
        {"a surrogate is no character", "[U+DCFF]", 0, 0, 0},
        {"beyond Unicode", "[U+110000]", 0, 0, 0},
        {"a position past the text", "[U+4E00]", 9, 0, 0},
    };
    for (const auto &r : rows) {
        size_t len = 0;
        EXPECT_EQ(referenceAt(r.text, r.pos, len), r.cp) << r.fault;
        EXPECT_EQ(len, r.len) << r.fault;
    }
    // The raw-byte escape of file names is well written, though it stands for no character.
    size_t len = 0;
    EXPECT_EQ(referenceValueAt("[U+DCFF]", 0, len), 0xDCFFu);
    EXPECT_EQ(len, 8u);
}

TEST(Codepage, ReferenceIsWrittenInUpperCaseWithFourDigitsAtLeast) {
    const struct {
        char32_t cp;
        const char *text;
    } rows[] = {{0xA9, "[U+00A9]"}, {0x4DB6, "[U+4DB6]"}, {0xFFFF, "[U+FFFF]"},
                {0x20000, "[U+20000]"}, {0x10FFFF, "[U+10FFFF]"}};
    for (const auto &r : rows) {
        EXPECT_EQ(codePointReference(r.cp), r.text);
        size_t len = 0;
        EXPECT_EQ(referenceAt(r.text, 0, len), r.cp) << r.text << " reads back";
    }
}

TEST(Codepage, HexDigitsOfBytes) {
    std::string upper, lower;
    appendHex(upper, std::string("\x00\x9F\xFA", 3));
    appendHex(lower, std::string("\x00\x9F\xFA", 3), EHexCase::Lower);
    EXPECT_EQ(upper, "009FFA");
    EXPECT_EQ(lower, "009ffa");
}

TEST(Codepage, EveryEncodablePairDecodesBack) {
    // The two tables must agree: a character's code decodes to the same character.
    int checked = 0;
    for (unsigned c = 0x80; c < 0x10000; ++c) {
        const uint16_t code = ansiCodeOf(static_cast<char16_t>(c));
        if (code == 0) continue;
        ASSERT_GE(code, 0x8100u) << std::hex << c;
        ASSERT_EQ(unicodeOfPair(code >> 8, code & 0xFF), c) << std::hex << c;
        ++checked;
    }
    EXPECT_GT(checked, 21000); // GBK holds some 21,900 characters beyond ASCII
}

} // namespace
