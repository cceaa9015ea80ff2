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
