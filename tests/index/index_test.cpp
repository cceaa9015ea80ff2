// The full-text index against its oracle, the search thread: the same small collections, the
// same needles, the same lists. Then what may go wrong around it: files changed after the
// build, a damaged or foreign index file, a build cut short or out of disk space.
#include "index/ftindex.h"
#include "index/ftservice.h"

#include "catalog/catanode.h"
#include "platform/codepage.h"
#include "search/fsearchunt.h"
#include "support/testsupport.h"

#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

using testsupport::ansi;

namespace {

// How a collection's files are written: the catalog's encoding code and the bytes of a text.
enum class EWrite { Ansi, Utf8, Utf8Mark, Utf16LE, Utf16LEMark, Utf16BE, Utf16BEMark, Utf7 };

// Goes through UTF-16 units, so a character beyond the basic plane comes out as two units, each in
// the byte order asked for. 明 is U+660E: 0E 66 in little-endian order, 66 0E in big-endian order.
// The mark is written in the same order as the units.
std::string utf16(const std::string &utf8, bool big, bool mark) {
    const std::u16string units = QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())).toStdU16String();
    std::string out;
    if (mark) out += big ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t u : units) {
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        out += big ? hi : lo;
        out += big ? lo : hi;
    }
    return out;
}

// Texts in UTF-8. They hold forms that folding joins (经 經, 发 發 髮, 后 後, 为 為 爲), a
// character CP936 lacks (𠀀, a reference in CP936 files), line breaks, a NUL byte, ASCII, and
// CP936 pairs whose second byte is an ASCII letter (丄 is 81 41, 'A' after a lead byte).
const std::vector<std::string> kTexts = {
    "明月几时有，把酒问青天。\r\n不知天上宫阙，今夕是何年。",
    "經云：阿彌陀佛。\r\n发愿往生，頭髮皆白。",
    "先后有序，後來居上。为善最乐，為人爲己。",
    "丄A丄B ABC 丂丄 abc123 𠀀字在此，𠀀。",
    "佛说阿弥陀经\r\n如是我闻：一时佛在舍卫国。",
    "空文件之外的短句。",
    "",
    "一\x01二\r三\n四 明月 明 月",
    "多行\r\n\r\n文本\r\n，末尾无换行",
    "無髮之人，發心向善；經過此地。",
    std::string("零") + '\0' + "字节之后的明月",
};

// A small collection that exists twice: as files in a temporary folder and as the tree that names
// them. The index and the search thread are both run on this one tree, so their hits can be
// compared as item numbers.
struct Collection {
    testsupport::TempDir dir;
    TocTree tree;
    int encoding = 0;

    Collection(EWrite how, const std::vector<std::string> &texts) {
        // Only the unmarked layouts tell the reader their encoding. The marked ones keep code 0,
        // the same as CP936 files, so that their mark alone has to reveal what they are.
        switch (how) {
        case EWrite::Utf8: encoding = 2; break;
        case EWrite::Utf16LE: encoding = 3; break;
        case EWrite::Utf16BE: encoding = 4; break;
        case EWrite::Utf7: encoding = 1; break;
        default: encoding = 0; break;
        }
        auto root = std::make_unique<FNode>();
        root->Kind = nkFolder;
        root->Path = dir.path();
        TocNode *top = tree.addChild(nullptr, "root", imgFolder, std::move(root));
        auto sub = std::make_unique<FNode>();
        sub->Kind = nkFolder;
        sub->Path = dir.path() + "sub/";
        TocNode *folder = tree.addChild(top, "sub", imgFolder, std::move(sub));
        for (size_t i = 0; i < texts.size(); ++i) {
            std::string bytes;
            const std::string &t = texts[i];
            switch (how) {
            // The conversion writes a character CP936 lacks as a reference, so 𠀀 becomes the nine
            // bytes [U+20000] in these files, while the Unicode layouts hold the character itself.
            case EWrite::Ansi: bytes = platform::utf8ToAnsi(t); break;
            case EWrite::Utf8: bytes = t; break;
            case EWrite::Utf8Mark: bytes = "\xEF\xBB\xBF" + t; break;
            case EWrite::Utf16LE: bytes = utf16(t, false, false); break;
            case EWrite::Utf16LEMark: bytes = utf16(t, false, true); break;
            case EWrite::Utf16BE: bytes = utf16(t, true, false); break;
            case EWrite::Utf16BEMark: bytes = utf16(t, true, true); break;
            // Written unchanged: texts for this layout have to be given in UTF-7 already.
            case EWrite::Utf7: bytes = t; break;
            }
            // Half the items in a sub-folder, so tree order is not file order.
            const std::string name = (i % 2 ? "sub/" : "") + std::to_string(i) + ".txt";
            add(i % 2 ? folder : top, "t" + std::to_string(i), dir.write(name, bytes));
        }
        // An item whose file does not exist, so that item numbers must stay right across a gap.
        // Tests that need a file to appear later write none.txt.
        add(top, "missing", dir.path() + "none.txt");
        settle();
    }
    // Changes the tree only and writes no file, so an item can name a missing file or one that
    // another item names too. A null parent puts the item at the top level.
    void add(TocNode *parent, const std::string &title, const std::string &path) {
        auto node = std::make_unique<FNode>();
        node->Kind = nkItem;
        node->Path = path;
        tree.addChild(parent, title, imgItem, std::move(node));
    }
    // Files just written are too new to be held; these are dated back as if written earlier.
    void settle() const { backdate(dir.path()); }
    // The folder must end in a slash, since names are appended to it directly. It works down
    // through sub-folders and leaves the times of the folders themselves alone.
    static void backdate(const std::string &folder) {
        DIR *d = ::opendir(folder.c_str());
        if (!d) return;
        while (dirent *e = ::readdir(d)) {
            const std::string name = e->d_name;
            // Without this the walk would enter the folder itself again, and its parent, without
            // end.
            if (name == "." || name == "..") continue;
            const std::string path = folder + name;
            struct stat st {};
            if (::stat(path.c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                backdate(path + "/");
                continue;
            }
            // Each file moves back 60 seconds from its own time, so a second call moves it another
            // 60. The modification time is used for the access time too.
            struct timespec times[2] = {{st.st_mtim.tv_sec - 60, st.st_mtim.tv_nsec},
                                        {st.st_mtim.tv_sec - 60, st.st_mtim.tv_nsec}};
            ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        }
        ::closedir(d);
    }
    // Folders are passed over without being counted, which gives the numbering the index reports
    // its hits in. An unknown title gives SIZE_MAX, a number no item has.
    size_t itemNumber(const std::string &title) const {
        size_t i = 0;
        for (const TocNode *n = tree.first(); n; n = tree.next(n)) {
            if (!n->data() || n->data()->Kind != nkItem) continue;
            if (n->text() == title) return i;
            ++i;
        }
        return SIZE_MAX;
    }
    // Made afresh from the tree at each call, so an item added after a build shows up in the next
    // source but not in the index already written.
    FIndexSource source() const { return FIndexSource::FromTree(tree, dir.path(), encoding); }
    // Inside the collection's own folder, so each collection has an index of its own and tests do
    // not meet in a shared cache.
    std::string indexFile() const { return dir.path() + "cache/index.lvx"; }
    bool build() const { return BuildIndex(source(), indexFile()).Ok; }

    // The thread's hits, as item numbers in tree order.
    std::vector<size_t> thread(const std::string &text, bool fold) const {
        // The position in this list is the item's number. It is gathered in the same walk and by
        // the same test as in itemNumber, so the two agree.
        std::vector<const FNode *> items;
        for (const TocNode *n = tree.first(); n; n = tree.next(n))
            if (n->data() && n->data()->Kind == nkItem) items.push_back(n->data());
        FSearchThd t;
        std::vector<size_t> hits;
        bool done = false;
        QObject::connect(&t, &FSearchThd::OnFound, [&](FSearchThd *, FNode *node) {
            // A node that is not in the list gives items.size(), one past the last number, and so
            // shows up as a difference from the expected hits.
            hits.push_back(static_cast<size_t>(std::find(items.begin(), items.end(), node) - items.begin()));
        });
        QObject::connect(&t, &FSearchThd::OnDone, [&](FSearchThd *) { done = true; });
        FSearchJob job;
        job.SearchText = text;
        job.Tree = &tree;
        job.SearchMode = smContents;
        job.Encoding = encoding;
        job.SearchFold = fold;
        // A search that is refused gives an empty list. Tests that compare two lists therefore
        // also check somewhere that the thread found something.
        if (!t.StartSearch(std::move(job))) return {};
        // The wait keeps the event loop running until OnDone is heard. After 20 seconds the test
        // is marked as failed, and the hits gathered so far are still returned.
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
        return hits;
    }
    // Freshness is looked up anew at each call, so a file changed since the build is noticed by
    // the very next search. The ok result tells an index that declined to answer from one that
    // answered with no hits; both leave the list empty.
    std::vector<size_t> indexed(const FTextIndex &index, const std::string &text, bool fold,
                                bool *ok = nullptr) const {
        const FIndexState state = CheckFreshness(index);
        std::vector<size_t> hits;
        const bool answered = FIndexSearch(index, state, text, fold, [&](size_t i, const std::string &) {
            hits.push_back(i);
            return true;
        });
        if (ok) *ok = answered;
        return hits;
    }
};

// Needles drawn from the texts: 1 to 10 characters (a reference is one), at random places.
std::vector<std::string> needlesFrom(const std::vector<std::string> &texts, std::mt19937 &rng) {
    std::vector<std::string> out;
    for (const std::string &t : texts) {
        const std::string a = platform::utf8ToAnsi(t);
        // The text is split into whole characters first, so that a drawn needle starts and ends
        // between characters. Needles that cut a pair in two are left to edgeNeedles.
        std::vector<std::string> chars;
        for (size_t i = 0; i < a.size();) {
            size_t len = static_cast<unsigned char>(a[i]) >= 0x80 ? 2 : 1;
            // A reference counts as one character. For [U+20000] at position 0 the closing bracket
            // is at 8, which gives a length of 9.
            if (a[i] == '[' && a.compare(i, 3, "[U+") == 0) len = a.find(']', i) - i + 1;
            chars.push_back(a.substr(i, len));
            i += len;
        }
        // The empty text yields no needle, and taking a remainder by its zero characters below
        // would be undefined.
        if (chars.empty()) continue;
        for (int k = 0; k < 6; ++k) {
            // From 1 to 10 characters, cut short at the end of the text: a length of 10 drawn at
            // the fourth of five characters gives a needle of two.
            const size_t length = 1 + rng() % 10;
            const size_t start = rng() % chars.size();
            std::string n;
            for (size_t c = start; c < std::min(chars.size(), start + length); ++c)
                n += chars[c];
            out.push_back(n);
        }
    }
    return out;
}

// Needles that catch particular faults, each named after it.
struct Needle {
    const char *fault;
    std::string text;
};
// The needles are CP936 bytes, the form both searches take. A plain byte search shows why the
// first ones matter: 丄A丄 is 81 41 41 81 41, where the byte 41 occurs three times but the letter A
// stands only once.
std::vector<Needle> edgeNeedles() {
    return {
        {"a trail byte taken for the ASCII letter it looks like", "A"},
        {"a pair made of one character's trail and the next one's lead", "\x41\x81"},
        {"ASCII after a pair whose trail byte is ASCII", "AB"},
        {"a line break inside the needle", "\r\n"},
        {"a line break between characters", ansi("有，把酒")},
        {"text spanning a line break", ansi("年。\r\n不")},
        {"a literal reference", "[U+20000]"},
        {"a reference beside a character", ansi("[U+20000]字")},
        {"a needle ending in a lone lead byte", ansi("明月").substr(0, 3)},
        {"a needle absent everywhere", ansi("不存在之词")},
        {"a needle of one absent character", ansi("鑫")},
        {"a control character", "\x01"},
        {"a needle of forms that folding joins", ansi("经发后为")},
        {"a three-way fold", ansi("发")},
        {"a fold whose other form is a reference in CP936", ansi("头发")},
        {"a needle longer than every text", std::string(200, 'a')},
    };
}

struct Layout {
    const char *name;
    EWrite how;
};

// Builds one index for each layout and asks it every needle twice, with folding and without. The
// thread reads the files themselves, so its list is the expected one, and the order of the hits
// has to agree as well.
TEST(TextIndex, ListsEveryHitTheSearchThreadListsInEachEncoding) {
    const Layout layouts[] = {
        {"CP936 files", EWrite::Ansi},
        {"UTF-8 by the catalog's code", EWrite::Utf8},
        {"UTF-8 by its mark under code 0", EWrite::Utf8Mark},
        {"UTF-16LE by the catalog's code", EWrite::Utf16LE},
        {"UTF-16LE by its mark under code 0", EWrite::Utf16LEMark},
        {"UTF-16BE by the catalog's code", EWrite::Utf16BE},
        {"UTF-16BE by its mark under code 0", EWrite::Utf16BEMark},
    };
    // A fixed seed repeats the same needles in each run, so a failure can be reproduced. The
    // generator is shared by the layouts, so each of them draws different needles; adding or
    // moving a layout changes the draws of those after it.
    std::mt19937 rng(20240522);
    for (const Layout &l : layouts) {
        SCOPED_TRACE(l.name);
        Collection c(l.how, kTexts);
        ASSERT_TRUE(c.build());
        FTextIndex index;
        ASSERT_TRUE(index.open(c.indexFile()));
        // Opening checks less than this does: damage in the body can pass open and is found only
        // here.
        ASSERT_TRUE(index.verifyBody());
        std::vector<Needle> needles = edgeNeedles();
        for (const std::string &n : needlesFrom(kTexts, rng))
            needles.push_back({"a needle drawn from the texts", n});
        // Counts searches with hits, not needles. The 16 edge needles and 60 drawn ones, six from
        // each of the ten texts that are not empty, make 152 searches, of which more than 76 must
        // find something.
        size_t found = 0;
        for (const Needle &n : needles) {
            for (const bool fold : {false, true}) {
                SCOPED_TRACE(std::string(n.fault) + (fold ? ", folded: " : ": ") + platform::ansiToUtf8(n.text));
                const std::vector<size_t> expected = c.thread(n.text, fold);
                bool ok = false;
                // The ok flag is checked apart from the list, because an index that declined would
                // agree with the thread wherever nothing is to be found.
                EXPECT_EQ(c.indexed(index, n.text, fold, &ok), expected);
                EXPECT_TRUE(ok);
                found += !expected.empty();
            }
        }
        // The needles must find something, or equal empty lists would prove nothing.
        EXPECT_GT(found, needles.size());
    }
}

TEST(TextIndex, Utf7FilesAreSearchedAsDecoded) {
    // 日本語 and 明月 in UTF-7.
    Collection c(EWrite::Utf7, {"Hi +ZeVnLIqe-.", "+Zg5nCA-", "plain"});
    ASSERT_TRUE(c.build());
    FTextIndex index;
    ASSERT_TRUE(index.open(c.indexFile()));
    // The last needle is a piece of the encoded form of 明月. It stands in the file's bytes but not
    // in the decoded text, so a search of the raw bytes would list a file for it.
    for (const std::string &n : {ansi("明月"), ansi("日本"), std::string("Hi"), std::string("+Zg5")})
        EXPECT_EQ(c.indexed(index, n, false), c.thread(n, false)) << platform::ansiToUtf8(n);
    EXPECT_FALSE(c.thread(ansi("明月"), false).empty());
}

// What changes between a build and a query, each change named after the fault it would show.
TEST(TextIndex, AChangedCollectionIsSearchedAsItIsNow) {
    // The change is applied after the index has been opened, so it falls between the build and the
    // query. The needle is in CP936.
    struct Change {
        const char *fault;
        std::function<void(Collection &)> apply;
        std::string needle;
    };
    const auto rewrite = [](Collection &c, const std::string &name, const std::string &utf8) {
        // Written as CP936, so it suits only a collection laid out that way. The file is not dated
        // back and therefore carries a new time. 明月 to 明日 swaps one two-byte character for
        // another, which keeps the size.
        testsupport::writeFile(c.dir.file(name), ansi(utf8));
    };
    const std::vector<Change> changes = {
        {"a file rewritten in place, same size, found by its new words",
         [&](Collection &c) { rewrite(c, "0.txt", "明日几时有，把酒问青天。\r\n不知天上宫阙，今夕是何年。"); }, ansi("明日")},
        {"a file rewritten in place, old words still listed",
         [&](Collection &c) { rewrite(c, "0.txt", "明日几时有，把酒问青天。\r\n不知天上宫阙，今夕是何年。"); }, ansi("明月")},
        {"a file grown", [&](Collection &c) { rewrite(c, "2.txt", "先后有序，後來居上。新增一句话"); }, ansi("新增")},
        {"a file removed", [](Collection &c) { ::unlink(c.dir.file("4.txt").c_str()); }, ansi("阿弥陀")},
        {"a file added where the catalog named none",
         [&](Collection &c) { rewrite(c, "none.txt", "新来的文件：明月"); }, ansi("明月")},
        {"a file renamed away and another renamed in its place",
         [](Collection &c) {
             ::rename(c.dir.file("0.txt").c_str(), c.dir.file("gone.txt").c_str());
             ::rename(c.dir.file("5.txt").c_str(), c.dir.file("0.txt").c_str());
         },
         ansi("短句")},
        {"a file of the same size and time renamed in over another",
         [&](Collection &c) {
             // Both files exist at the same time before the rename, so they have different inode
             // numbers. Once size and modification time are made equal, that number and the change
             // time are what still tell them apart.
             const std::string was = c.dir.file("0.txt"), other = c.dir.file("same.txt");
             struct stat st {};
             ASSERT_EQ(::stat(was.c_str(), &st), 0);
             std::string words = ansi("换了一篇");
             // Padded with spaces to the old file's exact size; the four characters alone take
             // eight bytes.
             words.resize(static_cast<size_t>(st.st_size), ' ');
             testsupport::writeFile(other, words);
             // Taken from the stat made before the new file was written, and set only after the
             // writing, which would otherwise renew the time.
             const struct timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
             ASSERT_EQ(::rename(other.c_str(), was.c_str()), 0);
         },
         ansi("换了")},
    };
    for (const Change &ch : changes) {
        SCOPED_TRACE(ch.fault);
        // A new collection for each change, so that no change is seen on top of an earlier one.
        Collection c(EWrite::Ansi, kTexts);
        ASSERT_TRUE(c.build());
        FTextIndex index;
        ASSERT_TRUE(index.open(c.indexFile()));
        ch.apply(c);
        const FIndexState state = CheckFreshness(index);
        // The change itself must be noticed. Equal lists alone would not show that for a needle
        // whose hits the change leaves as they were.
        EXPECT_GE(state.ChangedCount, 1u);
        EXPECT_EQ(c.indexed(index, ch.needle, false), c.thread(ch.needle, false));
    }
}

TEST(TextIndex, ACatalogChangedOrAnotherTreeIsNotTakenForTheIndexed) {
    Collection c(EWrite::Ansi, kTexts);
    ASSERT_TRUE(c.build());
    FTextIndex index;
    ASSERT_TRUE(index.open(c.indexFile()));
    // The unchanged state is checked first, so that the differences found below come from what the
    // test does and were not there from the start.
    EXPECT_TRUE(index.sameItems(c.source()));
    EXPECT_FALSE(CheckFreshness(index).CatalogChanged);
    // A catalog file missing at the build appearing under another case of its name, as a
    // collection made on a case-insensitive system names it.
    testsupport::writeFile(c.dir.file("TOC.XML"), "<TOC></TOC>");
    EXPECT_TRUE(CheckFreshness(index).CatalogChanged);
    ::unlink(c.dir.file("TOC.XML").c_str());
    testsupport::writeFile(c.dir.file("toc.xml"), "<TOC></TOC>");
    EXPECT_TRUE(CheckFreshness(index).CatalogChanged);
    // The new item names a file the index already covers, so no text is new: the list of items is
    // the only thing that differs.
    c.add(nullptr, "one more", c.dir.file("0.txt"));
    EXPECT_FALSE(index.sameItems(c.source()));
    FIndexSource other = c.source();
    other.Encoding = 2;
    EXPECT_FALSE(index.sameItems(other));
}

TEST(TextIndex, AFileWrittenJustBeforeItIsReadIsNotHeld) {
    Collection c(EWrite::Ansi, kTexts);
    FBuildOptions options;
    // Its time may still be the one a write in the same tick would leave.
    testsupport::writeFile(c.dir.file("0.txt"), ansi("刚刚写入"));
    // The constructor dated the files back, and only 0.txt has been written since, so it is the
    // one file that is too new when the build reads it.
    ASSERT_TRUE(BuildIndex(c.source(), c.indexFile(), options).Ok);
    FTextIndex index;
    ASSERT_TRUE(index.open(c.indexFile()));
    const size_t fresh = c.itemNumber("t0"), settled = c.itemNumber("t2");
    // Not held means that the index does not vouch for the stored text of this item. The search
    // below must still find the item by reading the file.
    EXPECT_FALSE(index.itemHeld(fresh));
    EXPECT_TRUE(index.itemHeld(settled));
    EXPECT_EQ(c.indexed(index, ansi("刚刚"), false), std::vector<size_t>{fresh});
}

// Changes one byte in place and leaves the size alone, so only a check of the content can notice
// it. It returns nothing because the ASSERT macros need a void function.
void flipByte(const std::string &file, off_t at) {
    const int fd = ::open(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    unsigned char b = 0;
    ASSERT_EQ(::pread(fd, &b, 1, at), 1);
    // Flipping a bit changes the byte whatever its value was; writing a fixed value could leave it
    // as it is.
    b ^= 0x20;
    ASSERT_EQ(::pwrite(fd, &b, 1, at), 1);
    ::close(fd);
}

// Damage can be caught in two places: open refuses the file, or open accepts it and verifyBody
// then fails. The table says which one is expected for each kind, and a build over the damaged
// file must then give a whole index.
TEST(TextIndex, ADamagedTruncatedOrForeignFileIsNeverTrusted) {
    struct Damage {
        const char *fault;
        std::function<void(const std::string &file)> apply;
        bool opens; // the header still holds; the body's checksums catch it
    };
    const std::vector<Damage> damages = {
        {"a truncated file", [](const std::string &f) { ASSERT_EQ(::truncate(f.c_str(), 4096), 0); }, false},
        {"a byte cut off the end",
         [](const std::string &f) {
             struct stat st {};
             ::stat(f.c_str(), &st);
             ASSERT_EQ(::truncate(f.c_str(), st.st_size - 1), 0);
         },
         false},
        {"a foreign file", [](const std::string &f) { testsupport::writeFile(f, "not an index at all"); }, false},
        {"an empty file", [](const std::string &f) { testsupport::writeFile(f, ""); }, false},
        {"a damaged header", [](const std::string &f) { flipByte(f, 20); }, false},
        {"a damaged stored text", [](const std::string &f) { flipByte(f, 300); }, true},
        {"a damaged dictionary entry",
         [](const std::string &f) {
             struct stat st {};
             ::stat(f.c_str(), &st);
             // Counted from the end because the file's length depends on the texts. Here the
             // damage is left for verifyBody to find, while a flip of the very last byte, in the
             // next but one kind, already makes open fail.
             flipByte(f, st.st_size - 40);
         },
         true},
        {"a damaged checksum table",
         [](const std::string &f) {
             struct stat st {};
             ::stat(f.c_str(), &st);
             flipByte(f, st.st_size - 1);
         },
         false},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.fault);
        Collection c(EWrite::Ansi, kTexts);
        ASSERT_TRUE(c.build());
        d.apply(c.indexFile());
        FTextIndex index;
        const bool opened = index.open(c.indexFile());
        EXPECT_EQ(opened, d.opens);
        if (opened) {
            EXPECT_FALSE(index.verifyBody());
        }
        // Rebuilt over it, the index is whole again.
        ASSERT_TRUE(c.build());
        // The same object is opened a second time, after a refused file or a damaged one, so
        // nothing of the first attempt may remain in it.
        ASSERT_TRUE(index.open(c.indexFile()));
        EXPECT_TRUE(index.verifyBody());
    }
}

// Counts hidden names such as .tmp too, since a temporary file left by a build might be one, and
// leaves out the folder itself and its parent. A folder that cannot be opened counts as 0.
size_t filesIn(const std::string &folder) {
    size_t n = 0;
    if (DIR *d = ::opendir(folder.c_str())) {
        while (dirent *e = ::readdir(d))
            n += e->d_name[0] != '.' || (e->d_name[1] && e->d_name[1] != '.');
        ::closedir(d);
    }
    return n;
}

TEST(TextIndex, AnInterruptedOrFailedBuildLeavesThePreviousIndexWhole) {
    Collection c(EWrite::Ansi, kTexts);
    ASSERT_TRUE(c.build());
    const std::string before = testsupport::readFile(c.indexFile());
    // Without a change, a build that ran to its end could write the same texts again, and the
    // comparison with the old bytes would say less. Dating the file back lets a build hold its new
    // text.
    testsupport::writeFile(c.dir.file("0.txt"), ansi("新的内容"));
    c.settle();

    std::atomic<bool> stop{false};
    FBuildOptions options;
    options.Stop = &stop;
    // The stop is raised at the first report of progress, so the build is already under way when
    // it meets the flag.
    options.Progress = [&stop](size_t, size_t) { stop = true; };
    const FBuildResult stopped = BuildIndex(c.source(), c.indexFile(), options);
    EXPECT_FALSE(stopped.Ok);
    // Stopped sets a build that was asked to end apart from one that failed; both leave Ok false.
    EXPECT_TRUE(stopped.Stopped);
    EXPECT_EQ(testsupport::readFile(c.indexFile()), before);
    // The one file is the index itself, so the stopped build has left no partial file beside it.
    EXPECT_EQ(filesIn(c.dir.path() + "cache/"), 1u);

    // A full disk: writes beyond a few kilobytes fail as they would on one.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards.
    small.rlim_cur = 2048;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit and the ignored signal hold for the whole process, so only the build runs under
    // them. Both are put back before the checks, whose own output could otherwise hit the limit.
    const FBuildResult full = BuildIndex(c.source(), c.indexFile(), {});
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(full.Ok);
    EXPECT_FALSE(full.Error.empty());
    EXPECT_EQ(testsupport::readFile(c.indexFile()), before);
    EXPECT_EQ(filesIn(c.dir.path() + "cache/"), 1u);
    // Equal bytes show that the file was not touched; opening it shows that it can still be used
    // after the two failed builds.
    FTextIndex index;
    EXPECT_TRUE(index.open(c.indexFile()));
    EXPECT_TRUE(index.verifyBody());
}

TEST(TextIndex, TheCacheFolderFollowsXdgAndKeysByTheCatalogFolder) {
    // Gives the test a home folder of its own, so the fallback checked at the end does not depend
    // on the user's real one.
    testsupport::TempHome home;
    ::setenv("XDG_CACHE_HOME", (home.home() + "cachehome").c_str(), 1); // over the home's own
    EXPECT_EQ(IndexCacheFolder(), home.home() + "cachehome/Lumvex/");
    // The closing slash makes no difference to the key, so a folder written either way finds the
    // same index.
    EXPECT_EQ(IndexFileFor("/a/b"), IndexFileFor("/a/b/"));
    EXPECT_NE(IndexFileFor("/a/b/"), IndexFileFor("/a/c/"));
    ::unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(IndexCacheFolder(), home.home() + ".cache/Lumvex/");
}

// A stop during an answer ends it as it ends the walk: what is listed is the start of the
// thread's list, however far the answer had got.
TEST(TextIndex, AStopEndsTheAnswerBeforeTheNextHit) {
    Collection c(EWrite::Ansi, kTexts);
    ASSERT_TRUE(c.build());
    FTextIndex index;
    ASSERT_TRUE(index.open(c.indexFile()));
    // One file matched directly among the held ones, so the stop meets both kinds of hit.
    testsupport::writeFile(c.dir.file("sub/1.txt"), ansi("經云：阿彌陀佛，明月。"));
    // A full stop occurs in many of the texts, including the rewritten one, which gives enough
    // hits to stop among.
    const std::string needle = ansi("。");
    const std::vector<size_t> whole = c.thread(needle, false);
    // The latest stop comes at the third hit, so a fourth is needed to show that something is held
    // back. It also keeps the iterators below inside the list.
    ASSERT_GE(whole.size(), 4u);
    const FIndexState state = CheckFreshness(index);
    ASSERT_EQ(state.ChangedCount, 1u);
    struct Case {
        const char *fault;
        size_t stopAt; // the hit whose delivery raises the stop; 0: raised before the answer
    };
    for (const Case &k : {Case{"a stop raised during the lists' work still lists a hit", 0},
                          Case{"a stop raised at a held hit goes on past it", 1},
                          Case{"a stop raised at the directly matched hit goes on past it", 2},
                          Case{"a stop raised at a later hit goes on past it", 3}}) {
        SCOPED_TRACE(k.fault);
        // For 0 the flag is already up when the search begins, so nothing may be listed at all.
        std::atomic<bool> stop{k.stopAt == 0};
        std::vector<size_t> got;
        // A stopped answer still returns true: false is for an index that declines, and a stop is
        // not that.
        EXPECT_TRUE(FIndexSearch(index, state, needle, false, [&](size_t i, const std::string &) {
            got.push_back(i);
            // Raised inside the delivery of the hit. The callback goes on returning true, so only
            // the flag can end the answer.
            if (got.size() == k.stopAt) stop = true;
            return true;
        }, &stop));
        // With a stop at 2 the result must be exactly the first two numbers of the thread's list:
        // no hit more, none missing, none out of order.
        EXPECT_EQ(got, std::vector<size_t>(whole.begin(), whole.begin() + static_cast<long>(k.stopAt)));
    }
}

// The reader's service on a collection, its index file in the collection's cache folder.
struct Served {
    // Held by reference, so the collection has to outlive this object.
    Collection &c;
    FIndexService service;
    int checks = 0;
    explicit Served(Collection &collection) : c(collection) {
        // The cache file and the short quiet time are set before attach is called, so the service
        // starts with them and keeps the index within the test's folder.
        service.CacheFile = c.indexFile();
        service.QuietMs = 300;
        // Counts the looks the service has finished. A test notes the number before a change and
        // waits for it to grow, which tells a new look from an earlier one.
        QObject::connect(&service, &FIndexService::Checked, [this](bool) { ++checks; });
    }
    void attach() {
        service.Attach(c.tree, c.dir.path(), c.encoding, true);
        // Waits for both conditions, so that a rebuild set off by attaching is over before the
        // test goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.Ready() && !service.Building(); }, 20000));
    }
    // The hits as the search thread is given them by the service.
    std::vector<size_t> answered(const std::string &text, bool fold) {
        // The same numbering as in Collection::thread, so the two lists can be compared directly.
        std::vector<const FNode *> items;
        for (const TocNode *n = c.tree.first(); n; n = c.tree.next(n))
            if (n->data() && n->data()->Kind == nkItem) items.push_back(n->data());
        std::vector<size_t> hits;
        const std::atomic<bool> stop{false};
        // Asks the object the search thread would be given, with a stop that is never raised. If
        // it declines, the test fails here and does not pass on an empty list.
        const bool ok = service.answer()->Answer(c.tree, text, c.encoding, fold, false, stop,
                                                 [&](FNode *node, std::string) {
            hits.push_back(static_cast<size_t>(std::find(items.begin(), items.end(), node) - items.begin()));
        });
        EXPECT_TRUE(ok) << "the index declined";
        return hits;
    }
    // Read from the file on disk and not from the service, so a new value proves that a rebuilt
    // index is in place. It is 0 when the file cannot be opened.
    int64_t builtAt() const {
        FTextIndex index;
        return index.open(c.indexFile()) ? index.info().BuiltAtNs : 0;
    }
    // The index file as the tool finds it: whole, and nothing to match directly.
    bool fileFresh() const {
        FTextIndex index;
        if (!index.open(c.indexFile())) return false;
        const FIndexState state = CheckFreshness(index);
        return !state.CatalogChanged && state.ChangedCount == 0;
    }
};

TEST(IndexService, AChangedCollectionIsRebuiltAndAnsweredAsTheThreadAnswersMeanwhileAndAfter) {
    // A change made while the service runs is asked about before and after the rebuild. One made
    // before it starts is asked about only afterwards, as attach waits for the rebuild.
    struct Change {
        const char *fault;
        bool beforeStart; // made while the reader was not running
        std::function<void(Collection &)> apply;
        std::string needle;
    };
    const std::vector<Change> changes = {
        {"a text rewritten while the reader runs", false,
         [](Collection &c) { testsupport::writeFile(c.dir.file("0.txt"), ansi("明日几时有，新的句子。")); },
         ansi("新的句子")},
        {"a text rewritten while the reader runs, its old words gone", false,
         [](Collection &c) { testsupport::writeFile(c.dir.file("0.txt"), ansi("明日几时有，新的句子。")); },
         ansi("青天")},
        {"a text in a sub-folder grown while the reader runs", false,
         [](Collection &c) { testsupport::writeFile(c.dir.file("sub/3.txt"), ansi("丄A丄B 又添一句明月")); },
         ansi("明月")},
        {"a text removed while the reader runs", false,
         [](Collection &c) { ::unlink(c.dir.file("4.txt").c_str()); }, ansi("阿弥陀")},
        {"the missing text written while the reader runs", false,
         [](Collection &c) { testsupport::writeFile(c.dir.file("none.txt"), ansi("后来的明月")); },
         ansi("明月")},
        {"a text rewritten while the reader was not running", true,
         [](Collection &c) {
             const std::string path = c.dir.file("2.txt");
             testsupport::writeFile(path, ansi("旧文换新文"));
             struct stat st {};
             ASSERT_EQ(::stat(path.c_str(), &st), 0);
             // Dated back so that the rebuild can hold the new text. The size still differs from
             // the one indexed: five characters, ten bytes, where there were forty.
             const struct timespec old[2] = {{st.st_mtim.tv_sec - 60, 0}, {st.st_mtim.tv_sec - 60, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
         },
         ansi("新文")},
    };
    for (const Change &ch : changes) {
        SCOPED_TRACE(ch.fault);
        Collection c(EWrite::Ansi, kTexts);
        ASSERT_TRUE(c.build());
        Served s(c);
        // Taken before the change and before attach, so a rebuild set off by either one gives a
        // different time.
        const int64_t first = s.builtAt();
        if (ch.beforeStart) ch.apply(c);
        s.attach();
        if (!ch.beforeStart) {
            ch.apply(c);
            // Asked straight after the change, without waiting for the service to report it. The
            // answer must be right even then.
            EXPECT_EQ(s.answered(ch.needle, false), c.thread(ch.needle, false)) << "before the rebuild";
        }
        ASSERT_TRUE(QTest::qWaitFor([&] {
            // All three are needed: the new file may be in place while the service is still at
            // work, and the count of changed files reaches 0 only when the service has taken the
            // new index into account.
            return s.builtAt() != first && !s.service.Building() && s.service.ChangedFiles() == 0;
        }, 20000));
        EXPECT_TRUE(s.fileFresh());
        EXPECT_EQ(s.answered(ch.needle, false), c.thread(ch.needle, false)) << "after the rebuild";
        // A second needle, with folding, tries the rebuilt index on words other than those that
        // were changed.
        EXPECT_EQ(s.answered(ansi("明"), true), c.thread(ansi("明"), true)) << "after the rebuild";
    }
}

TEST(IndexService, AFewChangesInALargerCollectionAreMatchedDirectlyWithoutARebuild) {
    std::vector<std::string> texts;
    // Whole rounds of the eleven texts are added until there are at least 128, which takes twelve
    // rounds and gives 132.
    while (texts.size() < 2 * 64)
        texts.insert(texts.end(), kTexts.begin(), kTexts.end());
    Collection c(EWrite::Ansi, texts);
    ASSERT_TRUE(c.build());
    // With the missing item there are 133. The threshold of 2 is what the rest relies on: one
    // changed file stays below it and a second one reaches it.
    ASSERT_EQ(FIndexService::RebuildThreshold(texts.size() + 1), 2u);
    Served s(c);
    s.attach();
    const int64_t first = s.builtAt();
    const int before = s.checks;
    testsupport::writeFile(c.dir.file("0.txt"), ansi("一个改动"));
    // Looked at, found below the rule, and left to direct matching.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.checks > before && s.service.ChangedFiles() == 1; }, 20000));
    EXPECT_FALSE(s.service.Building());
    // The index file is still the first one, so the answer below has to come from reading the
    // changed file directly.
    EXPECT_EQ(s.builtAt(), first);
    EXPECT_EQ(s.answered(ansi("改动"), false), c.thread(ansi("改动"), false));

    // The second change brings the count to the threshold. Now a rebuild is expected, after which
    // no file is left to match directly.
    testsupport::writeFile(c.dir.file("2.txt"), ansi("第二个改动"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.builtAt() != first && s.service.ChangedFiles() == 0; }, 20000));
    EXPECT_TRUE(s.fileFresh());
    EXPECT_EQ(s.answered(ansi("改动"), false), c.thread(ansi("改动"), false));
}

TEST(IndexService, ATextInAFolderThatCannotBeWatchedIsMatchedDirectly) {
    Collection c(EWrite::Ansi, kTexts);
    // Named by the catalog in a folder not there at the build, a name outside ASCII.
    c.add(nullptr, "far", c.dir.path() + ansi("新卷/远.txt"));
    ASSERT_TRUE(c.build());
    Served s(c);
    s.attach();
    // The folder appears only after the service has been attached. The name is given in UTF-8 here
    // and in CP936 in the tree, so the lookup has to convert it to find the file.
    c.dir.write("新卷/远.txt", ansi("远方的明月"));
    EXPECT_EQ(s.answered(ansi("远方"), false), c.thread(ansi("远方"), false));
    // Shows that the thread does find the file; otherwise two empty lists would have agreed above.
    EXPECT_FALSE(c.thread(ansi("远方"), false).empty());
}

TEST(IndexService, ACatalogChangedOnDiskIsNotRebuiltForTheTreeShown) {
    Collection c(EWrite::Ansi, kTexts);
    ASSERT_TRUE(c.build());
    Served s(c);
    s.attach();
    const int64_t first = s.builtAt();
    const int before = s.checks;
    // The text first: the look that sees it waits for the collection to settle, and the whole
    // pass after that sees the catalog, which no watch does.
    testsupport::writeFile(c.dir.file("0.txt"), ansi("新的句子"));
    testsupport::writeFile(c.dir.file("toc.ini"), "[toc]\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // One changed file would be enough for a rebuild in so small a collection, so a count that
        // stays at 1 with no build running shows that the service held back.
        return s.checks > before && s.service.ChangedFiles() == 1 && !s.service.Building();
    }, 20000));
    EXPECT_EQ(s.builtAt(), first) << "the index must not pair the tree's items with the new catalog";
    EXPECT_EQ(c.thread(ansi("新的句子"), false).size(), 1u);

    // Another tree of the same folder, as a reload brings: detached, checked and built for it.
    s.service.Detach();
    c.add(nullptr, "one more", c.dir.file("0.txt"));
    // The tree was altered while the service was detached from it. The index on disk still lists
    // the old items, so attaching must lead to a new build.
    s.service.Attach(c.tree, c.dir.path(), c.encoding, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.service.Ready() && s.builtAt() != first; }, 20000));
    EXPECT_EQ(s.answered(ansi("新的句子"), false), c.thread(ansi("新的句子"), false));
    // Two items now name 0.txt, the original and the added one, so the one file gives two hits.
    EXPECT_EQ(c.thread(ansi("新的句子"), false).size(), 2u);
}

} // namespace
