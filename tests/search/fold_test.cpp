// Folding simplified and traditional forms in every coding a file is searched in, the fold
// switched off giving the plain results, and the context a hit carries.
#include "search/filematch.h"

#include "platform/codepage.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>

using testsupport::ansi;

namespace {

// Each test that loops over kCodings checks one table of UTF-8 text against files in all of these.
// A further value needs its case in fileIn and codingName and its place in kCodings, or the loops
// pass it by.
enum class Coding { Ansi, Utf8, Utf16LE, Utf16BE };

// The file a reading window would decode to utf8, in a coding found by its byte-order mark (a
// CP936 file holds what the code page lacks as its reference).
std::string fileIn(Coding coding, const std::string &utf8, bool mark = true) {
    // CP936 has no mark, so mark counts for nothing there. Without a mark the result can be
    // appended to bytes that already start with one; a second mark in mid-file would be a
    // character of the text.
    switch (coding) {
    case Coding::Ansi:
        return platform::utf8ToAnsi(utf8);
    case Coding::Utf8:
        return (mark ? "\xEF\xBB\xBF" : "") + utf8;
    case Coding::Utf16LE:
    case Coding::Utf16BE:
        break;
    }
    const bool big = coding == Coding::Utf16BE;
    std::string out = !mark ? "" : big ? "\xFE\xFF" : "\xFF\xFE";
    // Goes by UTF-16 units, not characters, so a character beyond U+FFFF comes as its two
    // surrogates in order. 經 is U+7D93: 93 7D little-endian, 7D 93 big-endian.
    for (const char16_t u : QString::fromUtf8(utf8).toStdU16String()) {
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        out += big ? hi : lo;
        out += big ? lo : hi;
    }
    return out;
}

const char *codingName(Coding c) {
    switch (c) {
    case Coding::Ansi:
        return "CP936";
    case Coding::Utf8:
        return "UTF-8";
    case Coding::Utf16LE:
        return "UTF-16LE";
    case Coding::Utf16BE:
        return "UTF-16BE";
    }
    return "";
}

constexpr Coding kCodings[] = {Coding::Ansi, Coding::Utf8, Coding::Utf16LE, Coding::Utf16BE};

TEST(Fold, FormsMatchInEveryCodingAndNotWithoutFold) {
    struct Row {
        const char *name;
        const char *text;   // the file, UTF-8
        const char *needle; // UTF-8, searched as CP936
        bool folded;        // hit with the fold
        bool plain;         // hit without it
    };
    // In the first row 弥 and 经 differ from the file's 彌 and 經, so the hit needs the fold; 皇后
    // stands in the file as typed and is found without it. 阿弥陀佛 ends in 佛 where the file has 經,
    // which folding must not make equal.
    const Row rows[] = {
        {"simplified needle, traditional text", "佛說阿彌陀經", "阿弥陀经", true, false},
        {"traditional needle, simplified text", "佛说阿弥陀经", "阿彌陀經", true, false},
        {"one simplified form of two traditional: hair", "頭髮", "头发", true, false},
        {"one simplified form of two traditional: send", "發心", "发心", true, false},
        {"a character that is its own counterpart too", "皇后", "皇后", true, true},
        {"后 also finds 後", "然後", "然后", true, false},
        {"mixed needle", "觀世音菩薩", "观世音菩薩", true, false},
        {"為, where the converter writes 爲", "為人", "为人", true, false},
        {"the same text is found either way", "阿弥陀经", "阿弥陀经", true, true},
        {"folding adds no wrong character", "佛說阿彌陀經", "阿弥陀佛", false, false},
        {"counterpart CP936 lacks, held there as its reference", "䲠鱼", "鰆魚", true, false},
    };
    for (const Coding coding : kCodings) {
        for (const Row &r : rows) {
            testsupport::TempDir dir;
            // Written with its mark, since the matchers below get code 0 and have nothing else to
            // tell UTF-8 or UTF-16 from CP936.
            const std::string path = dir.write("t.txt", fileIn(coding, r.text));
            const std::string needle = ansi(r.needle);
            EXPECT_EQ(FFileMatcher(needle, 0, true).matchFile(path), r.folded)
                << codingName(coding) << ": " << r.name;
            EXPECT_EQ(FFileMatcher(needle, 0, false).matchFile(path), r.plain)
                << codingName(coding) << ": " << r.name;
        }
    }
}

TEST(Fold, MappedFileSlicesKeepFoldedOccurrences) {
    // Larger than the read limit, so mapped and searched in slices; 經 straddles the cut.
    std::string big(FFileMatcher::SliceSize + 4096, 'a');
    // 經 takes two bytes in CP936: one ends the first slice, the other begins the next. Two bytes
    // replace two, so the size stays as it was.
    big.replace(FFileMatcher::SliceSize - 1, 2, ansi("經"));
    testsupport::TempDir dir;
    const std::string path = dir.write("big.txt", big);
    FFileMatcher m(ansi("经"), 0, true);
    m.setWantContext(true);
    EXPECT_TRUE(m.matchFile(path));
    // The context holds 經 as the file has it, not the 经 searched for.
    EXPECT_EQ(m.context(), std::string(15, 'a') + ansi("經") + std::string(15, 'a'));
    EXPECT_FALSE(FFileMatcher(ansi("经"), 0, false).matchFile(path));
}

TEST(Context, AroundTheFirstOccurrenceWithLineEndsAsBlanks) {
    const char *text = "一二三四五六七八九十\r\n子丑寅卯辰巳午未申酉\r\n天地玄黄宇宙洪荒日月\r\n";
    struct Row {
        const char *name;
        const char *needle;
        const char *context;
    };
    // A context reaches 15 characters to each side, CR and LF counted singly, before line ends
    // become blanks. Before 午未 stand 子 to 巳 (6), CR LF (2) and 四 to 十 (7); after it 申酉 (2), CR LF
    // (2), the last line's ten and a lone CR, which gives the closing blank.
    const Row rows[] = {
        {"hit at the start", "一二", "一二三四五六七八九十 子丑寅卯辰"},
        {"hit in the middle", "午未", "四五六七八九十 子丑寅卯辰巳午未申酉 天地玄黄宇宙洪荒日月 "},
        {"hit at the end", "日月", "巳午未申酉 天地玄黄宇宙洪荒日月 日月"},
    };
    for (const Coding coding : kCodings) {
        for (const Row &r : rows) {
            testsupport::TempDir dir;
            // A second occurrence after the end: the first one's context is given.
            const std::string file = fileIn(coding, text) + fileIn(coding, r.needle, false);
            const std::string path = dir.write("t.txt", file);
            FFileMatcher m(ansi(r.needle), 0);
            m.setWantContext(true);
            ASSERT_TRUE(m.matchFile(path)) << codingName(coding) << ": " << r.name;
            // The context comes in CP936 whatever the file's coding, so one expected text serves
            // all four.
            EXPECT_EQ(m.context(), ansi(r.context)) << codingName(coding) << ": " << r.name;
        }
    }
}

TEST(Context, FoldedHitShowsTheFileText) {
    for (const Coding coding : kCodings) {
        testsupport::TempDir dir;
        const std::string path = dir.write("t.txt", fileIn(coding, "佛說阿彌陀經\n"));
        FFileMatcher m(ansi("弥陀"), 0, true);
        m.setWantContext(true);
        ASSERT_TRUE(m.matchFile(path)) << codingName(coding);
        // Three characters before the hit and two after it, fewer than 15 a side, so the whole
        // file is shown.
        EXPECT_EQ(m.context(), ansi("佛說阿彌陀經 ")) << codingName(coding);
        FFileMatcher quiet(ansi("彌陀"), 0, true);
        ASSERT_TRUE(quiet.matchFile(path));
        EXPECT_EQ(quiet.context(), "") << "none unless asked for";
    }
}

} // namespace
