// The catalog cache: a load from it gives what parsing gives, over every kind of catalog the
// tests hold, and it is used only while it and the files it came from are as they were.
#include "catalog/catacache.h"
#include "catalog/cataload.h"

#include "loadresult.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using testsupport::TempDir;

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

std::string xml(std::string_view body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + std::string(body);
}

void writeAll(const TempDir &dir, const Files &files) {
    for (const auto &[name, bytes] : files)
        dir.write(name, bytes);
}

std::vector<std::string> filesIn(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *d = ::opendir(folder.c_str())) {
        while (const dirent *e = ::readdir(d))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

// The catalogs of the collections the repository holds: the bundled sample and the fuzzing
// corpus (a toc.ini where the input starts with '[', as the fuzzer reads it).
TEST(CatalogCache, GivesWhatParsingGivesForTheCollectionsTheRepositoryHolds) {
    {
        SCOPED_TRACE("data/sample");
        TempDir dir, cache;
        std::filesystem::copy(LUMVEX_SOURCE_DIR "/data/sample", dir.path() + "sample",
                              std::filesystem::copy_options::recursive);
        testsupport::backdate(dir.path());
        expectCacheGivesTheSame(dir.path() + "sample/", cache.path());
    }
    const std::string corpus = LUMVEX_SOURCE_DIR "/tests/fuzz/corpus/fuzz_catalog/";
    const std::vector<std::string> inputs = filesIn(corpus);
    ASSERT_FALSE(inputs.empty());
    for (const std::string &name : inputs) {
        SCOPED_TRACE(name);
        const std::string bytes = testsupport::readFile(corpus + name);
        TempDir dir, cache;
        // Two levels down, so that the folders its lines lead up to are the test's own too.
        dir.write(std::string("c/d/") + (!bytes.empty() && bytes[0] == '[' ? "toc.ini" : "toc.xml"),
                  bytes);
        testsupport::backdate(dir.path());
        expectCacheGivesTheSame(dir.path() + "c/d/", cache.path());
    }
}

// Loads that stop at a limit, and catalogs whose home pages open, in the order they opened.
TEST(CatalogCache, GivesWhatParsingGivesForLimitsAndHomePages) {
    struct Row {
        const char *name;
        Files files;
        int maxFolderLoads = 1000;
        size_t maxNodes = 10'000'000;
    };
    Files doubling;
    for (int i = 0; i < 12; ++i) {
        const std::string next = "../f" + std::to_string(i + 1);
        doubling.push_back(
            {"f" + std::to_string(i) + "/toc.ini", "[toc]\n" + next + "=a\n" + next + "=b\n"});
    }
    doubling.push_back({"f12/toc.ini", "[toc]\nx.txt=X\n"});
    const Row rows[] = {
        {"folder listed over and over", doubling, 8},
        {"node limit inside a dir",
         {{"f0/toc.xml", xml(R"(<TOC NAME="T"><ITEM FILE="a">A</ITEM><DIR NAME="D" DIRNAME="d">)"
                             R"(<ITEM FILE="c">C</ITEM><ITEM FILE="e">E</ITEM></DIR></TOC>)")}},
         1000,
         3},
        {"an encoding of no known name keeps the earlier code",
         {{"f0/toc.xml",
           xml(R"(<TOC NAME="T" ENCODING="Shift-JIS"><ITEM FILE="a">A</ITEM></TOC>)")}}},
        {"home pages of nested catalogs, each under its own values",
         {{"f0/toc.ini", "[this]\ntitle=Top\n[toc]\none=1\ntwo=2\nz.txt=Z\n"},
          {"f0/one/toc.xml", xml(R"(<TOC NAME="One" HOME="h1.txt" ENCODING="UTF-8"/>)")},
          {"f0/two/toc.xml",
           xml(R"(<TOC NAME="Two" HOME="h2.txt"><ITEM FILE="t">T</ITEM></TOC>)")}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir, cache;
        writeAll(dir, row.files);
        testsupport::backdate(dir.path());
        expectCacheGivesTheSame(dir.path() + "f0/", cache.path(), row.maxFolderLoads, row.maxNodes);
    }
}

// A collection of every kind of catalog file: a toc.ini whose lines name a sub-catalog, an
// item and a folder without a catalog.
const Files kNested = {
    {"toc.ini", "[this]\ntitle=Top\n[toc]\nvol=Vol\na.txt=A\nplain=P\n"},
    {"vol/toc.xml", xml(R"(<TOC NAME="V" HOME="h.txt"><DIR NAME="D" DIRNAME="d">)"
                        R"(<ITEM FILE="x.txt">X</ITEM></DIR></TOC>)")},
    {"plain/readme.txt", "no catalog here"},
    {"other/toc.xml", xml(R"(<TOC NAME="Elsewhere"><ITEM FILE="o">O</ITEM></TOC>)")},
};

struct Loader {
    std::string folder, cacheFolder;
    LoadResult load(bool cached) const {
        FTocCatalog c;
        presetValues(c);
        c.Directory = folder;
        if (cached) c.CacheFolder = cacheFolder;
        return loadAndRecord(c);
    }
    std::string entry() const { return CatalogCacheFile(cacheFolder, folder); }
};

void setTimes(const std::string &path, const struct stat &like) {
    const timespec times[2] = {like.st_atim, like.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void touchNow(const std::string &path) {
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void rewrite(const std::string &path, std::string bytes) {
    testsupport::writeFile(path, bytes);
}

void flipByte(const std::string &file, long fromEnd) {
    std::string bytes = testsupport::readFile(file);
    ASSERT_GT(static_cast<long>(bytes.size()), fromEnd);
    bytes[bytes.size() - static_cast<size_t>(fromEnd)] ^= 0x20;
    rewrite(file, bytes);
}

void cut(const std::string &file, size_t keep) {
    ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(keep)), 0);
}

// After a change, the next load parses and gives what a parse gives, and the one after comes
// from the new entry that load made.
TEST(CatalogCache, AnyChangeMeansTheNormalLoadAndANewEntry) {
    struct Row {
        const char *change;
        std::function<void(const TempDir &dir, const Loader &l)> make;
    };
    const Row rows[] = {
        {"nested toc.xml touched",
         [](const TempDir &d, const Loader &) { touchNow(d.file("vol/toc.xml")); }},
        {"nested toc.xml rewritten, same size, its times put back",
         [](const TempDir &d, const Loader &) {
             struct stat st {};
             ASSERT_EQ(::stat(d.file("vol/toc.xml").c_str(), &st), 0);
             std::string bytes = testsupport::readFile(d.file("vol/toc.xml"));
             bytes.replace(bytes.find("NAME=\"V\""), 8, "NAME=\"W\"");
             rewrite(d.file("vol/toc.xml"), bytes);
             setTimes(d.file("vol/toc.xml"), st);
         }},
        {"nested toc.xml grows",
         [](const TempDir &d, const Loader &) {
             rewrite(d.file("vol/toc.xml"),
                     xml(R"(<TOC NAME="V2"><ITEM FILE="n">New</ITEM></TOC>)"));
         }},
        {"toc.ini gains a line",
         [](const TempDir &d, const Loader &) {
             rewrite(d.file("toc.ini"),
                     "[this]\ntitle=Top\n[toc]\nvol=Vol\na.txt=A\nplain=P\nb=B\n");
         }},
        {"a toc.xml appears beside the toc.ini",
         [](const TempDir &d, const Loader &) {
             d.write("toc.xml", xml(R"(<TOC NAME="Now xml"/>)"));
         }},
        {"a folder without a catalog gets one",
         [](const TempDir &d, const Loader &) {
             d.write("plain/toc.xml", xml(R"(<TOC NAME="Plain now"/>)"));
         }},
        {"an item's name becomes a folder",
         [](const TempDir &d, const Loader &) {
             ASSERT_EQ(::mkdir(d.file("a.txt").c_str(), 0755), 0);
         }},
        {"a sub-catalog's folder goes",
         [](const TempDir &d, const Loader &) { std::filesystem::remove_all(d.file("vol")); }},
        {"a sub-catalog's folder becomes a link to another",
         [](const TempDir &d, const Loader &) {
             std::filesystem::remove_all(d.file("vol"));
             ASSERT_EQ(::symlink(d.file("other").c_str(), d.file("vol").c_str()), 0);
         }},
        {"a byte of a title in the entry flipped",
         [](const TempDir &, const Loader &l) { flipByte(l.entry(), 3); }},
        {"a byte of what the entry was made from flipped",
         [](const TempDir &, const Loader &l) {
             const std::string bytes = testsupport::readFile(l.entry());
             flipByte(l.entry(), static_cast<long>(bytes.size() - 70));
         }},
        {"the entry cut short by a byte",
         [](const TempDir &, const Loader &l) {
             cut(l.entry(), testsupport::readFile(l.entry()).size() - 1);
         }},
        {"the entry cut to its header",
         [](const TempDir &, const Loader &l) { cut(l.entry(), 64); }},
        {"the entry empty", [](const TempDir &, const Loader &l) { cut(l.entry(), 0); }},
        {"a foreign file in the entry's place",
         [](const TempDir &, const Loader &l) { rewrite(l.entry(), std::string(4096, 'x')); }},
        {"another collection's entry in its place",
         [](const TempDir &d, const Loader &l) {
             Loader other{d.file("other/"), l.cacheFolder};
             other.load(true);
             ASSERT_EQ(::rename(other.entry().c_str(), l.entry().c_str()), 0);
         }},
        {"an entry of another version",
         [](const TempDir &, const Loader &l) {
             std::string bytes = testsupport::readFile(l.entry());
             bytes[8] = static_cast<char>(bytes[8] + 1);
             rewrite(l.entry(), bytes);
         }},
        {"a link in the entry's place",
         [](const TempDir &, const Loader &l) {
             const std::string copy = l.entry() + ".copy";
             rewrite(copy, testsupport::readFile(l.entry()));
             ASSERT_EQ(::unlink(l.entry().c_str()), 0);
             ASSERT_EQ(::symlink(copy.c_str(), l.entry().c_str()), 0);
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.change);
        TempDir dir, cache;
        writeAll(dir, kNested);
        testsupport::backdate(dir.path());
        const Loader l{dir.path(), cache.path()};
        ASSERT_FALSE(l.load(true).fromCache);
        ASSERT_TRUE(l.load(true).fromCache);

        row.make(dir, l);
        const LoadResult parsed = l.load(false);
        const LoadResult next = l.load(true);
        EXPECT_FALSE(next.fromCache) << "the change went unseen";
        EXPECT_TRUE(next == parsed) << describe(next) << "---\n" << describe(parsed);

        testsupport::backdate(dir.path());
        l.load(true);
        const LoadResult again = l.load(true);
        EXPECT_TRUE(again.fromCache) << "no new entry was made";
        EXPECT_TRUE(again == l.load(false));
    }
}

// Only entries of the user's own are read: anyone else's is foreign, whatever it holds.
TEST(CatalogCache, AnEntryOfAnotherUserIsNotRead) {
    TempDir dir, cache;
    writeAll(dir, kNested);
    testsupport::backdate(dir.path());
    const Loader l{dir.path(), cache.path()};
    l.load(true);
    ASSERT_TRUE(l.load(true).fromCache);
    ASSERT_EQ(::geteuid(), 0u) << "run the tests as root, as CI does: this case acts as two users";
    ASSERT_EQ(::chown(l.entry().c_str(), 65534, 65534), 0);
    EXPECT_FALSE(l.load(true).fromCache);
}

// A catalog file changed within the last seconds may change again in the same tick of the
// clock without its time showing it: such a load is not kept.
TEST(CatalogCache, ALoadOfAFreshlyChangedFileIsNotKept) {
    TempDir dir, cache;
    writeAll(dir, kNested);
    const Loader l{dir.path(), cache.path()};
    EXPECT_FALSE(l.load(true).fromCache);
    EXPECT_FALSE(l.load(true).fromCache);
    EXPECT_TRUE(filesIn(cache.path()).empty());
    testsupport::backdate(dir.path());
    l.load(true);
    EXPECT_TRUE(l.load(true).fromCache);
}

// The entry is the folder's, however it is spelt: another spelling reads it, with its own
// spelling in every path and message.
TEST(CatalogCache, AnotherSpellingOfTheFolderReadsTheSameEntry) {
    TempDir dir, cache;
    dir.write("real/toc.ini", "[this]\ntitle=T\n[toc]\nsub=S\nloop=L\n");
    dir.write("real/sub/toc.xml", xml(R"(<TOC NAME="S"><ITEM FILE="a">A</ITEM><ITEM/></TOC>)"));
    ASSERT_EQ(::symlink(dir.file("real").c_str(), dir.file("link").c_str()), 0);
    ASSERT_EQ(::symlink("..", dir.file("real/loop").c_str()), 0);
    testsupport::backdate(dir.path());
    const Loader real{dir.file("real/"), cache.path()};
    const Loader link{dir.file("link/"), cache.path()};
    EXPECT_EQ(real.entry(), link.entry());
    real.load(true);
    const LoadResult viaLink = link.load(true);
    EXPECT_TRUE(viaLink.fromCache);
    const LoadResult parsed = link.load(false);
    EXPECT_TRUE(viaLink == parsed) << describe(viaLink) << "---\n" << describe(parsed);
    ASSERT_FALSE(viaLink.messages.empty());
    EXPECT_EQ(viaLink.messages[0].rfind(dir.file("link/"), 0), 0u) << viaLink.messages[0];
}

// A cache that cannot be written costs nothing but the cache: the load is the normal one, with
// no message of its own.
TEST(CatalogCache, ACacheThatCannotBeWrittenIsPassedByQuietly) {
    struct Row {
        const char *fault;
        std::function<std::string(const TempDir &cache)> folder;
        size_t filesAfter; // in the folder holding the cache folder
    };
    const Row rows[] = {
        {"cache folder not writable", [](const TempDir &c) { return c.path(); }, 0},
        {"cache folder's place taken by a file",
         [](const TempDir &c) { return c.write("file", "x") + "/"; }, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.fault);
        TempDir dir, cache;
        writeAll(dir, kNested);
        // The other user must see the collection.
        for (const char *p : {"", "vol", "vol/", "plain", "other"})
            ::chmod(dir.file(p).c_str(), 0755);
        ::chmod(dir.path().c_str(), 0755);
        ::chmod(cache.path().c_str(), 0755);
        testsupport::backdate(dir.path());
        const Loader parse{dir.path(), ""};
        const Loader l{dir.path(), row.folder(cache)};
        LoadResult parsed, loaded;
        {
            testsupport::UnprivilegedScope as;
            parsed = parse.load(false);
            loaded = l.load(true);
        }
        EXPECT_FALSE(loaded.fromCache);
        EXPECT_TRUE(loaded == parsed) << describe(loaded) << "---\n" << describe(parsed);
        EXPECT_EQ(filesIn(cache.path()).size(), row.filesAfter);
    }
}

// The cache folder and the folder above it are made when missing, for the user alone.
TEST(CatalogCache, TheCacheFolderIsMadeForTheUserAlone) {
    TempDir dir, base;
    writeAll(dir, kNested);
    testsupport::backdate(dir.path());
    const Loader l{dir.path(), base.path() + "cache/Lumvex/"};
    l.load(true);
    EXPECT_TRUE(l.load(true).fromCache);
    struct stat st {};
    ASSERT_EQ(::stat(l.entry().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((base.path() + "cache/Lumvex").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(filesIn(base.path() + "cache/Lumvex/").size(), 1u) << "no temporary file left";
}

// What a writer killed before its rename left goes once it is old; a live writer's temporary
// and the cache folder's other files stay.
TEST(CatalogCache, TemporariesOfDeadWritersAreCleared) {
    TempDir dir, cache;
    writeAll(dir, kNested);
    testsupport::backdate(dir.path());
    const std::string dead = cache.write("catalog-0123456789abcdef.lvc.tmp4711", "half");
    const std::string live = cache.write("catalog-0123456789abcdef.lvc.tmp4712", "half");
    const std::string other = cache.write("index-0123456789abcdef.lvx.tmp4713", "x");
    testsupport::backdate(dead);
    testsupport::backdate(other);
    const Loader l{dir.path(), cache.path()};
    l.load(true);
    EXPECT_TRUE(l.load(true).fromCache);
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_TRUE(std::filesystem::exists(other));
}

// The nodes as the tool's title search walks them, without a tree: what the tree holds.
TEST(CatalogCache, AnImageWalksTheNodesOfTheTree) {
    TempDir dir, cache;
    writeAll(dir, kNested);
    testsupport::backdate(dir.path());
    FTocCatalog c;
    c.Directory = dir.path();
    c.CacheFolder = cache.path();
    c.OnMessage = [](const std::string &) {};
    c.loadCatalog();
    c.finishCacheEntry();
    const auto image = FCatalogImage::open(cache.path(), dir.path(), c.MaxFolderLoads, c.MaxNodes);
    ASSERT_NE(image, nullptr);
    std::vector<std::string> walked, tree;
    FCatalogImage::Cursor cursor;
    FCatalogImageNode node;
    while (image->nextNode(cursor, node))
        walked.push_back(std::to_string(node.parent) + (node.kind == nkItem ? " I " : " F ") +
                         std::string(node.title) + "|" + image->path(node));
    std::vector<const TocNode *> order;
    for (const TocNode *n = c.tree().first(); n; n = c.tree().next(n))
        order.push_back(n);
    for (const TocNode *n : order) {
        size_t parent = 0;
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] == n->parent()) parent = i + 1;
        tree.push_back(std::to_string(parent) + (n->data()->Kind == nkItem ? " I " : " F ") +
                       std::string(n->text()) + "|" + n->data()->Path());
    }
    EXPECT_EQ(walked, tree);
    EXPECT_EQ(image->nodeCount(), tree.size());
    EXPECT_EQ(image->result(), true);
}

} // namespace

namespace {

// Damage behind the checksums, as a crafted entry would hold: every byte of what follows the
// files' record in turn, each entry resealed. Each is refused or read into a tree that holds
// together; none may crash the load or read outside the entry.
TEST(CatalogCache, AnEntryDamagedBehindItsChecksumsIsRefusedOrReadSafely) {
    TempDir dir, cache;
    writeAll(dir, kNested);
    testsupport::backdate(dir.path());
    const Loader l{dir.path(), cache.path()};
    l.load(true);
    const std::string good = testsupport::readFile(l.entry());
    ASSERT_GT(good.size(), 200u);
    std::string probe = good;
    ASSERT_TRUE(CatalogCacheReseal(probe));
    ASSERT_EQ(probe, good) << "resealing a sound entry changes nothing";
    // The files' record comes first; damage there only makes the entry stale.
    const size_t from = good.find("toc.xml") + 7;
    ASSERT_NE(from, std::string::npos);
    size_t read = 0;
    for (size_t at = from; at < good.size(); ++at) {
        for (const unsigned char flip : {0xFF}) {
            std::string bad = good;
            bad[at] = static_cast<char>(bad[at] ^ flip);
            ASSERT_TRUE(CatalogCacheReseal(bad));
            testsupport::writeFile(l.entry(), bad);
            FTocCatalog c;
            c.Directory = dir.path();
            c.CacheFolder = cache.path();
            c.OnMessage = [](const std::string &) {};
            c.OnOpenHome = [](TocNode *root) { ASSERT_NE(root, nullptr); };
            c.loadCatalog();
            if (c.loadedFromCache()) ++read;
            size_t nodes = 0;
            for (const TocNode *n = c.tree().first(); n; n = c.tree().next(n)) {
                ASSERT_EQ(n->data()->TreeNode, n);
                ASSERT_EQ(c.tree().child(n->parent(), n->row()), n);
                ASSERT_LT(++nodes, 1000u);
                (void)n->data()->Path();
            }
        }
    }
    // Titles and names changed in place still make a sound tree.
    EXPECT_GT(read, 0u);
}

} // namespace
