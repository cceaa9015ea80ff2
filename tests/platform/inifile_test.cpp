#include "platform/inifile.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using platform::IniFile;

namespace {

IniFile parse(std::string_view bytes) {
    IniFile f;
    f.loadFromBytes(bytes);
    return f;
}

TEST(IniFile, ReadsWithPrivateProfileSemantics) {
    const IniFile f = parse("\xEF\xBB\xBF[Setup]\r\nMaxOpen = 7 \r\nmaxopen=9\r\n; comment\r\n"
                            "garbage line\r\nName=  x y  \r\nBad=12abc\r\nQuoted=\"a b\"\r\n");
    EXPECT_EQ(f.readInteger("SETUP", "MAXOPEN", 0), 7) << "first of duplicate keys wins";
    EXPECT_EQ(f.readString("setup", "name", "d"), "x y");
    EXPECT_EQ(f.readString("setup", "missing", "d"), "d");
    EXPECT_EQ(f.readInteger("setup", "Bad", 5), 5) << "a non-number gives the default";
    EXPECT_EQ(f.readString("setup", "Quoted", ""), "a b");
    EXPECT_EQ(f.readInteger("nosection", "x", -1), -1);
}

TEST(IniFile, LineEndsOfEveryKind) {
    for (const char *eol : {"\r\n", "\n", "\r"}) {
        const std::string e = eol;
        const IniFile f = parse("[a]" + e + "k=1" + e + "[b]" + e + "k=2");
        EXPECT_EQ(f.readInteger("a", "k", 0), 1);
        EXPECT_EQ(f.readInteger("b", "k", 0), 2);
        EXPECT_EQ(f.toBytes(), "[a]" + e + "k=1" + e + "[b]" + e + "k=2" + e);
    }
}

// What follows the byte-order mark must stay where it was: dropped at a save, a second mark or a
// header behind it would begin the file and read differently the next time.
TEST(IniFile, AByteOrderMarkIsWrittenBack) {
    struct Row {
        const char *name;
        std::string bytes;
        int k; // what [s] k reads, before a save and after it
    };
    const Row rows[] = {
        {"one mark", "\xEF\xBB\xBF[s]\r\nk=1\r\n", 1},
        {"a second mark keeps the header behind it garbage", "\xEF\xBB\xBF\xEF\xBB\xBF[s]\nk=1\n",
         0},
    };
    for (const Row &r : rows) {
        IniFile f = parse(r.bytes);
        EXPECT_EQ(f.readInteger("s", "k", 0), r.k) << r.name;
        f.writeInteger("t", "n", 2);
        EXPECT_TRUE(f.toBytes().starts_with(r.bytes)) << r.name;
        EXPECT_EQ(parse(f.toBytes()).readInteger("s", "k", 0), r.k) << r.name;
    }
}

// Reading trims blanks and drops one pair of quotes around a value; what is written must read
// back all the same, by whichever writer it goes in.
TEST(IniFile, EveryWrittenValueReadsBackAsWritten) {
    const std::string values[] = {" blank first",
                                  "blank last\t",
                                  "\"in quotes\"",
                                  "'in quotes'",
                                  "\"",
                                  "\"quote first",
                                  "  ",
                                  "",
                                  "plain"};
    for (const std::string &v : values) {
        IniFile f;
        f.writeString("s", "k", v);
        f.writeString("s", "k", v); // replacing the line
        f.replaceSection("list", {{"k", v}});
        const IniFile back = parse(f.toBytes());
        EXPECT_EQ(back.readString("s", "k", "?"), v) << "[" << v << "]";
        EXPECT_EQ(back.readString("list", "k", "?"), v) << "[" << v << "]";
    }
    IniFile plain;
    plain.writeString("s", "k", "a \"b\" c");
    EXPECT_EQ(plain.toBytes(), "[s]\nk=a \"b\" c\n")
        << "a value that reads back is written as it is";
}

TEST(IniFile, CaseFoldingLeavesTwoByteCharactersAlone) {
    // Trail bytes cover the ASCII letters: 0xB0 'A' and 0xB0 'a' are different characters.
    const IniFile f = parse("[s]\n\xB0\x41=1\n");
    EXPECT_EQ(f.readInteger("s", "\xB0\x41", 0), 1);
    EXPECT_EQ(f.readInteger("s", "\xB0\x61", 0), 0);
    EXPECT_TRUE(platform::ansiEqualsNoCase("Ab\xB0\x41", "aB\xB0\x41"));
}

TEST(IniFile, WritesKeepOtherLinesOrderAndCase) {
    IniFile f = parse("; head\n[Font]\nFontName=A\n; keep me\nJunk\n\n[Last]\nX=1\n");
    f.writeString("FONT", "fontname", "B");
    f.writeInteger("font", "FontSize", 12);
    f.writeBool("New", "Flag", true);
    EXPECT_EQ(f.toBytes(), "; head\n[Font]\nFontName=B\nFontSize=12\n; keep me\nJunk\n\n"
                           "[Last]\nX=1\n\n[New]\nFlag=1\n");
}

TEST(IniFile, EraseSectionAndSectionValuesInFileOrder) {
    IniFile f = parse("[L]\nb=2\na=1\nb=3\n[M]\nx=1\n");
    const auto v = f.sectionValues("l");
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0], (std::pair<std::string, std::string>{"b", "2"}));
    EXPECT_EQ(v[2].second, "3");
    f.eraseSection("L");
    EXPECT_EQ(f.toBytes(), "[M]\nx=1\n");
}

// A settings file can hold one header many thousand times (a list section appended to by hand,
// or by a writer that never erased). Erasing and rewriting such a section must cost in
// proportion to the file, counted in lines looked at or moved, never one pass per copy.
TEST(IniFile, ManyCopiesOfASectionAreErasedAndReplacedInOnePass) {
    constexpr int kCopies = 20000;
    std::string bytes = "; head\n[Keep]\nk=v\n";
    std::string expectedRest;
    for (int i = 0; i < kCopies; ++i) {
        bytes += i % 2 ? "[lastfile]\n" : "[LASTFILE]\n";
        bytes += "/f" + std::to_string(i) + "=1,2,3,4,5,0\n; note of copy\n";
        if (i % 1000 == 0) {
            const std::string other =
                "[Other" + std::to_string(i) + "]\nx=" + std::to_string(i) + "\n";
            bytes += other;
            expectedRest += other;
        }
    }
    const size_t lines = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));

    IniFile erased = parse(bytes);
    erased.eraseSection("LastFile");
    EXPECT_EQ(erased.toBytes(), "; head\n[Keep]\nk=v\n" + expectedRest)
        << "every copy goes, whatever its case; the other sections stay in order";
    EXPECT_LE(erased.workDone(), 2 * lines);

    IniFile replaced = parse(bytes);
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < kCopies; ++i)
        entries.emplace_back("/g" + std::to_string(i), std::to_string(i));
    // Keys equal but for case stay two lines.
    entries.emplace_back("/G0", "upper");
    replaced.replaceSection("LASTFILE", entries);
    EXPECT_LE(replaced.workDone(), 2 * lines + 2 * entries.size());
    const IniFile back = parse(replaced.toBytes());
    EXPECT_EQ(back.sectionValues("LASTFILE"), entries);
    EXPECT_EQ(back.readString("Other19000", "x", ""), "19000");
    const std::vector<std::string> names = back.sectionNames();
    EXPECT_EQ(names.back(), "LASTFILE");
    EXPECT_EQ(std::count(names.begin(), names.end(), "LASTFILE"), 1);
}

TEST(IniFile, LineBreaksInWrittenTextCannotAddLines) {
    struct Row {
        const char *fault;
        std::string key, value;
        std::string readKey, readValue;
    };
    const Row rows[] = {
        {"line break in a value cuts it", "0", "/a.txt,1,Part\r\nOne", "0", "/a.txt,1,Part  One"},
        {"section header smuggled in a value", "0", "x\n[LAST]\nTOC=/elsewhere", "0",
         "x [LAST] TOC=/elsewhere"},
        {"line break in a key splits the line", "/a\nb.txt", "1,2", "/a b.txt", "1,2"},
    };
    for (const Row &r : rows) {
        IniFile f = parse("[LAST]\nTOC=/col/\n");
        f.writeString("BOOKMARK", r.key, r.value);
        f.writeString("BOOKMARK", "1", "kept");
        const IniFile back = parse(f.toBytes());
        EXPECT_EQ(back.readString("BOOKMARK", r.readKey, ""), r.readValue) << r.fault;
        EXPECT_EQ(back.readString("BOOKMARK", "1", ""), "kept") << r.fault;
        EXPECT_EQ(back.readString("LAST", "TOC", ""), "/col/") << r.fault;
        EXPECT_EQ(back.sectionNames(), (std::vector<std::string>{"LAST", "BOOKMARK"})) << r.fault;
    }
}

TEST(IniFile, IntegersParseStrictly) {
    int v = 0;
    EXPECT_TRUE(IniFile::parseInteger(" -2147483640 ", v));
    EXPECT_EQ(v, -2147483640);
    EXPECT_FALSE(IniFile::parseInteger("99999999999", v));
    EXPECT_FALSE(IniFile::parseInteger("", v));
    EXPECT_FALSE(IniFile::parseInteger("0x10", v));
}

TEST(IniFile, SaveIsAtomicAndLoadReadsBack) {
    testsupport::TempDir dir;
    const std::string path = dir.write("a.ini", "[s]\nk=old\n");
    IniFile f(path);
    ASSERT_TRUE(f.load());
    f.writeString("s", "k", std::string(100000, 'x'));
    ASSERT_TRUE(f.save());
    IniFile g(path);
    ASSERT_TRUE(g.load());
    EXPECT_EQ(g.readString("s", "k", "").size(), 100000u);

    // A save that cannot happen leaves the previous file as it was.
    IniFile bad(dir.file("nofolder/x.ini"));
    bad.writeString("s", "k", "v");
    EXPECT_FALSE(bad.save());
}

} // namespace
