/*
 * Exercises FMyConfig against real stores: ini files in temporary folders and registry values
 * under a temporary home. The usual path is to write raw text, load it into one FMyConfig, change
 * members, save, and then judge the result through a second FMyConfig, through IniFile without the
 * settings layer, or by comparing bytes. The store's type and location have to be set before Load.
 * The small helpers at the top carry the repeated work of loading, checking defaults and comparing
 * labelled integers, while the pair that fills and compares the saved members serves the round
 * trips of both backends.
 */
#include "settings/cfg.h"

#include "platform/fs.h"
#include "platform/inifile.h"
#include "platform/registry.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

using testsupport::ansi;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::TempHome;

namespace {

// One labelled comparison. Both values are int so that bool switches and the 8-bit character set
// widen without a cast and print as numbers.
struct IntRow {
    const char *name;
    int actual;
    int expected;
};

// EXPECT rather than ASSERT lets the remaining rows run after a mismatch. A failure is reported at
// the line in this helper, so the printed name is what tells which setting was wrong.
void expectRows(const std::vector<IntRow> &rows) {
    for (const IntRow &r : rows)
        EXPECT_EQ(r.actual, r.expected) << r.name;
}

// Type and IniFileName choose the store that Load reads and a later Save writes, so both are set
// first. The path may be empty or lie in a folder that does not exist; the failure test relies on
// both.
void loadFrom(FMyConfig &c, const std::string &path) {
    c.Type = ctIni;
    c.IniFileName = path;
    c.Load();
}

// States what a config holds when the store supplies nothing, whether the file is new, unreachable
// or unnamed, or the registry key is fresh. MainWinState and LastMainWinState are separate
// settings with different defaults, 2 and 0. The -1 in the four placement members means not
// recorded. A changed default has to be changed here too.
void expectDefaults(const FMyConfig &c) {
    expectRows({
        {"HistroyNum", c.HistroyNum, 50},
        {"MaxOpen", c.MaxOpen, 10},
        {"LineSpace", c.LineSpace, 2},
        {"PunctBreak", c.PunctBreak, 1},
        {"MainWinState", c.MainWinState, 2},
        {"LastOpenFile", c.LastOpenFile, 1},
        {"DefaultEncode", c.DefaultEncode, 0},
        {"LAST MainWinState", c.LastMainWinState, 0},
        {"MainWinStateLeft", c.MainWinStateLeft, -1},
        {"MainWinStateTop", c.MainWinStateTop, -1},
        {"MainWinStateWidth", c.MainWinStateWidth, -1},
        {"MainWinStateHeight", c.MainWinStateHeight, -1},
    });
    EXPECT_EQ(c.Title, "Lumvexer");
    EXPECT_EQ(c.BaseDir, "");
    EXPECT_EQ(c.LastToc, "");
    EXPECT_EQ(c.LastActive, "");
    // The two fonts share one set of defaults, so a single loop covers both, including BkBmpMode,
    // which is loaded but not saved to an ini file.
    for (const FontSetting *f : {&c.MainFont, &c.TocFont}) {
        EXPECT_EQ(f->FontName, ansi("宋体"));
        expectRows({
            {"FontSize", f->FontSize, 10},
            {"FontCharset", f->FontCharset, 1},
            {"FontColor", f->FontColor, 0},
            {"FontBold", f->FontBold, false},
            {"FontItalic", f->FontItalic, false},
            {"FontUnderline", f->FontUnderline, false},
            {"FontStrikeOut", f->FontStrikeOut, false},
            {"BkColor", f->BkColor, 16777215},
            {"BkType", f->BkType, 0},
            {"BkBmpMode", f->BkBmpMode, 1},
        });
        EXPECT_EQ(f->BkFileName, "");
    }
    // An empty FileName is what marks a bookmark slot as free, so it is enough to check that
    // member.
    for (const Bookmark &b : c.Bookmarks)
        EXPECT_EQ(b.FileName, "");
    EXPECT_TRUE(c.LastFiles.empty());
}

TEST(FMyConfigLoad, FirstStartCreatesTheFileAndGivesTheDefaults) {
    TempDir dir;
    const std::string path = dir.file("lumvex.ini");
    FMyConfig c;
    loadFrom(c, path);
    expectDefaults(c);
    struct stat st {};
    // A failed stat would leave the zeroed st_size at 0 and let the size check below pass for a
    // file that is not there, so this has to be an ASSERT.
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << "a missing ini file is created";
    EXPECT_EQ(st.st_size, 0) << "Load writes nothing into it";
}

// Load trims the value first and then appends a slash unless the text is empty or already ends in
// one: "  /data/T  " becomes "/data/T" and then "/data/T/". Leaving the empty value alone matters,
// because a lone slash would turn "no folder set" into the root folder.
TEST(FMyConfigLoad, FolderSettingsEndInASlash) {
    struct Row {
        const char *name;
        const char *stored;
        const char *loaded;
    };
    const Row rows[] = {
        {"slash appended", "/data/Texts", "/data/Texts/"},
        {"existing slash not doubled", "/data/Texts/", "/data/Texts/"},
        {"empty stays empty", "", ""},
        {"blanks around the value trimmed first", "  /data/T  ", "/data/T/"},
    };
    for (const Row &r : rows) {
        TempDir dir;
        const std::string s = r.stored;
        // The same text goes under both folder keys, so BASEDIR and TOC are held to one rule.
        const std::string path =
            dir.write("a.ini", "[THIS]\nBASEDIR=" + s + "\n[LAST]\nTOC=" + s + "\n");
        FMyConfig c;
        loadFrom(c, path);
        EXPECT_EQ(c.BaseDir, r.loaded) << r.name;
        EXPECT_EQ(c.LastToc, r.loaded) << r.name;
    }
}

TEST(FMyConfigFormats, BookmarkParsing) {
    struct Row {
        const char *name;
        const char *value;
        const char *fileName;
        int position;
        const char *caption;
    };
    const Row rows[] = {
        {"caption keeps its own commas", "/a/b.txt,12,Chapter 3, part 2", "/a/b.txt", 12,
         "Chapter 3, part 2"},
        {"no comma: the whole text is file and caption", "/a/b.txt", "/a/b.txt", 0, "/a/b.txt"},
        {"one comma: no position, the rest is the caption", "/a/b.txt,Intro", "/a/b.txt", 0,
         "Intro"},
        {"free slot", ",0,", "", 0, ""},
        {"empty value", "", "", 0, ""},
        {"position trimmed of blanks", "/a,  7 ,x", "/a", 7, "x"},
        {"non-numeric position reads 0", "/a,seven,x", "/a", 0, "x"},
        {"negative position kept", "/a,-3,x", "/a", -3, "x"},
        {"position overflowing 32 bits reads 0", "/a,99999999999,x", "/a", 0, "x"},
        {"percent escapes in a plain name are not decoded", "/a/100%2C.txt,1,c", "/a/100%2C.txt", 1,
         "c"},
        {"encoded name decoded", "file:///a%2Cb%0A.txt,3,c", "/a,b\n.txt", 3, "c"},
        {"broken escape in an encoded name kept as it stands", "file:///a%zz%4,1,c", "/a%zz%4", 1,
         "c"},
    };
    for (const Row &r : rows) {
        const Bookmark b = FMyConfig::ParseBookmark(r.value);
        EXPECT_EQ(b.FileName, r.fileName) << r.name;
        EXPECT_EQ(b.Position, r.position) << r.name;
        EXPECT_EQ(b.Caption, r.caption) << r.name;
    }
    // FormatBookmark has to produce text that ParseBookmark splits back into the same three parts;
    // the ",0," of a free slot is also a row in the table above.
    EXPECT_EQ(FMyConfig::FormatBookmark(Bookmark{}), ",0,") << "a free slot";
    EXPECT_EQ(FMyConfig::FormatBookmark(Bookmark{"Chapter 3, part 2", "/a/b.txt", 12}),
              "/a/b.txt,12,Chapter 3, part 2");
    // The comma alone forces the encoded form here, but once a name is encoded its blank and
    // percent sign must be escaped as well: "," becomes %2C, " " becomes %20 and "%" becomes %25.
    // A bare percent sign would be ambiguous when decoded.
    EXPECT_EQ(FMyConfig::FormatBookmark(Bookmark{"c", "/a,b 100%.txt", 3}),
              "file:///a%2Cb%20100%25.txt,3,c")
        << "a name with a comma is written encoded";
}

// The file name comes from the ini key and is passed in separately; the value holds the numbers.
// Fields are taken from the left and the last piece found goes to Maximized, so "10,20" yields
// Left 10 and Maximized 20 with zeros between. Unreadable or empty fields become 0 without
// shifting the ones after them.
TEST(FMyConfigFormats, LastFileParsing) {
    struct Row {
        const char *name;
        const char *value;
        std::vector<int> fields; // Left, Top, Width, Height, Position, Maximized
    };
    const Row rows[] = {
        {"all six fields", "120,80,640,480,37,0", {120, 80, 640, 480, 37, 0}},
        {"two fields: the second becomes Maximized", "10,20", {10, 0, 0, 0, 0, 20}},
        {"empty value", "", {0, 0, 0, 0, 0, 0}},
        {"blanks around numbers", " 1 , 2 ,3,4,5, 1 ", {1, 2, 3, 4, 5, 1}},
        {"non-numeric fields read 0", "a,2,b,4,c,d", {0, 2, 0, 4, 0, 0}},
        {"text after a seventh comma ignored", "1,2,3,4,5,1,99", {1, 2, 3, 4, 5, 1}},
        {"empty fields read 0", ",,,,,", {0, 0, 0, 0, 0, 0}},
    };
    for (const Row &r : rows) {
        // Parsing applies no range limits and keeps Maximized as the number read, 20 in the
        // two-field row.
        const LastFile f = FMyConfig::ParseLastFile("/x.txt", r.value);
        EXPECT_EQ(f.FileName, "/x.txt");
        EXPECT_EQ((std::vector<int>{f.Left, f.Top, f.Width, f.Height, f.Position, f.Maximized}),
                  r.fields)
            << r.name;
    }
    // Maximized is 5 in this input, so the expected 1 shows that formatting reduces a nonzero
    // number instead of copying it.
    EXPECT_EQ(FMyConfig::FormatLastFile(LastFile{"/x", 120, 80, 640, 480, 37, 5}),
              "120,80,640,480,37,1")
        << "Maximized is written as 1 or 0";
}

// Every saved member set away from its default, so a key that is not written or read back shows.
void fillSavedMembers(FMyConfig &c) {
    // The index k keeps the two fonts apart, so a save that mixed up their sections would fail the
    // comparison. With k 0 and 1 the sizes are 11 and 12 and the character sets 134 and 135, and
    // italic is set on the first font while underline is set on the second.
    auto font = [](FontSetting &f, int k) {
        f.FontName = ansi("黑体") + std::to_string(k);
        f.FontSize = 11 + k;
        f.FontCharset = static_cast<std::uint8_t>(134 + k);
        f.FontColor = 0x123456 + k;
        f.FontBold = true;
        f.FontItalic = k == 0;
        f.FontUnderline = k == 1;
        f.FontStrikeOut = true;
        f.BkColor = 0xABCDEF - k;
        f.BkType = 1 + k;
        f.BkFileName = "/pics/" + std::to_string(k) + ".jpg";
    };
    font(c.MainFont, 0);
    font(c.TocFont, 1);
    // The first and last of the ten slots are used, to catch a loop that misses an end. The comma
    // inside the caption and the multi-byte file name both have to survive the comma-separated
    // line.
    c.Bookmarks[0] = {ansi("第一章, 上"), ansi("/经/a.txt"), 12};
    // 10000 is the largest position Load lets through; a greater number would come back reduced
    // and break the round trip.
    c.Bookmarks[9] = {"last", "/z.txt", 10000};
    c.LastMainWinState = 1;
    c.MainWinStateLeft = 5;
    c.MainWinStateTop = 6;
    c.MainWinStateWidth = 700;
    c.MainWinStateHeight = 500;
    c.LastToc = "/col/";
    c.LastActive = "/col/b.txt";
    // Clearing first makes the list exactly the two entries added below, whatever the config had
    // loaded. One is maximized and one is not, so both states of the flag are stored.
    c.ClearLastFiles();
    c.AddLastFile("/col/a.txt", 1, 2, 3, 4, 5, false);
    c.AddLastFile(ansi("/col/经.txt"), 10, 20, 30, 40, 50, true);
}

// Compares the members that Save writes. Settings such as Title, MaxOpen and BkBmpMode are left
// out because an ini save does not carry them, and SearchFold has a test of its own since it is
// written conditionally. A newly saved member belongs both here and in fillSavedMembers, or its
// loss would go unnoticed.
void expectSavedMembersEqual(const FMyConfig &a, const FMyConfig &b) {
    for (auto [fa, fb] : {std::pair{&a.MainFont, &b.MainFont}, std::pair{&a.TocFont, &b.TocFont}}) {
        EXPECT_EQ(fa->FontName, fb->FontName);
        expectRows({
            {"FontSize", fa->FontSize, fb->FontSize},
            {"FontCharset", fa->FontCharset, fb->FontCharset},
            {"FontColor", fa->FontColor, fb->FontColor},
            {"FontBold", fa->FontBold, fb->FontBold},
            {"FontItalic", fa->FontItalic, fb->FontItalic},
            {"FontUnderline", fa->FontUnderline, fb->FontUnderline},
            {"FontStrikeOut", fa->FontStrikeOut, fb->FontStrikeOut},
            {"BkColor", fa->BkColor, fb->BkColor},
            {"BkType", fa->BkType, fb->BkType},
        });
        EXPECT_EQ(fa->BkFileName, fb->BkFileName);
    }
    for (size_t i = 0; i < a.Bookmarks.size(); ++i) {
        EXPECT_EQ(a.Bookmarks[i].FileName, b.Bookmarks[i].FileName) << "bookmark " << i;
        EXPECT_EQ(a.Bookmarks[i].Position, b.Bookmarks[i].Position) << "bookmark " << i;
        EXPECT_EQ(a.Bookmarks[i].Caption, b.Bookmarks[i].Caption) << "bookmark " << i;
    }
    expectRows({
        {"LAST MainWinState", a.LastMainWinState, b.LastMainWinState},
        {"MainWinStateLeft", a.MainWinStateLeft, b.MainWinStateLeft},
        {"MainWinStateTop", a.MainWinStateTop, b.MainWinStateTop},
        {"MainWinStateWidth", a.MainWinStateWidth, b.MainWinStateWidth},
        {"MainWinStateHeight", a.MainWinStateHeight, b.MainWinStateHeight},
    });
    EXPECT_EQ(a.LastToc, b.LastToc);
    EXPECT_EQ(a.LastActive, b.LastActive);
    // Stops before b's list is indexed past its end. An ASSERT inside a helper returns from the
    // helper alone, so the calling test goes on.
    ASSERT_EQ(a.LastFiles.size(), b.LastFiles.size());
    for (size_t i = 0; i < a.LastFiles.size(); ++i) {
        const LastFile &x = a.LastFiles[i], &y = b.LastFiles[i];
        EXPECT_EQ(x.FileName, y.FileName);
        EXPECT_EQ((std::vector<int>{x.Left, x.Top, x.Width, x.Height, x.Position, x.Maximized}),
                  (std::vector<int>{y.Left, y.Top, y.Width, y.Height, y.Position, y.Maximized}))
            << x.FileName;
    }
}

// The values are read into a second, fresh config, so what it holds comes from the file and not
// from memory left over in the first.
TEST(FMyConfigSave, RoundTripReproducesEverySavedMember) {
    TempDir dir;
    FMyConfig a;
    loadFrom(a, dir.file("s.ini"));
    fillSavedMembers(a);
    ASSERT_TRUE(a.Save());
    FMyConfig b;
    loadFrom(b, dir.file("s.ini"));
    expectSavedMembersEqual(a, b);
}

// File and folder names that a plain line cannot carry: each must come back from a save exactly,
// in every place a name is stored. A reader that does not know the encoded form must at worst see
// a file that does not exist; a name that needs no encoding is written as it always was.
TEST(FMyConfigNames, EveryNameRoundTripsAndOldReadersSeeNoOtherFile) {
    TempDir dir;
    struct Row {
        const char *name;
        std::string file;
        bool plain; // written as it stands
    };
    const std::string d = dir.path();
    const Row rows[] = {
        {"equals sign ends a key", d + "x=y.txt", false},
        {"comma ends a bookmark's file", d + "a,b.txt", false},
        {"line feed ends the line", d + "new\nline.txt", false},
        {"carriage return ends the line", d + "cr\rname.txt", false},
        {"blank at the end is trimmed", d + "end blank ", false},
        {"tab at the end is trimmed", d + "tab\t", false},
        {"two-byte characters around a comma", d + ansi("经,典=.txt"), false},
        {"name that looks encoded", "file:///x%2Cy", false},
        {"relative name that reads as a header", "[LAST]", false},
        {"relative name that reads as a comment", ";x", false},
        {"relative name in quotes", "\"q\"", false},
        {"empty name: a line with nothing before '=' is no entry", "", false},
        {"percent sign needs no encoding", d + "100%2C.txt", true},
        {"blank inside needs no encoding", d + "a b.txt", true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Just the names inside the temporary folder are created on disk; a relative one such as
        // ";x" would land in the working directory.
        if (r.file.starts_with(d)) testsupport::writeFile(r.file, "text");
        // The rows share one ini path, so the old file is removed before each load; otherwise
        // entries of the previous row would be loaded and saved again.
        const std::string path = dir.file("s.ini");
        ::unlink(path.c_str());
        FMyConfig a;
        loadFrom(a, path);
        a.Bookmarks[2] = {"cap, tail", r.file, 7};
        // Goes in ahead of the name under test, which puts that name at index 1 below and gives an
        // ordinary neighbour whose line must not become encoded.
        a.AddLastFile("/plain.txt", 1, 2, 3, 4, 5, false);
        a.AddLastFile(r.file, 10, 20, 30, 40, 50, true);
        a.LastActive = r.file;
        // Load adds a slash to a folder that lacks one, so the member has to end in a slash
        // already for the two configs to compare equal.
        a.LastToc = r.file + "/";
        a.MainFont.BkFileName = r.file;
        a.TocFont.BkFileName = r.file;
        ASSERT_TRUE(a.Save());
        FMyConfig b;
        loadFrom(b, path);
        expectSavedMembersEqual(a, b);

        // As an older reader reads the file.
        const platform::IniFile raw = [&] {
            // Reading through IniFile alone shows the names as stored, before FMyConfig decodes
            // them. The lambda confines the loading step, so the result can be const.
            platform::IniFile f(path);
            f.load();
            return f;
        }();
        const auto files = raw.sectionValues("LASTFILE");
        ASSERT_EQ(files.size(), 2u);
        // Cutting at the first comma is how a plain reader finds the file name. In the encoded
        // form a comma inside the name is stored as %2C, so the first comma really is the
        // separator.
        const std::string bookmark = raw.readString("BOOKMARK", "2", "");
        const std::vector<std::string> seen = {
            files[1].first, bookmark.substr(0, bookmark.find(',')),
            raw.readString("LAST", "ACTIVE", ""), raw.readString("FONT", "BkFileName", "")};
        // A plain name must appear unchanged. For the others it is enough that the stored text
        // names nothing on disk: a comma name cut short could otherwise open some different,
        // existing file.
        for (const std::string &old : seen) {
            if (r.plain)
                EXPECT_EQ(old, r.file);
            else
                EXPECT_TRUE(old == r.file || !platform::fileExists(old)) << old;
        }
        EXPECT_EQ(files[0].first, "/plain.txt") << "the other lines stay plain";
    }
}

// A hand-edited value in two pairs of quotes, and a caption ending in a blank, survive saves.
TEST(FMyConfigSave, ValuesInQuotesOrWithBlanksAtAnEndSurvive) {
    TempDir dir;
    // Reading strips one pair of quotes, so the doubled pair leaves a name that contains quotes.
    // Save has to write it so that the same stripping gives that name again.
    const std::string path = dir.write("s.ini", "[FONT]\nFontName=\"\"Song\"\"\n");
    FMyConfig a;
    loadFrom(a, path);
    EXPECT_EQ(a.MainFont.FontName, "\"Song\"");
    a.Bookmarks[1] = {"Chapter 3 ", "/a.txt", 5};
    // The second pass saves over lines the first pass wrote, which would show quotes or blanks
    // being lost or added when an already protected value is replaced.
    for (int save = 0; save < 2; ++save) {
        ASSERT_TRUE(a.Save());
        FMyConfig b;
        loadFrom(b, path);
        expectSavedMembersEqual(a, b);
    }
}

// Lines written before the encoded form existed read as they always did.
TEST(FMyConfigNames, OldLinesReadAsBefore) {
    TempDir dir;
    FMyConfig c;
    loadFrom(c, dir.write("s.ini", "[BOOKMARK]\n0=/tmp/names/a,b.txt,0,Cap\n1=/t/100%25.txt,4,C\n"
                                   "[LAST]\nACTIVE=/t/a=b.txt\nTOC=/t/100%25\n"
                                   "[LASTFILE]\n/tmp/names/x=y.txt=20,20,447,340,0,0\n"
                                   "/t/100%25.txt=1,2,3,4,5,0\n"));
    // "/tmp/names/a,b.txt,0,Cap" splits into the file "/tmp/names/a", the position text "b.txt",
    // which is no number and reads 0, and the caption "0,Cap".
    EXPECT_EQ(c.Bookmarks[0].FileName, "/tmp/names/a");
    EXPECT_EQ(c.Bookmarks[0].Position, 0) << "the first comma ends the file, as it did";
    EXPECT_EQ(c.Bookmarks[0].Caption, "0,Cap");
    EXPECT_EQ(c.Bookmarks[1].FileName, "/t/100%25.txt");
    EXPECT_EQ(c.LastActive, "/t/a=b.txt");
    EXPECT_EQ(c.LastToc, "/t/100%25/");
    ASSERT_EQ(c.LastFiles.size(), 2u);
    EXPECT_EQ(c.LastFiles[0].FileName, "/tmp/names/x") << "the first '=' ends the key, as it did";
    EXPECT_EQ(c.LastFiles[1].FileName, "/t/100%25.txt");
    EXPECT_EQ(c.LastFiles[1].Position, 5);
}

// Compares the saved file byte for byte, so the order of sections and keys, the blank lines and
// the form of empty values are all fixed. The config comes from a new, empty file, which is why
// [THIS], [SETUP] and BkBmpMode are absent: Save does not add the settings it leaves to hand
// editing.
TEST(FMyConfigSave, WritesTheSectionsAndKeysInOrder) {
    TempDir dir;
    FMyConfig c;
    loadFrom(c, dir.file("s.ini"));
    c.AddLastFile("/a.txt", 1, 2, 3, 4, 5, false);
    ASSERT_TRUE(c.Save());
    std::string font;
    for (const char *section : {"FONT", "TOCFONT"})
        font += std::string("[") + section + "]\nFontName=" + ansi("宋体") +
                "\nFontSize=10\nFontCharset=1\nFontColor=0\nFontBold=0\nFontItalic=0\n"
                "FontUnderline=0\nFontStrikeOut=0\nBkColor=16777215\nBkType=0\nBkFileName=\n\n";
    std::string bookmarks = "[BOOKMARK]\n";
    // All ten slots are written, free ones included, so the section has the same keys whatever is
    // bookmarked.
    for (int i = 0; i < 10; ++i)
        bookmarks += std::to_string(i) + "=,0,\n";
    EXPECT_EQ(readFile(dir.file("s.ini")),
              font + bookmarks +
                  "\n[LAST]\nMainWinState=0\nMainWinStateLeft=-1\nMainWinStateTop=-1\n"
                  "MainWinStateWidth=-1\nMainWinStateHeight=-1\nTOC=\nACTIVE=\n"
                  "\n[LASTFILE]\n/a.txt=1,2,3,4,5,0\n");
}

// The window list is replaced as a whole. If Save merely updated keys, /old1 and /old2 would
// remain and come back at the next start, although those windows were closed.
TEST(FMyConfigSave, ReplacesTheLastFileSection) {
    TempDir dir;
    const std::string path = dir.write("s.ini", "[LASTFILE]\n/old1=1,1,1,1,1,0\n/old2=2,2,2,2,2,0\n"
                                                "[Other]\nk=v\n");
    FMyConfig c;
    loadFrom(c, path);
    ASSERT_EQ(c.LastFiles.size(), 2u);
    EXPECT_EQ(c.LastFiles[1].FileName, "/old2") << "file order";
    c.ClearLastFiles();
    c.AddLastFile("/new", 9, 8, 7, 6, 5, true);
    ASSERT_TRUE(c.Save());
    const platform::IniFile f = [&] {
        platform::IniFile i(path);
        i.load();
        return i;
    }();
    const auto values = f.sectionValues("LASTFILE");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], (std::pair<std::string, std::string>{"/new", "9,8,7,6,5,1"}));
    // Replacing one section must not disturb its neighbour, even though [Other] directly follows
    // the removed lines.
    EXPECT_EQ(f.readString("Other", "k", ""), "v");
}

TEST(FMyConfigSave, ManyCopiesOfTheLastFileHeaderLeaveOneSection) {
    // The list header written 40,000 times over: the first copy is the list, and a save leaves
    // one section holding the windows of this close, with the other sections as they were.
    TempDir dir;
    std::string bytes = "[SETUP]\nMaxOpen=4\n";
    for (int i = 0; i < 40000; ++i)
        bytes += "[LASTFILE]\n/f" + std::to_string(i) + "=1,2,3,4,5,0\n";
    bytes += "[Mine]\nx=1\n";
    const std::string path = dir.write("s.ini", bytes);
    FMyConfig c;
    loadFrom(c, path);
    // Each copy of the section holds one entry, so a size of 1 with /f0 proves that the later
    // copies are not merged into the list.
    ASSERT_EQ(c.LastFiles.size(), 1u);
    EXPECT_EQ(c.LastFiles[0].FileName, "/f0");
    c.ClearLastFiles();
    // The index doubles as Left, tying each stored value to its own name; the last entry is then
    // checked as "/n2999" with 2999 in front.
    for (int i = 0; i < 3000; ++i)
        c.AddLastFile("/n" + std::to_string(i), i, 0, 0, 0, 0, false);
    ASSERT_TRUE(c.Save());
    platform::IniFile f(path);
    f.load();
    const std::vector<std::string> names = f.sectionNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "LASTFILE"), 1);
    const auto values = f.sectionValues("LASTFILE");
    ASSERT_EQ(values.size(), 3000u);
    EXPECT_EQ(values[2999], (std::pair<std::string, std::string>{"/n2999", "2999,0,0,0,0,0"}));
    // SETUP stands before the run of copies and Mine after it, so removing them must stop
    // correctly at both ends.
    EXPECT_EQ(f.readInteger("SETUP", "MaxOpen", 0), 4);
    EXPECT_EQ(f.readInteger("Mine", "x", 0), 1);
}

TEST(FMyConfigSave, LastFilesDifferingOnlyInLetterCaseStayTwo) {
    // Two files here, though the ini file's keys compare without regard to case.
    TempDir dir;
    FMyConfig a;
    loadFrom(a, dir.file("s.ini"));
    // Every number differs between the two entries apart from those within one entry, so fetching
    // values by a key lookup that ignores case would give one file the other's placement and fail.
    a.AddLastFile("/col/A.txt", 1, 1, 1, 1, 10, false);
    a.AddLastFile("/col/a.txt", 2, 2, 2, 2, 20, true);
    ASSERT_TRUE(a.Save());
    FMyConfig b;
    loadFrom(b, dir.file("s.ini"));
    expectSavedMembersEqual(a, b);
}

// Follows one file through three states: no key while the setting is at its default, a key once it
// is switched off, and the key rewritten when it is switched on again.
TEST(FMyConfigSave, SearchFoldIsOnByDefaultAndWrittenOnlyOnceChanged) {
    TempDir dir;
    const std::string path = dir.write("s.ini", "[SETUP]\nMaxOpen=3\n");
    FMyConfig c;
    loadFrom(c, path);
    EXPECT_EQ(c.SearchFold, 1);
    ASSERT_TRUE(c.Save());
    EXPECT_EQ(readFile(path).find("SearchFold"), std::string::npos)
        << "a store that never had it stays without it";
    c.SearchFold = 0;
    ASSERT_TRUE(c.Save());
    FMyConfig off;
    loadFrom(off, path);
    EXPECT_EQ(off.SearchFold, 0);
    // The setting is back at its default, but the file now says 0. Skipping the write because the
    // value equals the default would leave that 0 in place and the next load would turn the fold
    // off again.
    off.SearchFold = 1;
    ASSERT_TRUE(off.Save());
    FMyConfig on;
    loadFrom(on, path);
    EXPECT_EQ(on.SearchFold, 1);
}

TEST(FMyConfigSave, HandEditedUnsavedKeysAndForeignLinesSurvive) {
    TempDir dir;
    const std::string path =
        dir.write("s.ini", "; my notes\n[THIS]\nTitle=Mine\nBASEDIR=/texts\n"
                           "[SETUP]\nMaxOpen=3\nHistroyNum=7\nExtra=kept\n"
                           "[FONT]\nBkBmpMode=4\n[TOCFONT]\nBkBmpMode=5\n[Mine]\nx=1\n");
    // The second round loads what the first one saved. If 99 or any other changed member had
    // leaked into the file, the expectations at the top of that round would fail.
    for (int round = 0; round < 2; ++round) {
        FMyConfig c;
        loadFrom(c, path);
        EXPECT_EQ(c.MaxOpen, 3);
        EXPECT_EQ(c.HistroyNum, 7);
        EXPECT_EQ(c.MainFont.BkBmpMode, 4);
        EXPECT_EQ(c.TocFont.BkBmpMode, 5);
        EXPECT_EQ(c.Title, "Mine");
        // Changing the members of unsaved keys must not reach the file.
        c.MaxOpen = 99;
        c.MainFont.BkBmpMode = 0;
        // BASEDIR is read from the file but not saved, so the text check at the end still finds
        // "/texts" as typed, without the slash that Load adds in memory.
        c.BaseDir = "/elsewhere/";
        ASSERT_TRUE(c.Save());
    }
    const std::string text = readFile(path);
    for (const char *line : {"; my notes\n", "BASEDIR=/texts\n", "Extra=kept\n", "[Mine]\nx=1\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

// Damaged input has to be tolerated twice over: Load falls back to defaults for values it cannot
// read, and Save keeps the lines it did not understand. The same text is tried with three kinds of
// line ending, since splitting lines wrongly would break both.
TEST(FMyConfigLoad, BadInputLoadsWithDefaultsAndSaveKeepsForeignLines) {
    const std::string longValue(100000, 'x');
    struct Row {
        const char *name;
        std::string eol;
        bool bom;
    };
    const Row rows[] = {{"LF line ends", "\n", false},
                        {"CR-only line ends", "\r", false},
                        {"CR LF with a UTF-8 byte-order mark", "\r\n", true}};
    for (const Row &r : rows) {
        const std::string &e = r.eol;
        // The byte-order mark sits directly before the [SETUP] header. If it were taken as part of
        // the header, MaxOpen would not be found and would read 10 instead of 4.
        const std::string text =
            std::string(r.bom ? "\xEF\xBB\xBF" : "") + "[SETUP]" + e + "MaxOpen=4" + e +
            "MaxOpen=8" + e + "this is garbage" + e + "=no key" + e + "[broken" + e +
            "LineSpace=two" + e + "HistroyNum=12abc" + e + "Long=" + longValue + e + "[FONT]" + e +
            "FontSize=" + e + "FontBold=yes" + e + "[LAST]" + e + "MainWinStateLeft=1e3" + e;
        TempDir dir;
        const std::string path = dir.write("s.ini", text);
        FMyConfig c;
        loadFrom(c, path);
        // A partly numeric value is rejected whole: "12abc" gives the default 50, not 12, and
        // "1e3" gives -1, not 1 or 1000.
        expectRows({
            {"first of duplicate keys wins", c.MaxOpen, 4},
            {"non-numeric LineSpace", c.LineSpace, 2},
            {"number with trailing junk", c.HistroyNum, 50},
            {"empty FontSize", c.MainFont.FontSize, 10},
            {"non-numeric bool", c.MainFont.FontBold, false},
            {"exponent is not decimal", c.MainWinStateLeft, -1},
        });
        ASSERT_TRUE(c.Save()) << r.name;
        const std::string after = readFile(path);
        // Each line is searched for together with the row's own line ending, so a save that
        // converted CR or CR LF to LF would fail as well. The long value also shows that a line of
        // 100,000 characters is not cut.
        for (const std::string &kept :
             {std::string("MaxOpen=8"), std::string("this is garbage"), std::string("=no key"),
              std::string("[broken"), std::string("LineSpace=two"), "Long=" + longValue})
            EXPECT_NE(after.find(kept + e), std::string::npos)
                << r.name << ": " << kept.substr(0, 20);
    }
}

TEST(FMyConfigLoad, NumbersOutOfRangeAreHeldToSaneBounds) {
    // Each number feeds pixel arithmetic, a count or a code; a hand-edited extreme must not
    // overflow it (a line space of 2^31 - 1 wrapped the formatter's line tops).
    struct Row {
        const char *name;
        const char *section;
        const char *line;
        // A pointer to member lets one loop check a different setting in each row without a
        // switch.
        int FMyConfig::*member;
        int expected;
    };
    // Quantities are held to the nearest bound, so LineSpace -5 becomes 0 and 2147483647 becomes
    // 1000, whereas an unknown encoding code falls back to the default, as no neighbouring code
    // would be a sensible substitute. Window coordinates run from -10000 to 10000, but a size goes
    // no lower than -1, so a height of -7 turns into "not recorded".
    const Row rows[] = {
        {"line space at the 32-bit maximum", "SETUP", "LineSpace=2147483647", &FMyConfig::LineSpace,
         1000},
        {"negative line space", "SETUP", "LineSpace=-5", &FMyConfig::LineSpace, 0},
        {"punctuation switch off", "SETUP", "PunctBreak=0", &FMyConfig::PunctBreak, 0},
        {"punctuation switch above on", "SETUP", "PunctBreak=7", &FMyConfig::PunctBreak, 1},
        {"negative punctuation switch", "SETUP", "PunctBreak=-3", &FMyConfig::PunctBreak, 0},
        {"huge history", "SETUP", "HistroyNum=2147483647", &FMyConfig::HistroyNum, 1000},
        {"negative history", "SETUP", "HistroyNum=-1", &FMyConfig::HistroyNum, 0},
        {"no open window allowed", "SETUP", "MaxOpen=0", &FMyConfig::MaxOpen, 1},
        {"huge open-window limit", "SETUP", "MaxOpen=2147483647", &FMyConfig::MaxOpen, 1000},
        {"encoding code that does not exist", "THIS", "DEFAULTENCODE=99", &FMyConfig::DefaultEncode,
         0},
        {"main window far to the right", "LAST", "MainWinStateLeft=2147483647",
         &FMyConfig::MainWinStateLeft, 10000},
        {"main window far above", "LAST", "MainWinStateTop=-2147483648",
         &FMyConfig::MainWinStateTop, -10000},
        {"main window wider than any screen", "LAST", "MainWinStateWidth=2147483647",
         &FMyConfig::MainWinStateWidth, 10000},
        {"negative height below not-recorded", "LAST", "MainWinStateHeight=-7",
         &FMyConfig::MainWinStateHeight, -1},
        {"not recorded stays not recorded", "LAST", "MainWinStateLeft=-1",
         &FMyConfig::MainWinStateLeft, -1},
        {"search fold above on", "SETUP", "SearchFold=7", &FMyConfig::SearchFold, 1},
        {"search fold below off", "SETUP", "SearchFold=-3", &FMyConfig::SearchFold, 0},
    };
    for (const Row &r : rows) {
        TempDir dir;
        FMyConfig c;
        loadFrom(c, dir.write("s.ini", std::string("[") + r.section + "]\n" + r.line + "\n"));
        EXPECT_EQ(c.*(r.member), r.expected) << r.name;
    }

    // Font settings live in FontSetting, so their member pointers have another type and need a
    // table of their own.
    struct FontRow {
        const char *name;
        const char *line;
        int FontSetting::*member;
        int expected;
    };
    // Sizes are held between 1 and 500, but colours are accepted or replaced by the default.
    // 305419896 is 0x12345678, whose top byte 0x12 is not accepted, so the font colour becomes 0
    // instead of keeping its lower three bytes. The two special values at the end have a nonzero
    // top byte too and must pass unchanged.
    const FontRow fontRows[] = {
        {"font size at the 32-bit maximum", "FontSize=2147483647", &FontSetting::FontSize, 500},
        {"font size 0", "FontSize=0", &FontSetting::FontSize, 1},
        {"font colour with a top byte that means nothing", "FontColor=305419896",
         &FontSetting::FontColor, 0},
        {"negative background colour that is no system colour", "BkColor=-1", &FontSetting::BkColor,
         16777215},
        {"system colour kept", "BkColor=-2147483643", &FontSetting::BkColor,
         static_cast<int>(0x80000005u)},
        {"no colour kept", "BkColor=536870911", &FontSetting::BkColor, 0x1FFFFFFF},
    };
    for (const FontRow &r : fontRows) {
        // Each row is tried in both sections, as limits applied to one font could be missing from
        // the other.
        for (const char *section : {"FONT", "TOCFONT"}) {
            TempDir dir;
            FMyConfig c;
            loadFrom(c, dir.write("s.ini", std::string("[") + section + "]\n" + r.line + "\n"));
            const FontSetting &f = std::string(section) == "FONT" ? c.MainFont : c.TocFont;
            EXPECT_EQ(f.*(r.member), r.expected) << r.name << " in " << section;
        }
    }

    TempDir dir;
    FMyConfig c;
    // A character set of 300 does not fit in 8 bits and would wrap to 44 if simply stored, so the
    // default 1 is expected. ParseBookmark returns the position -3 as it stands; the 0 expected
    // below shows that Load applies the limits after parsing.
    loadFrom(c, dir.write("s.ini", "[FONT]\nFontCharset=300\n[BOOKMARK]\n0=/a.txt,2147483647,A\n"
                                   "1=/b.txt,-3,B\n[LASTFILE]\n"
                                   "/c.txt=2147483647,-2147483648,99999,-5,2147483647,1\n"));
    EXPECT_EQ(c.MainFont.FontCharset, 1) << "a character set beyond 8 bits";
    EXPECT_EQ(c.Bookmarks[0].Position, 10000) << "bookmark position beyond the end";
    EXPECT_EQ(c.Bookmarks[1].Position, 0) << "negative bookmark position";
    ASSERT_EQ(c.LastFiles.size(), 1u);
    // The lower bound for a reading window's size is 0, not the -1 of the main window: Height -5
    // becomes 0 while Width 99999 becomes 10000.
    const LastFile &f = c.LastFiles[0];
    EXPECT_EQ((std::vector<int>{f.Left, f.Top, f.Width, f.Height, f.Position, f.Maximized}),
              (std::vector<int>{10000, -10000, 10000, 0, 10000, 1}))
        << "a reading window's placement and position";
}

// Two readers of one user closing at once while a third starts: the file is at every moment
// missing, the empty file of a first start, or one of the two closes whole, and once a close has
// been written it never goes back to empty. A write in place would show a mix or a truncation; a
// first start that replaced the file would empty it.
TEST(FMyConfigSave, ConcurrentClosesLeaveOneOfThemWhole) {
    TempDir dir;
    const std::string path = dir.file("s.ini");
    // Gives the two closing readers files that differ in content and in length, with font names of
    // 200 and 250 characters. Each role sets every member that the other one changes; otherwise a
    // config loaded from the other reader's file would keep part of it, and a correct save would
    // look like a mix.
    auto fill = [](FMyConfig &c, int who) {
        const std::string tag = std::to_string(who);
        c.MainWinStateLeft = who;
        c.LastActive = "/reader" + tag + "/active.txt";
        c.MainFont.FontName = std::string(200 + who * 50, static_cast<char>('a' + who));
        c.ClearLastFiles();
        for (int i = 0; i < 300; ++i)
            c.AddLastFile("/reader" + tag + "/file" + std::to_string(i) + ".txt", i, who, 3, 4, 5,
                          false);
    };
    // The exact bytes each reader produces when it closes alone, recorded up front as the two
    // acceptable results of the race.
    std::string whole[2];
    for (int who = 0; who < 2; ++who) {
        ::unlink(path.c_str());
        FMyConfig c;
        loadFrom(c, path);
        fill(c, who);
        ASSERT_TRUE(c.Save());
        whole[who] = readFile(path);
    }
    // Which process gets in first differs from run to run, so the race is repeated, each time
    // starting with no file.
    for (int round = 0; round < 40; ++round) {
        ::unlink(path.c_str());
        std::vector<pid_t> children;
        for (int role = 0; role < 3; ++role) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // Roles 0 and 1 close, each several times; role 2 only starts.
                for (int k = 0; k < (role < 2 ? 5 : 1); ++k) {
                    // A new config on each pass makes the child load whatever is in the file at
                    // that moment, possibly the other reader's close, before saving its own.
                    FMyConfig c;
                    loadFrom(c, path);
                    // Load by itself is the interesting part of this role: it creates an empty
                    // file when none exists, and must not do so over a close that finished in
                    // between.
                    if (role == 2) break;
                    fill(c, role);
                    // A gtest failure recorded in the child would not reach the parent, so the
                    // exit status carries the result. _exit also keeps the child from running exit
                    // handlers and the destructors of objects copied by fork, such as dir.
                    if (!c.Save()) ::_exit(1);
                }
                ::_exit(0);
            }
            children.push_back(pid);
        }
        // Becomes true at the first sight of a complete close. From then on an empty file counts
        // as an error, whereas before that it is the normal state of a first start.
        bool closed = false;
        size_t running = children.size();
        // Problems are noted here and asserted after the loop, so the children are collected
        // before the test can end.
        std::string bad;
        while (running > 0) {
            // Reading in a tight loop samples the file while the children work. An unsuccessful
            // read counts as the file being absent for the moment and is not an error.
            const auto now = platform::readWholeFile(path);
            if (now.ok) {
                const bool isWhole = now.value == whole[0] || now.value == whole[1];
                if (isWhole)
                    closed = true;
                else if (!now.value.empty() || closed)
                    bad = now.value.empty() ? "emptied after a close" : "a mix or a truncation";
            }
            running = 0;
            // The reference allows a finished child's entry to be set to 0, so it is not waited
            // for twice. WNOHANG returns at once for a child still at work, which keeps the
            // sampling going; running is counted afresh on each pass.
            for (pid_t &pid : children) {
                int status = 0;
                if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
                    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
                    pid = 0;
                }
                if (pid > 0) ++running;
            }
        }
        // By now both closing readers have finished, so missing and empty are no longer acceptable
        // and one of the two recorded files must be there.
        const std::string last = readFile(path);
        EXPECT_TRUE(last == whole[0] || last == whole[1])
            << "round " << round << ": " << last.size() << " bytes";
        ASSERT_EQ(bad, "") << "round " << round;
    }
}

// A store that cannot be used must still give a working config: Load leaves the defaults in place,
// and the problem is reported through Save's return value.
TEST(FMyConfigSave, ReportsFailureAndLeavesTheFileAlone) {
    TempDir dir;
    {
        // The failing Save also shows that neither Load nor Save creates the missing folder.
        SCOPED_TRACE("ini file in a folder that does not exist");
        FMyConfig c;
        loadFrom(c, dir.file("missing/s.ini"));
        expectDefaults(c);
        EXPECT_FALSE(c.Save());
    }
    {
        SCOPED_TRACE("store without a file name");
        FMyConfig c;
        loadFrom(c, "");
        expectDefaults(c);
        EXPECT_FALSE(c.Save());
    }
    {
        SCOPED_TRACE("registry mode without a key path");
        TempHome home;
        FMyConfig c;
        // RegKey is left unset, so there is nowhere to write although the backend itself is
        // available.
        c.Type = ctReg;
        c.Load();
        EXPECT_FALSE(c.Save());
    }
}

// Mode 0200 lets the file be written but not read. Load then has nothing but defaults to offer,
// and saving those would wipe out the stored MaxOpen=3, so Save has to remember that reading
// failed and refuse.
TEST(FMyConfigSave, AnExistingFileThatCannotBeReadIsNotOverwritten) {
    TempDir dir;
    const std::string path = dir.write("s.ini", "[SETUP]\nMaxOpen=3\n");
    // The folder stays writable, so a replacing write would succeed and lose the user's file.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    {
        // A privileged user can read a file whatever its mode bits say, so the check needs an
        // ordinary one; that is also why the folder was opened to everyone above. The scope ends
        // before the mode is restored and the file is read back.
        testsupport::UnprivilegedScope as;
        FMyConfig c;
        loadFrom(c, path);
        // 10 is the default, not the stored 3, which confirms that the file really was unreadable
        // in this run.
        EXPECT_EQ(c.MaxOpen, 10);
        EXPECT_FALSE(c.Save()) << "writing would replace the user's settings with defaults";
    }
    ::chmod(path.c_str(), 0600);
    EXPECT_EQ(readFile(path), "[SETUP]\nMaxOpen=3\n");
}

// Unlike the ini backend, whose first Load leaves an empty file, the registry backend writes the
// defaults while loading. Value names join section and key with an underscore, as in
// SETUP_MaxOpen.
TEST(FMyConfigRegistry, FirstLoadCreatesEveryValueWithItsDefault) {
    TempHome home;
    FMyConfig c;
    c.Type = ctReg;
    c.RegKey = "Software\\Lumvex";
    c.Load();
    expectDefaults(c);

    platform::RegistryKey key;
    ASSERT_TRUE(key.open("Software\\Lumvex", false));
    // Lists values that must exist; it does not rule out others.
    std::vector<std::string> names = {
        "THIS_Title",    "THIS_BASEDIR",    "THIS_DEFAULTENCODE", "SETUP_HistroyNum",
        "SETUP_MaxOpen", "SETUP_LineSpace", "SETUP_MainWinState", "SETUP_LastOpenFile"};
    for (const char *section : {"FONT", "TOCFONT"})
        for (const char *k :
             {"FontName", "FontSize", "FontCharset", "FontColor", "FontBold", "FontItalic",
              "FontUnderline", "FontStrikeOut", "BkColor", "BkType", "BkFileName", "BkBmpMode"})
            names.push_back(std::string(section) + "_" + k);
    for (int i = 0; i < 10; ++i)
        names.push_back("BOOKMARK_" + std::to_string(i));
    for (const char *k : {"MainWinState", "MainWinStateLeft", "MainWinStateTop",
                          "MainWinStateWidth", "MainWinStateHeight", "TOC", "ACTIVE"})
        names.push_back(std::string("LAST_") + k);
    for (const std::string &n : names)
        EXPECT_TRUE(key.valueExists(n)) << n;
    // Existence alone would not show wrong contents, so one positive number, one negative number
    // and one string are read back.
    EXPECT_EQ(key.readInteger("SETUP_HistroyNum"), 50);
    EXPECT_EQ(key.readInteger("LAST_MainWinStateLeft"), -1);
    EXPECT_EQ(key.readString("FONT_FontName"), ansi("宋体"));
}

TEST(FMyConfigRegistry, SaveThenLoadRoundTrip) {
    TempHome home;
    FMyConfig a;
    a.Type = ctReg;
    a.RegKey = "Software\\Lumvex";
    a.Load();
    fillSavedMembers(a);
    a.ClearLastFiles(); // the registry backend does not keep the list of windows to reopen
    ASSERT_TRUE(a.Save());
    FMyConfig b;
    // The second config needs the same Type and RegKey before its Load, since neither is taken
    // from the first one.
    b.Type = ctReg;
    b.RegKey = "Software\\Lumvex";
    b.Load();
    expectSavedMembersEqual(a, b);
}

} // namespace
