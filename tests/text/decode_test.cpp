/*
 * Checks how files of bytes become CP936 text, through tables of cases and a few direct tests of
 * the lower-level converters. Most cases write their bytes to a temporary file, decode it under a
 * given code and compare the text, some also the code handed back. In these tables 0 is 8-bit
 * text, 1 UTF-7, 2 UTF-8, 3 little-endian and 4 big-endian UTF-16. Further cases place characters
 * across block and piece ends, where a reader working in chunks could split them, and a long
 * random text is compared with a conversion done in one go.
 */
#include "text/decode.h"

#include "platform/codepage.h"
#include "support/testsupport.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

// Sends the bytes through a real file, as decodeFile takes a path. code goes both ways: the
// caller's value is the encoding asked for, and afterwards it holds what the decoder settled on. A
// failed decode is recorded but does not stop the test, so the text comparison still runs.
std::string decodeBytes(std::string_view bytes, int &code) {
    testsupport::TempDir dir;
    const std::string path = dir.write("t.txt", bytes);
    std::string text;
    EXPECT_TRUE(decodeFile(path, code, text));
    return text;
}

std::string repeated(size_t n, char c = 'a') {
    return std::string(n, c);
}

std::string repeatedText(size_t n, std::string_view piece) {
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += piece;
    return s;
}

// A run of n units of 'a' in UTF-16, in either byte order.
std::string utf16Pad(size_t units, bool bigEndian) {
    std::string s;
    // The length 2 is given because a string built from the bare literal would end at its zero
    // byte, leaving "a" for little endian and nothing for big endian.
    for (size_t i = 0; i < units; ++i)
        s += bigEndian ? std::string("\0a", 2) : std::string("a\0", 2);
    return s;
}

// Converts with glibc, an implementation independent of ours, to build the encoded fixtures.
std::string iconvConvert(const std::u16string &text, const char *to) {
    iconv_t cd = iconv_open(to, "UTF-16LE");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << to;
    std::string in;
    // Writes each unit low byte first, to match the "UTF-16LE" named in iconv_open whatever the
    // byte order of the machine.
    for (char16_t c : text) {
        in += static_cast<char>(c & 0xFF);
        in += static_cast<char>(c >> 8);
    }
    // Eight output bytes for each unit, plus 16, leave room for the widest target: UTF-8 needs at
    // most three bytes a unit, and a lone character in UTF-7 takes five, as in "+AGE-".
    std::string out(in.size() * 4 + 16, '\0');
    char *ip = in.data();
    char *op = out.data();
    size_t il = in.size(), ol = out.size();
    EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << to;
    // The call without input flushes what the converter still holds. UTF-7 needs it: a text that
    // ends inside a base64 run would otherwise lose its last bits.
    iconv(cd, nullptr, nullptr, &op, &ol);
    iconv_close(cd);
    // ol is by now the number of bytes left unused, so this cuts the buffer to what was written.
    out.resize(out.size() - ol);
    return out;
}

// One file and what must come of it: code is passed in, codeAfter is expected back. They differ
// where a mark at the start of the file decides the encoding.
struct DecodeCase {
    const char *name;
    int code;
    std::string bytes;
    std::string text;
    int codeAfter;
};

// GoogleTest finds this by argument lookup and prints the case's name in its messages instead of a
// dump of the struct's bytes.
void PrintTo(const DecodeCase &c, std::ostream *os) {
    *os << c.name;
}

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, GivesTextAndCode) {
    const DecodeCase &c = GetParam();
    int code = c.code;
    EXPECT_EQ(decodeBytes(c.bytes, code), c.text);
    EXPECT_EQ(code, c.codeAfter);
}

// For joining a zero byte into a std::string; a zero inside a plain literal would end the text
// there.
const std::string nul(1, '\0');

// Literals are split after some hex escapes because an escape takes every hex digit that follows:
// "\xBF" and "A" written together would be one escape, \xBFA. Literals with zero bytes carry their
// length for the reason given at nul. Worked example for UTF-7: ZeVnLIqe holds 48 bits, the units
// 65E5, 672C and 8A9E, which in CP936 are C8D5, B1BE and D55A, the last byte being the letter Z.
// Characters the code page lacks are expected as [U+XXXX]. Only the UTF-8 cases expect lone CR or
// LF to become CR LF.
INSTANTIATE_TEST_SUITE_P(
    Vectors, Decode,
    ::testing::Values(
        // Detection.
        DecodeCase{"single_byte_is_8bit_text", 0, "\xC4", "\xC4", 0},
        DecodeCase{"ff_fe_mark_picks_little_endian", 0,
                   std::string("\xFF\xFE"
                               "A\0\r\0\n\0",
                               8),
                   "A\r\n", 3},
        DecodeCase{"fe_ff_mark_picks_big_endian", 0, std::string("\xFE\xFF\0A", 4), "A", 4},
        DecodeCase{"ef_bb_bf_mark_picks_utf8", 0,
                   "\xEF\xBB\xBF"
                   "A",
                   "A", 2},
        DecodeCase{"ef_bf_be_counts_as_mark", 0,
                   "\xEF\xBF\xBE"
                   "A",
                   "A", 2},
        DecodeCase{"no_mark_keeps_bytes_and_code", 7, "\xC4\xE3\r\n", "\xC4\xE3\r\n", 7},
        DecodeCase{"unknown_code_detects_mark", 5,
                   std::string("\xFF\xFE"
                               "A\0",
                               4),
                   "A", 3},
        // UTF-8.
        DecodeCase{"cr_lf_stays_one_line_end", 2, "A\r\nB", "A\r\nB", 2},
        DecodeCase{"lone_cr_becomes_cr_lf", 2, "A\rB", "A\r\nB", 2},
        DecodeCase{"lone_lf_becomes_cr_lf", 2, "A\nB", "A\r\nB", 2},
        DecodeCase{"lf_lf_gives_two_line_ends", 2, "A\n\nB", "A\r\n\r\nB", 2},
        DecodeCase{"cr_cr_lf_gives_two_line_ends", 2, "A\r\r\nB", "A\r\n\r\nB", 2},
        DecodeCase{"chinese_becomes_two_bytes", 2, "\xE4\xBD\xA0", "\xC4\xE3", 2},
        DecodeCase{"trail_byte_letter_survives", 2, "\xE8\xAA\x9E", "\xD5Z", 2},
        DecodeCase{"supplementary_char_becomes_reference", 2, "\xF0\x9F\x98\x80", "[U+1F600]", 2},
        DecodeCase{"stray_lead_byte_keeps_its_value", 2,
                   "\xC3"
                   "A",
                   "[U+00C3]A", 2},
        DecodeCase{"sequence_cut_by_end_of_file", 2, "A\xE4\xBD", "A[U+00E4][U+00BD]", 2},
        DecodeCase{"mark_inside_utf8_text_disappears", 2,
                   "A\xEF\xBB\xBF"
                   "B",
                   "AB", 2},
        DecodeCase{"u_fffe_inside_utf8_text_disappears", 2,
                   "A\xEF\xBF\xBE"
                   "B",
                   "AB", 2},
        DecodeCase{"euro_sign_becomes_reference", 2, "\xE2\x82\xAC", "[U+20AC]", 2},
        DecodeCase{"nul_in_utf8_dropped_rest_kept", 2, "A" + nul + "B", "AB", 2},
        // 8-bit.
        DecodeCase{"nul_in_8bit_dropped_rest_kept", 0, "A" + nul + nul + "B\xC4\xE3", "AB\xC4\xE3",
                   0},
        DecodeCase{"8bit_line_ends_pass_unchanged", 0, "A\nB\rC", "A\nB\rC", 0},
        // UTF-16.
        DecodeCase{"nul_in_utf16_dropped_rest_kept", 3, std::string("A\0\0\0B\0", 6), "AB", 3},
        DecodeCase{"odd_utf16_file_loses_last_byte", 3, std::string("A\0B\0C", 5), "AB", 3},
        DecodeCase{"mark_skipped_with_given_little_endian", 3,
                   std::string("\xFF\xFE"
                               "A\0",
                               4),
                   "A", 3},
        DecodeCase{"mark_skipped_with_given_big_endian", 4, std::string("\xFE\xFF\0A", 4), "A", 4},
        DecodeCase{"utf16_line_ends_pass_unchanged", 3, std::string("A\0\n\0", 4), "A\n", 3},
        DecodeCase{"utf16_chinese_becomes_two_bytes", 3, "\x60\x4F", "\xC4\xE3", 3},
        DecodeCase{"lone_high_surrogate_becomes_question", 3,
                   std::string("\0\xD8"
                               "A\0",
                               4),
                   "?A", 3},
        DecodeCase{"lone_low_surrogate_becomes_question", 3, std::string("\0\xDC", 2), "?", 3},
        DecodeCase{"high_surrogate_at_end_of_file", 3, std::string("A\0\x3D\xD8", 4), "A?", 3},
        DecodeCase{"big_endian_pair_is_one_char", 4, std::string("\xD8\x3D\xDE\x00", 4),
                   "[U+1F600]", 4},
        // UTF-7 (the examples of RFC 2152 among them).
        DecodeCase{"utf7_smiley_between_dashes", 1, "Hi Mom -+Jjo--!", "Hi Mom -[U+263A]-!", 1},
        DecodeCase{"utf7_run_of_three_chars", 1, "+ZeVnLIqe-", "\xC8\xD5\xB1\xBE\xD5Z", 1},
        DecodeCase{"utf7_run_ended_by_dot", 1, "A+ImIDkQ.", "A[U+2262]\xA6\xA1.", 1},
        DecodeCase{"utf7_plus_dash_is_plus", 1, "1 +- 1", "1 + 1", 1},
        DecodeCase{"utf7_pair_is_one_char", 1, "+2D3eAA-", "[U+1F600]", 1},
        DecodeCase{"utf7_run_ended_by_end_of_file", 1, "+AGE", "a", 1},
        DecodeCase{"utf7_plus_before_blank_kept", 1, "a+ b", "a+ b", 1},
        DecodeCase{"utf7_mark_dropped", 1, "+/v8-A", "A", 1},
        DecodeCase{"utf7_line_ends_pass_unchanged", 1, "A\nB", "A\nB", 1}),
    [](const auto &info) { return info.param.name; });

// With no bytes there is no mark to detect, so even 0 and the unknown code 9 must come back
// unchanged.
TEST(Decode, EmptyFileGivesNothingWhateverTheCode) {
    for (int code : {0, 1, 2, 3, 4, 9}) {
        int c = code;
        EXPECT_EQ(decodeBytes("", c), "") << code;
        EXPECT_EQ(c, code);
    }
}

// The readers' fixed blocks: each row puts a construct across the first block end of the file.
struct BoundaryCase {
    const char *name;
    int code;
    std::string bytes;
    std::string text;
};

void PrintTo(const BoundaryCase &c, std::ostream *os) {
    *os << c.name;
}

class BlockBoundary : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(BlockBoundary, ConstructSurvives) {
    const BoundaryCase &c = GetParam();
    int code = c.code;
    const std::string text = decodeBytes(c.bytes, code);
    // Must stop the test on a difference: the three-iterator std::mismatch below trusts the second
    // text to be as long as the first.
    ASSERT_EQ(text.size(), c.text.size());
    // Compared inside EXPECT_TRUE so that a failure reports one offset instead of printing two
    // texts of a block or more.
    EXPECT_TRUE(text == c.text) << "differs from byte "
                                << std::mismatch(text.begin(), text.end(), c.text.begin()).first -
                                       text.begin();
}

// The padding below is counted from this. After B - 1 letters one byte is left in the first block,
// so of E4 BD A0 the E4 ends that block and BD A0 open the next.
const size_t B = DecodeBlockSize;

// In UTF-16 the padding of B / 2 - 1 units fills B - 2 bytes, so the high surrogate takes the last
// two bytes of the block and the low one starts the next. The odd file has B + 3 bytes, and its
// last one must vanish. In the UTF-7 case "+Ze" closes the first block, in the middle of a base64
// run. A CR that ends a block with its LF in the next must still give one line end, not two.
INSTANTIATE_TEST_SUITE_P(
    Files, BlockBoundary,
    ::testing::Values(
        BoundaryCase{"utf8_three_bytes_across_block_end", 2, repeated(B - 1) + "\xE4\xBD\xA0z",
                     repeated(B - 1) + "\xC4\xE3z"},
        BoundaryCase{"utf8_four_bytes_across_block_end", 2, repeated(B - 2) + "\xF0\x9F\x98\x80z",
                     repeated(B - 2) + "[U+1F600]z"},
        BoundaryCase{"utf8_sequence_in_carried_tail", 2, repeated(B - 5) + "\xE4\xBD\xA0z",
                     repeated(B - 5) + "\xC4\xE3z"},
        BoundaryCase{"utf8_cr_at_block_end_lf_after", 2, repeated(B - 1) + "\r\nz",
                     repeated(B - 1) + "\r\nz"},
        BoundaryCase{"utf8_cut_sequence_at_block_end_is_bytes", 2,
                     repeated(B - 1) + "\xE4"
                                       "AB",
                     repeated(B - 1) + "[U+00E4]AB"},
        BoundaryCase{"utf16le_pair_across_block_end", 3,
                     utf16Pad(B / 2 - 1, false) + std::string("\x3D\xD8\x00\xDE"
                                                              "z\0",
                                                              6),
                     repeated(B / 2 - 1) + "[U+1F600]z"},
        BoundaryCase{"utf16be_pair_across_block_end", 4,
                     utf16Pad(B / 2 - 1, true) + std::string("\xD8\x3D\xDE\x00\0z", 6),
                     repeated(B / 2 - 1) + "[U+1F600]z"},
        BoundaryCase{"utf16_odd_file_over_two_blocks", 3, utf16Pad(B / 2 + 1, false) + "x",
                     repeated(B / 2 + 1)},
        BoundaryCase{"utf7_run_across_block_end", 1, repeated(B - 3) + "+ZeVnLIqe-z",
                     repeated(B - 3) + "\xC8\xD5\xB1\xBE\xD5Zz"},
        // One base64 run of 12000 units, longer than the reader's array of code units and the block
        // buffer beside it together.
        BoundaryCase{"utf7_run_longer_than_unit_array", 1,
                     "+" + repeatedText(4000, "ZeVnLIqe") + "-z",
                     repeatedText(4000, "\xC8\xD5\xB1\xBE\xD5Z") + "z"},
        BoundaryCase{"nul_at_8bit_block_end", 0, repeated(B - 1) + nul + "b",
                     repeated(B - 1) + "b"},
        BoundaryCase{"two_byte_char_across_8bit_block_end", 0, repeated(B - 1) + "\xC4\xE3",
                     repeated(B - 1) + "\xC4\xE3"}),
    [](const auto &info) { return info.param.name; });

// A long text of mixed characters through every UTF reader: any boundary fault, at any offset,
// shows as a difference from the conversion of the whole text at once.
TEST(Decode, LongMixedTextMatchesWholeConversion) {
    // The fixed seed gives the same text on every run, so a reported offset can be reproduced.
    std::mt19937 rng(7);
    // Mixes one-byte and two-byte results with characters that turn into references; '[' is also
    // the character that opens a reference.
    const char16_t bmp[] = {u'a',      u' ',      u'\x4F60', u'\x8A9E',
                            u'\x4DB6', u'\x00E9', u'\x20AC', u'['};
    std::u16string text;
    while (text.size() < 80000) {
        // 0 to 7 pick from the table, 8 adds a surrogate pair, and 9, 10 and 11 add CR LF, LF and
        // CR. An 11 followed by a 10 also makes a CR LF, which must then count as one line end.
        const unsigned r = rng() % 12;
        if (r < 8) {
            text += bmp[r];
        } else if (r == 8) {
            text += u"\xD83D\xDE00"; // U+1F600
        } else if (r == 9) {
            text += u"\r\n";
        } else if (r == 10) {
            text += u'\n';
        } else {
            text += u'\r';
        }
    }
    // The expectation for UTF-16 and UTF-7, whose readers leave line ends as they are.
    const std::string plain = platform::utf16ToAnsi(text);
    std::u16string crlf;
    for (size_t i = 0; i < text.size(); ++i) {
        // Steps over the CR of a CR LF, so that the LF alone writes the line end. For CR CR LF the
        // first CR has no LF after it and writes one, the second is skipped and the LF writes
        // another: two in all.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        if (text[i] == u'\r' || text[i] == u'\n')
            crlf += u"\r\n";
        else
            crlf += text[i];
    }
    const std::string normalised = platform::utf16ToAnsi(crlf);

    struct Run {
        const char *name;
        const char *iconvName;
        int code;
        const std::string &expected;
    } runs[] = {{"utf8", "UTF-8", 2, normalised},
                {"utf16le", "UTF-16LE", 3, plain},
                {"utf16be", "UTF-16BE", 4, plain},
                {"utf7", "UTF-7", 1, plain}};
    for (const Run &run : runs) {
        int code = run.code;
        // The encoding is passed in as code, so the converted bytes need no mark at the start.
        const std::string got = decodeBytes(iconvConvert(text, run.iconvName), code);
        EXPECT_TRUE(got == run.expected)
            << run.name << ": sizes " << got.size() << " and " << run.expected.size()
            << ", first difference at byte "
            << std::mismatch(got.begin(), got.end(), run.expected.begin(), run.expected.end())
                       .first -
                   got.begin();
    }
}

// One call of Utf8NextChar on data. count may be smaller than data, which shows whether the
// decoder looks at bytes beyond its limit; advance is how far pos must move from 0.
struct NextCharCase {
    const char *name;
    std::string data;
    size_t count; // bytes the decoder may look at
    uint32_t cp;
    size_t advance;
};

void PrintTo(const NextCharCase &c, std::ostream *os) {
    *os << c.name;
}

class Utf8Next : public ::testing::TestWithParam<NextCharCase> {};

TEST_P(Utf8Next, DecodesAndAdvances) {
    const NextCharCase &c = GetParam();
    size_t pos = 0;
    EXPECT_EQ(Utf8NextChar(reinterpret_cast<const unsigned char *>(c.data.data()), c.count, pos),
              c.cp);
    EXPECT_EQ(pos, c.advance);
}

// The decoder is lenient about form: overlong sequences, surrogates and the old five-byte and
// six-byte forms are accepted. In F8 88 80 80 80 the lead adds nothing and 88 adds 8 shifted left
// by 18, which is 0x200000. A sequence that is broken or runs past count gives the lead byte's own
// value and moves on by one, so the following byte is read again as a character.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Next,
    ::testing::Values(NextCharCase{"ascii_byte", "A", 1, 0x41, 1},
                      NextCharCase{"stray_continuation_is_own_value", "\x80", 1, 0x80, 1},
                      NextCharCase{"fe_is_own_value", "\xFE\x80", 2, 0xFE, 1},
                      NextCharCase{"ff_is_own_value", "\xFF", 1, 0xFF, 1},
                      NextCharCase{"two_byte_form", "\xC3\xA9", 2, 0xE9, 2},
                      NextCharCase{"five_byte_form", "\xF8\x88\x80\x80\x80", 5, 0x200000, 5},
                      NextCharCase{"six_byte_form", "\xFC\x84\x80\x80\x80\x80", 6, 0x4000000, 6},
                      NextCharCase{"overlong_form_accepted", "\xC0\x80", 2, 0, 2},
                      NextCharCase{"surrogate_value_accepted", "\xED\xA0\x80", 3, 0xD800, 3},
                      NextCharCase{"bad_continuation_gives_lead_value",
                                   "\xE4"
                                   "A\xA0",
                                   3, 0xE4, 1},
                      NextCharCase{"sequence_past_count_not_read", "\xE4\xBD\xA0", 2, 0xE4, 1}),
    [](const auto &info) { return info.param.name; });

TEST(Decode, Utf8MarkLooksOnlyAtBytesRead) {
    const auto mark = [](std::string_view s, size_t n) {
        return HasUtf8Mark(reinterpret_cast<const unsigned char *>(s.data()), n);
    };
    // EF BB BF decodes to U+FEFF and EF BF BE to U+FFFE, the same mark with its bytes swapped;
    // both count.
    EXPECT_TRUE(mark("\xEF\xBB\xBF", 3));
    EXPECT_TRUE(mark("\xEF\xBF\xBE", 3));
    // Only the low 16 bits count, so U+1FEFF is taken for a mark too.
    EXPECT_TRUE(mark("\xF0\x9F\xBB\xBF", 4));
    // The third byte is there in memory but outside the count, so it must not complete the mark.
    EXPECT_FALSE(mark("\xEF\xBB\xBF", 2));
    EXPECT_FALSE(mark("A", 1));
}

TEST(Decode, PutSurrogatesSplitsCodePoint) {
    char16_t units[2];
    // 0x1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, are added to 0xD800 and its lower
    // ten, 0x200, to 0xDC00.
    EXPECT_EQ(PutSurrogates(0x1F600, units), 2);
    EXPECT_EQ(units[0], 0xD83D);
    EXPECT_EQ(units[1], 0xDE00);
    // The highest code point fills both ten-bit halves, which gives the last value of each
    // surrogate range.
    PutSurrogates(0x10FFFF, units);
    EXPECT_EQ(units[0], 0xDBFF);
    EXPECT_EQ(units[1], 0xDFFF);
}

TEST(Decode, WideToAnsiKeepsPairAcrossPieceBoundary) {
    // The pair sits exactly on the boundary between the first and second conversion piece.
    std::u16string units(WidePieceUnits - 1, u'a');
    units += u"\xD83D\xDE00z";
    // The text already there must stay in front, as WideToAnsi appends. Its length argument is in
    // bytes, hence twice the number of units.
    std::string text = "keep:";
    WideToAnsi(units.data(), units.size() * 2, text);
    EXPECT_EQ(text, "keep:" + repeated(WidePieceUnits - 1) + "[U+1F600]z");
}

TEST(Decode, WorstCasePieceOfReferencesFits) {
    // Every unit a reference: the piece's output is four times the code page's two bytes.
    std::u16string units(WidePieceUnits * 2, u'\x4DB6');
    std::string text;
    WideToAnsi(units.data(), units.size() * 2, text);
    // Each unit becomes the eight characters of "[U+4DB6]". Two full pieces are converted, so a
    // piece cut short would show in the total size.
    EXPECT_EQ(text.size(), units.size() * 8);
    EXPECT_EQ(text.substr(text.size() - 8), "[U+4DB6]");
}

TEST(Decode, OpensThroughCaseInsensitiveName) {
    testsupport::TempDir dir;
    // Both the folder and the file differ in case from the path opened below, so each part of the
    // path has to be matched without regard to case.
    dir.write("Vol1/Text.TXT", "\xC4\xE3");
    int code = 0;
    std::string text;
    EXPECT_TRUE(decodeFile(dir.file("vol1/text.txt"), code, text));
    EXPECT_EQ(text, "\xC4\xE3");
}

TEST(Decode, MissingFileOrFolderLeavesTextAlone) {
    testsupport::TempDir dir;
    // Neither value is a default, so a decoder that cleared the text or reset the code before
    // failing would be caught.
    int code = 2;
    std::string text = "old";
    EXPECT_FALSE(decodeFile(dir.file("none.txt"), code, text));
    EXPECT_FALSE(decodeFile(dir.path(), code, text));
    EXPECT_EQ(text, "old");
    EXPECT_EQ(code, 2);
}

TEST(Decode, WhatCannotBeReadIsAnErrorThatSaysWhy) {
    testsupport::TempDir dir;
    const std::string fifo = dir.file("fifo");
    // ASSERT, because without the FIFO its row would test a missing file instead.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Row {
        const char *fault;
        std::string path;
        const char *error;
        bool missing;
    };
    // Reading /proc/self/mem from its start fails, as nothing is mapped at address 0: the file
    // opens, and the error comes only with the read. missing is true just for the path that does
    // not exist, so a caller can tell absence from a file that is there but unreadable.
    const Row rows[] = {
        // Opened blocking, a FIFO without a writer would never return.
        {"a FIFO is not a text", fifo, "not a regular file", false},
        {"a read error is no end of file", "/proc/self/mem", "Input/output error", false},
        {"a missing file", dir.file("none.txt"), "No such file or directory", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.fault);
        int code = 0;
        std::string text;
        const DecodeResult r = decodeFile(row.path, code, text);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, row.error);
        EXPECT_EQ(r.missing, row.missing);
    }
}

} // namespace
