// The match rule: character boundaries of CP936, each file in its reading window's encoding,
// files that are not plain files, and large mapped files.
#include "search/filematch.h"

#include "platform/fs.h"
#include "support/testsupport.h"
#include "text/textmatch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

using testsupport::ansi;

namespace {

// Writes no mark: rows under codes 3 and 4 do without one, and rows under code 0 put it in front
// themselves. 好 is U+597D: 7D 59 little-endian, 59 7D big-endian.
std::string utf16(const std::u16string &s, bool bigEndian) {
    std::string out;
    for (const char16_t u : s) {
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

struct FileRow {
    const char *name;
    // 0 goes by the file's mark and without one takes the bytes as CP936; 1 is UTF-7, 2 UTF-8, 3
    // UTF-16LE, 4 UTF-16BE.
    int encoding;
    std::string bytes;
    std::string text; // CP936
    bool hit;
};

// GoogleTest finds this through the type of row, so it must stay in FileRow's namespace; without
// it a failure would dump the struct's raw bytes.
void PrintTo(const FileRow &row, std::ostream *os) {
    *os << row.name;
}

class FileMatch : public ::testing::TestWithParam<FileRow> {};

TEST_P(FileMatch, HitAsTheReadingWindowWouldShowIt) {
    const FileRow &row = GetParam();
    testsupport::TempDir dir;
    const std::string path = dir.write("t.txt", row.bytes);
    FFileMatcher m(row.text, row.encoding);
    EXPECT_EQ(m.matchFile(path), row.hit);
}

const std::string kAh = "\xB0\xA1";    // 啊
const std::string kQuote = "\xA1\xB0"; // “, whose bytes also span the middle of 啊啊

// A hit must start on a character boundary. After the x, 20000 bytes B0 make 10000 whole
// characters, so the last B0 is a trail byte and B0 with the closing x is no hit; with 20001 one
// B0 is left over and leads a character with that x. Likewise 00 41 00 42 holds 41 00, the
// little-endian A, only at offset 1, across two units. Rows with a zero byte give their length, or
// the string would end there. The names become test names, so they must be unique.
INSTANTIATE_TEST_SUITE_P(
    Codings, FileMatch,
    ::testing::Values(
        FileRow{"AnsiPlainHit", 0, ansi("甲乙丙"), ansi("乙丙"), true},
        FileRow{"AnsiNeedleAcrossTwoCharactersIsNoHit", 0, kAh + kAh, kQuote, false},
        FileRow{"AnsiSameBytesLaterOnABoundaryHit", 0, kAh + kAh + kQuote, kQuote, true},
        FileRow{"AsciiNeedleOnATrailByteIsNoHit", 0, "\x81\x40", "@", false},
        FileRow{"AsciiNeedleAfterTrailByteBelow0x80", 0, "\x81\x40@", "@", true},
        FileRow{"LongDoubleByteRunOddStartIsNoHit", 0, "x" + std::string(20000, '\xB0') + "x",
                "\xB0x", false},
        FileRow{"LongDoubleByteRunEvenStartHit", 0, "x" + std::string(20001, '\xB0') + "x", "\xB0x",
                true},
        FileRow{"NulDoesNotEndAFile", 0, std::string("abc\0def", 7), "def", true},
        FileRow{"ZeroByteFile", 0, "", "a", false},
        FileRow{"Utf8WithoutMarkUnderCode0IsMatchedAsStored", 0, "你好世界", ansi("世界"), false},
        FileRow{"Utf8ByItsMarkUnderCode0", 0, "\xEF\xBB\xBF你好世界", ansi("世界"), true},
        FileRow{"Utf8Catalog", 2, "你好世界", ansi("世界"), true},
        FileRow{"Utf8CatalogReferenceBecomesItsCharacter", 2, "a\xF0\xA0\x80\x80z", "a[U+20000]z",
                true},
        FileRow{"AnsiFileHoldsTheReferenceText", 0, "a[U+20000]z", "[U+20000]", true},
        FileRow{"Utf16LECatalog", 3, utf16(u"你好世界", false), ansi("世界"), true},
        FileRow{"Utf16LEOddOffsetIsNoHit", 3, std::string("\x00\x41\x00\x42", 4), "A", false},
        FileRow{"Utf16LEByItsMark", 0, "\xFF\xFE" + utf16(u"你好", false), ansi("好"), true},
        FileRow{"Utf16BECatalog", 4, utf16(u"你好世界", true), ansi("世界"), true},
        FileRow{"Utf16BEOddOffsetIsNoHit", 4, std::string("\x42\x00\x41\x00", 4), "A", false},
        FileRow{"Utf16BEByItsMark", 0, "\xFE\xFF" + utf16(u"你好", true), ansi("好"), true},
        FileRow{"Utf16AsciiText", 3, utf16(u"to be or not", false), "or", true},
        FileRow{"Utf7CatalogIsDecoded", 1, "+T2BZfQ-", ansi("你好"), true}),
    [](const auto &info) { return std::string(info.param.name); });

// Items may name anything; only regular files are read, and nothing blocks.
TEST(FileMatchBadItems, FoldersFifosDevicesAndMissingFilesAreNoHit) {
    testsupport::TempDir dir;
    FFileMatcher m("a", 0);
    const std::string fifo = dir.file("fifo");
    // Nobody opens the other end, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(m.matchFile(fifo));
    EXPECT_FALSE(m.matchFile(dir.path()));
    EXPECT_FALSE(m.matchFile("/dev/zero"));
    EXPECT_FALSE(m.matchFile(dir.file("missing.txt")));
    const std::string locked = dir.write("locked.txt", "a");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    {
        // Root reads a file whatever its mode, so the refusal shows only with those rights put
        // aside.
        testsupport::UnprivilegedScope nobody;
        EXPECT_FALSE(m.matchFile(locked));
    }
    EXPECT_TRUE(m.matchFile(locked)); // it was the permission, not the file
    // One matcher counts across all the calls: the five refused paths add nothing, the last read
    // adds one.
    EXPECT_EQ(m.stats().files, 1u);
}

TEST(FileMatchBadItems, CaseOfTheNameDoesNotMatter) {
    testsupport::TempDir dir;
    dir.write("Vol/Text.TXT", "abc");
    EXPECT_TRUE(FFileMatcher("b", 0).matchFile(dir.file("vol/text.txt")));
}

// Large files are mapped and searched in slices; a match across a slice end still counts, the
// boundary state carries over (a quadratic walk back would not finish), and a stop ends it.
TEST(FileMatchLarge, MappedFileSlicesKeepTheBoundaryRule) {
    testsupport::TempDir dir;
    const size_t size = FFileMatcher::SliceSize + 4096;
    std::string across(size, 'x');
    across.replace(FFileMatcher::SliceSize - 1, 2, ansi("丙"));
    const std::string acrossPath = dir.write("across.txt", across);
    EXPECT_TRUE(FFileMatcher(ansi("丙"), 0).matchFile(acrossPath));

    std::string run;
    run.reserve(size + 2);
    // Whole two-byte characters keep the length even, so kQuote occurs in the run at odd offsets
    // only, on no boundary; appended after the run it starts at an even offset and is a hit.
    while (run.size() < size)
        run += kAh;
    const std::string runPath = dir.write("run.txt", run);
    EXPECT_FALSE(FFileMatcher(kQuote, 0).matchFile(runPath));
    const std::string endsWell = dir.write("ends.txt", run + kQuote);
    EXPECT_TRUE(FFileMatcher(kQuote, 0).matchFile(endsWell));

    // Set before the call: the same file and needle hit above, so the stop alone makes this false.
    const std::atomic<bool> stop{true};
    EXPECT_FALSE(FFileMatcher(ansi("丙"), 0).matchFile(acrossPath, &stop));
}

// A mapped file that shrinks underneath ends its own test instead of the program.
TEST(FileMatchLarge, FileShrunkWhileMappedIsNoCrash) {
    testsupport::TempDir dir;
    const std::string path = dir.write("big.txt", std::string(1 << 20, 'x') + "needle");
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    platform::MappedFile map;
    ASSERT_TRUE(map.map(fd, (1 << 20) + 6).ok);
    ::close(fd);
    // The mapping keeps its length of 1 MB and 6 bytes, but touching a page wholly past the file's
    // new end raises SIGBUS. The needle lay at the old end, so the scan has to run into such pages
    // to look for it.
    ASSERT_EQ(::truncate(path.c_str(), 10), 0);
    const FNeedle needle("needle", EMatchCoding::Ansi);
    // The callback gets a single void pointer and captures nothing, so what it needs travels in
    // this struct.
    struct Scan {
        const platform::MappedFile *map;
        const FNeedle *needle;
        size_t found;
    } scan{&map, &needle, 0};
    // False tells that the scan was cut short, so found is not looked at.
    EXPECT_FALSE(map.guardedScan(
        [](void *c) {
            auto *s = static_cast<Scan *>(c);
            s->found = s->needle->find(s->map->data(), s->map->size());
        },
        &scan));
}

} // namespace
