// The search thread: tree order, modes, stopping, shutting down, and a user-interface thread
// that keeps running while it walks.
#include "search/fsearchunt.h"

#include "catalog/catanode.h"
#include "support/testsupport.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using testsupport::ansi;

namespace {

// A catalog tree over files in a temporary folder, and the hits of the searches run on it.
struct Searched {
    testsupport::TempDir dir;
    TocTree tree;
    std::unique_ptr<FSearchThd> thread = std::make_unique<FSearchThd>();
    std::vector<std::string> hits; // titles, in the order they arrived
    int done = 0;

    Searched() {
        QObject::connect(thread.get(), &FSearchThd::OnFound, [this](FSearchThd *, FNode *node) {
            hits.push_back(node->TreeNode->text());
        });
        QObject::connect(thread.get(), &FSearchThd::OnDone, [this](FSearchThd *) { ++done; });
    }
    TocNode *folder(TocNode *parent, const std::string &title) {
        auto node = std::make_unique<FNode>();
        node->Kind = nkFolder;
        node->Path = dir.path();
        return tree.addChild(parent, ansi(title), imgFolder, std::move(node));
    }
    TocNode *itemAt(TocNode *parent, const std::string &title, const std::string &path) {
        auto node = std::make_unique<FNode>();
        node->Kind = nkItem;
        node->Path = path;
        return tree.addChild(parent, ansi(title), imgItem, std::move(node));
    }
    // An item whose file holds contents (none: no file is written). Paths are CP936.
    TocNode *item(TocNode *parent, const std::string &title, const char *contents) {
        return itemAt(parent, title,
                      ansi(contents ? dir.write(title + ".txt", ansi(contents)) : dir.file(title)));
    }
    bool start(const std::string &text, int mode) {
        FSearchJob job;
        job.SearchText = ansi(text);
        job.Tree = &tree;
        job.SearchMode = mode;
        return thread->StartSearch(job);
    }
    // Runs one search to its end; the hits' titles.
    std::vector<std::string> search(const std::string &text, int mode) {
        hits.clear();
        const int before = done;
        if (!start(text, mode)) return {"<not started>"};
        EXPECT_TRUE(QTest::qWaitFor([&] { return done > before; }, 20000));
        EXPECT_FALSE(thread->Busy());
        return hits;
    }
};

using Titles = std::vector<std::string>;

TEST(SearchThread, TextOnlyInATitleIsFoundByTitleSearchAlone) {
    Searched s;
    TocNode *root = s.folder(nullptr, "根 明月");
    s.item(root, "明月", "清风");
    EXPECT_EQ(s.search("明月", smContents), Titles{});
    EXPECT_EQ(s.search("明月", smTitles), Titles{ansi("明月")});
    EXPECT_EQ(s.search("清风", smContents), Titles{ansi("明月")});
}

// Items of a folder come before the items after it, whatever the order the files were written.
TEST(SearchThread, HitsInTreeOrderThroughNestedFolders) {
    Searched s;
    TocNode *root = s.folder(nullptr, "root");
    TocNode *a = s.folder(root, "a");
    s.item(a, "a1", "x");
    TocNode *b = s.folder(a, "b");
    s.item(b, "b1", "x");
    s.folder(b, "empty x");
    s.item(a, "a2", "x");
    s.item(root, "c", "x");
    s.item(nullptr, "top", "x");
    EXPECT_EQ(s.search("x", smContents), (Titles{"a1", "b1", "a2", "c", "top"}));
}

// Whatever an item names, the walk goes on to the next one, and without blocking.
TEST(SearchThread, ItemsNamingFifosFoldersAndNothingAreSkipped) {
    Searched s;
    const std::string fifo = s.dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    TocNode *root = s.folder(nullptr, "root");
    s.itemAt(root, "fifo", fifo);
    s.itemAt(root, "dir", s.dir.path());
    s.item(root, "gone", nullptr);
    s.item(root, "empty", "");
    s.item(root, "last", "x");
    EXPECT_EQ(s.search("x", smContents), Titles{"last"});
}

TEST(SearchThread, BlankTextStartsNothingAndTrimmedTextIsSearched) {
    Searched s;
    s.item(nullptr, "t", "甲");
    EXPECT_FALSE(s.start(" \t　 ", smContents));
    EXPECT_FALSE(s.thread->Busy());
    EXPECT_EQ(s.search("  甲　", smContents), Titles{"t"});
    FSearchJob noTree;
    noTree.SearchText = ansi("甲");
    EXPECT_FALSE(s.thread->StartSearch(noTree));
}

// A stop ends the walk after the item being tested; what was found stays, and the end of the
// search is still told.
TEST(SearchThread, StopKeepsTheHitsSoFar) {
    Searched s;
    for (int i = 0; i < 10; ++i)
        s.item(nullptr, "t" + std::to_string(i), "x");
    FSearchThd *thread = s.thread.get();
    thread->OnItem = [thread](const TocNode *item) {
        if (item->text() == "t2") thread->RequestStop();
    };
    EXPECT_EQ(s.search("x", smContents), (Titles{"t0", "t1", "t2"}));
    EXPECT_TRUE(thread->LastStats().stopped);
    EXPECT_EQ(thread->LastStats().items, 3u);
    // The next search starts afresh.
    thread->OnItem = nullptr;
    EXPECT_EQ(s.search("x", smContents).size(), 10u);
    EXPECT_FALSE(thread->LastStats().stopped);
}

// The files are read ahead on several cores, yet the hits come in tree order, each exactly
// once, with its own context: a slow file early in the tree holds back none of the order.
TEST(SearchThread, ReadAheadKeepsTreeOrder) {
    Searched s;
    Titles expected;
    std::string big(std::string(1 << 20, 'a'));
    for (int i = 0; i < 3000; ++i) {
        const std::string title = "t" + std::to_string(i);
        const bool hit = i % 7 == 3 || i == 5;
        TocNode *parent = i % 500 == 0 ? s.folder(nullptr, "f" + title) : nullptr;
        s.item(parent, title, i == 5 ? (big + "明月").c_str() : hit ? "清风明月" : "清风");
        if (hit) expected.push_back(title);
    }
    EXPECT_EQ(s.search("明月", smContents), expected);
    EXPECT_EQ(s.thread->LastStats().items, 3000u);
    EXPECT_EQ(s.thread->LastStats().hits, expected.size());
}

// However early the stop comes, the search ends once, with the hits of the items it tested.
TEST(SearchThread, StopAtOnceStillEnds) {
    Searched s;
    for (int i = 0; i < 1000; ++i)
        s.item(nullptr, "t" + std::to_string(i), nullptr);
    ASSERT_TRUE(s.start("t", smTitles));
    s.thread->RequestStop();
    EXPECT_FALSE(s.start("t", smTitles)); // one search at a time
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.done == 1; }, 20000));
    EXPECT_FALSE(s.thread->Busy());
    EXPECT_EQ(s.hits.size(), s.thread->LastStats().items);
    for (size_t i = 0; i < s.hits.size(); ++i)
        ASSERT_EQ(s.hits[i], "t" + std::to_string(i));
    QCoreApplication::processEvents();
    EXPECT_EQ(s.done, 1);
}

// The owner goes while the thread is in mid-walk: the thread stops and joins, and nothing it
// had found reaches anyone afterwards.
TEST(SearchThread, DestroyedInMidSearch) {
    Searched s;
    for (int i = 0; i < 5; ++i)
        s.item(nullptr, "t" + std::to_string(i), nullptr);
    std::atomic<bool> held{false};
    FSearchThd *thread = s.thread.get();
    thread->OnItem = [thread, &held](const TocNode *item) {
        if (item->text() != "t2") return;
        held = true;
        while (!thread->StopRequest())
            std::this_thread::yield();
    };
    ASSERT_TRUE(s.start("t", smTitles));
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }, 20000));
    s.thread.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(s.done, 0);
    EXPECT_LE(s.hits.size(), 2u);
}

// The thread is held in mid-walk until the user-interface thread has handled timer ticks and
// the first hit: were the search run on that thread, neither could happen.
TEST(SearchThread, UserInterfaceKeepsRunningWhileItSearches) {
    Searched s;
    for (int i = 0; i < 5; ++i)
        s.item(nullptr, "t" + std::to_string(i), "x");
    std::atomic<int> ticks{0};
    std::atomic<size_t> delivered{0};
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        delivered = s.hits.size();
    });
    timer.start(1);
    FSearchThd *thread = s.thread.get();
    thread->OnItem = [&, thread](const TocNode *item) {
        if (item->text() != "t3") return;
        while ((ticks < 3 || delivered < 1) && !thread->StopRequest())
            std::this_thread::yield();
    };
    ASSERT_TRUE(s.start("x", smContents));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.done == 1; }, 20000));
    EXPECT_GE(ticks.load(), 3);
    EXPECT_EQ(s.hits.size(), 5u);
}

} // namespace
