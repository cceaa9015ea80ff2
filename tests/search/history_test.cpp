// The search history: order, duplicates, the bound's arithmetic and the file.
#include "search/searchhistory.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using Items = std::vector<std::string>;

struct History {
    testsupport::TempDir dir;
    FSearchHistory h;
    explicit History(int bound = 50) {
        h.FileName = dir.file("history.txt");
        h.HistroyNum = bound;
    }
    std::string file() const { return testsupport::readFile(h.FileName); }
};

TEST(SearchHistory, NewestFirstWithoutDuplicates) {
    History t;
    t.h.LoadHistory();
    EXPECT_TRUE(t.h.UpdateHistory("abc"));
    EXPECT_FALSE(t.h.UpdateHistory("abc"));
    EXPECT_TRUE(t.h.UpdateHistory("xyz"));
    EXPECT_TRUE(t.h.UpdateHistory("abc"));
    EXPECT_EQ(t.h.Items(), (Items{"abc", "xyz"}));
    // As typed: the leading blanks are part of the entry.
    EXPECT_TRUE(t.h.UpdateHistory("  abc"));
    EXPECT_EQ(t.h.Items(), (Items{"  abc", "abc", "xyz"}));
    EXPECT_EQ(t.file(), "  abc\r\nabc\r\nxyz\r\n");
}

// Reaching the bound drops the entry at that position: 49 entries and a new one stay 49.
TEST(SearchHistory, BoundArithmetic) {
    History t(50);
    for (int i = 49; i >= 1; --i)
        t.h.Items().push_back("e" + std::to_string(i));
    EXPECT_TRUE(t.h.UpdateHistory("new"));
    ASSERT_EQ(t.h.Items().size(), 49u);
    EXPECT_EQ(t.h.Items().front(), "new");
    EXPECT_EQ(t.h.Items().back(), "e2");
    // A text already in the list moves up and nothing is dropped.
    EXPECT_TRUE(t.h.UpdateHistory("e10"));
    EXPECT_EQ(t.h.Items().size(), 49u);

    History one(1), none(0);
    EXPECT_TRUE(one.h.UpdateHistory("a"));
    EXPECT_EQ(one.h.Items(), Items{});
    EXPECT_TRUE(none.h.UpdateHistory("a"));
    EXPECT_EQ(none.h.Items(), Items{});
}

TEST(SearchHistory, LoadKeepsTheFirstLinesUpToTheBound) {
    History t(50);
    std::string lines;
    for (int i = 1; i <= 60; ++i)
        lines += "line" + std::to_string(i) + "\r\n";
    testsupport::writeFile(t.h.FileName, lines);
    t.h.LoadHistory();
    ASSERT_EQ(t.h.Items().size(), 50u);
    EXPECT_EQ(t.h.Items().back(), "line50");
}

// However large the file or one of its lines, loading reads only what the history can keep and
// stops there: a file of 60 MB once took the reader to more than a gigabyte at start.
TEST(SearchHistory, LoadReadsOnlyWhatTheHistoryKeeps) {
    constexpr size_t max = FSearchHistory::MaxEntryBytes;
    constexpr size_t mb = 1 << 20;
    std::string manyLines;
    while (manyLines.size() < 20 * mb)
        manyLines += "line" + std::to_string(manyLines.size()) + "\r\n";
    Items firstFifty = FSearchHistory::ParseLines(manyLines.substr(0, 4096));
    firstFifty.resize(50);
    struct Row {
        const char *name;
        std::string bytes;
        int bound;
        Items expected;
        size_t mostRead;
    };
    const Row rows[] = {
        {"many MB of short lines", manyLines, 50, firstFifty, mb},
        {"a line of many MB", "a\r\n" + std::string(20 * mb, 'x') + "\r\nb\r\n", 50,
         Items{"a", std::string(max, 'x')}, 4 * mb},
        {"the lines after a long one still load within the bound",
         "a\r\n" + std::string(100000, 'x') + "\r\nb\r\nc\r\n", 3,
         Items{"a", std::string(max, 'x'), "b"}, mb},
        {"a two-byte character is not cut in half", std::string(max - 1, 'x') + "\xB0\xA1yy\r\nz",
         2, Items{std::string(max - 1, 'x'), "z"}, mb},
        {"a bound of 0 reads nothing", manyLines, 0, Items{}, 0},
    };
    for (const Row &r : rows) {
        History t(r.bound);
        testsupport::writeFile(t.h.FileName, r.bytes);
        t.h.LoadHistory();
        EXPECT_TRUE(t.h.Items() == r.expected)
            << r.name << ": " << t.h.Items().size() << " entries";
        EXPECT_LE(t.h.BytesRead(), r.mostRead) << r.name;
    }
}

// Blocks may end anywhere, between the CR and the LF of one line end too.
TEST(SearchHistory, LinesSplitAlikeAtEveryBlockBoundary) {
    const std::string bytes = "ab\r\ncd\n\ne\r\r\nf\rg\r";
    const Items whole = FSearchHistory::ParseLines(bytes);
    ASSERT_EQ(whole, (Items{"ab", "cd", "", "e", "", "f", "g"}));
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        FHistoryLines lines(100, 100);
        lines.Feed(std::string_view(bytes).substr(0, cut));
        lines.Feed(std::string_view(bytes).substr(cut));
        EXPECT_EQ(lines.Finish(), whole) << "blocks of " << cut << " and the rest";
    }
    FHistoryLines bytewise(100, 100);
    for (char c : bytes)
        bytewise.Feed(std::string_view(&c, 1));
    EXPECT_EQ(bytewise.Finish(), whole) << "one byte a block";
}

TEST(SearchHistory, LinesEndAtCrLfLfOrCr) {
    EXPECT_EQ(FSearchHistory::ParseLines("a\r\nb\nc\rd"), (Items{"a", "b", "c", "d"}));
    EXPECT_EQ(FSearchHistory::ParseLines("a\r\n\r\nb\r\n"), (Items{"a", "", "b"}));
    EXPECT_EQ(FSearchHistory::ParseLines(""), Items{});
}

TEST(SearchHistory, MissingFileIsCreatedEmpty) {
    History t;
    t.h.Items().push_back("stale");
    t.h.LoadHistory();
    EXPECT_EQ(t.h.Items(), Items{});
    struct stat st {};
    ASSERT_EQ(::stat(t.h.FileName.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
}

// The top entry searched again rewrites nothing: the file stays as it was, even when gone.
TEST(SearchHistory, SameTopEntryWritesNothing) {
    History t;
    t.h.UpdateHistory("abc");
    ::unlink(t.h.FileName.c_str());
    EXPECT_FALSE(t.h.UpdateHistory("abc"));
    EXPECT_NE(::access(t.h.FileName.c_str(), F_OK), 0);
}

// A history that cannot be written stays in the list for this run; the old file is intact.
TEST(SearchHistory, UnwritableFileKeepsTheList) {
    History t;
    t.h.UpdateHistory("old");
    ASSERT_EQ(::chmod(t.dir.path().c_str(), 0555), 0);
    {
        testsupport::UnprivilegedScope nobody;
        EXPECT_TRUE(t.h.UpdateHistory("new"));
        EXPECT_FALSE(t.h.SaveHistory());
    }
    ::chmod(t.dir.path().c_str(), 0700);
    EXPECT_EQ(t.h.Items(), (Items{"new", "old"}));
    EXPECT_EQ(t.file(), "old\r\n");
}

} // namespace
