// The missing-character store: the index of qz.dat read safely whatever the file holds, and the
// pictures decoded only from data that lie inside the file.
#include "reader/uqz.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A 2 x 1 GIF89a: the left pixel black, the right one the transparent colour.
const std::string
    kGif("GIF89a\x02\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00\x21\xf9\x04\x01\x00"
         "\x00\x00\x00\x2c\x00\x00\x00\x00\x02\x00\x01\x00\x00\x02\x02\x0c\x0a\x00\x3b",
         43);

// Lowest byte first, whatever the byte order of the machine: 11 becomes 0b 00 00 00. The shift
// binds tighter than the mask, so each round picks one byte.
std::string le32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
}

std::string entry(const std::string &name, const std::string &description, uint32_t offset,
                  uint32_t size) {
    // The NULs are added as characters; a "\0" literal would count as an empty string and add
    // nothing. Two terminated strings are followed by two 4-byte numbers, so an entry is 10 bytes
    // plus the lengths of its strings.
    return name + '\0' + description + '\0' + le32(offset) + le32(size);
}

// Writes the bytes to a folder of its own and loads them at once. dir is declared before store, so
// it is built first and destroyed last. The status of Load is dropped here, because many tests
// load damaged files on purpose and look at what was kept.
struct StoreFile {
    testsupport::TempDir dir;
    FQzClass store;
    explicit StoreFile(const std::string &bytes) {
        dir.write("qz/qz.dat", bytes);
        store.Dir = dir.path() + "qz/";
        store.Load();
    }
    // Names come in the order of the store's container, not of the file: BB written before A is
    // still listed as A, BB.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto &item : store.items())
            out.push_back(item.first);
        return out;
    }
};

struct IndexCase {
    const char *fault;
    std::string bytes;
    std::vector<std::string> names;
};

class QzIndex : public ::testing::TestWithParam<IndexCase> {};

// The offset of the first entry marks the end of the index. With 20 there, A ends at byte 11 and
// is kept, while BB would end at 24 and is dropped. An end of 5000 is cut to the file length, so
// both entries of a 24-byte file are read. Offsets of 0 or 4 lie before the end of the first entry
// itself and leave nothing. An entry is listed even when its picture lies outside the file.
TEST_P(QzIndex, ReadsOnlyWholeEntriesInsideTheFile) {
    StoreFile f(GetParam().bytes);
    EXPECT_EQ(f.names(), GetParam().names);
}

// Entry sizes: "A" with an empty description is 11 bytes, "BB" with "d" is 13.
INSTANTIATE_TEST_SUITE_P(
    Damage, QzIndex,
    ::testing::Values(
        IndexCase{"one entry followed by its picture", entry("A", "", 11, 43) + kGif, {"A"}},
        IndexCase{"entries out of name order",
                  entry("BB", "d", 24, 43) + entry("A", "", 24, 43) + kGif,
                  {"A", "BB"}},
        IndexCase{"index end past the file end",
                  entry("A", "", 5000, 1) + entry("BB", "d", 0, 0),
                  {"A", "BB"}},
        IndexCase{"last entry cut by the file end",
                  entry("A", "", 5000, 1) + entry("BB", "d", 0, 0).substr(0, 9),
                  {"A"}},
        IndexCase{"entry running past the index end",
                  entry("A", "", 20, 1) + entry("BB", "d", 0, 0),
                  {"A"}},
        IndexCase{"first offset inside the first entry", entry("A", "", 4, 1) + kGif, {}},
        IndexCase{"first offset zero", entry("A", "", 0, 1), {}},
        IndexCase{"name without its NUL", std::string("ABC"), {}},
        IndexCase{"description without its NUL", std::string("A\0desc", 6), {}},
        IndexCase{"fields cut short", std::string("A\0\0\x0b\0", 5), {}},
        IndexCase{"empty file", std::string(), {}}),
    [](const auto &info) {
        // Test names may hold just letters, digits and underscores, so "first offset zero" becomes
        // first_offset_zero. The cast matters because isalnum is undefined for negative char
        // values.
        std::string name;
        for (const char *p = info.param.fault; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(QzStore, DuplicateNameKeepsTheFirstEntry) {
    StoreFile f(entry("A", "first", 26, 43) + entry("A", "second", 26, 1) + kGif);
    const FQzItem *item = f.store.Find("A");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->FDescription, "first");
    EXPECT_EQ(item->FSize, 43u);
    EXPECT_EQ(f.store.items().size(), 1u);
}

TEST(QzStore, FindIsExactByteForByte) {
    const std::string dragon = testsupport::ansi("龍");
    // Both names are two bytes long, so each entry takes 12 bytes and the index ends at 24, which
    // is also the end of the file. Find needs no picture data behind an entry.
    StoreFile f(entry("Ab", "", 24, 1) + entry(dragon, "", 24, 1));
    EXPECT_NE(f.store.Find("Ab"), nullptr);
    EXPECT_EQ(f.store.Find("ab"), nullptr) << "letter case must matter";
    EXPECT_EQ(f.store.Find("A"), nullptr) << "a prefix is not the name";
    EXPECT_EQ(f.store.Find("Ab "), nullptr);
    EXPECT_NE(f.store.Find(dragon), nullptr);
}

TEST(QzStore, MissingFileLeavesTheStoreAsItWasAndCreatesNothing) {
    StoreFile f(entry("A", "", 11, 43) + kGif);
    testsupport::TempDir empty;
    f.store.Dir = empty.path() + "qz/";
    // Pointing a loaded store at a folder without the file must keep the entries it already has.
    f.store.Load();
    EXPECT_EQ(f.names(), std::vector<std::string>{"A"});
    // Load must not make the folder while looking for the file in it.
    EXPECT_FALSE(std::filesystem::exists(empty.path() + "qz"));

    // The same failed Load on a store that held nothing leaves it empty, and Find then gives null.
    FQzClass fresh;
    fresh.Dir = empty.path() + "qz/";
    fresh.Load();
    EXPECT_TRUE(fresh.items().empty());
    EXPECT_EQ(fresh.Find("A"), nullptr);
}

TEST(QzStore, PictureDecodesWithItsTransparency) {
    StoreFile f(entry("A", "", 11, 43) + kGif);
    auto picture = f.store.GetPicture(*f.store.Find("A"));
    ASSERT_NE(picture, nullptr);
    // The size is asserted before any pixel is read, since pixel needs coordinates inside the
    // image.
    ASSERT_EQ(picture->width(), 2);
    ASSERT_EQ(picture->height(), 1);
    const QImage &img = picture->image();
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 255);
    EXPECT_EQ(qGray(img.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(img.pixel(1, 0)), 0);
}

struct RangeCase {
    const char *fault;
    uint32_t offset, size;
};

class QzPictureRange : public ::testing::TestWithParam<RangeCase> {};

// The entry "A" sits at 0..10 and the GIF at 11..53 of a 54-byte file.
TEST_P(QzPictureRange, GivesNoPicture) {
    const RangeCase &c = GetParam();
    StoreFile f(entry("A", "", 11, 43) + kGif);
    // The item is made by hand and not taken from the index, so the range check has to happen in
    // GetPicture itself.
    const FQzItem item("", c.offset, c.size);
    EXPECT_EQ(f.store.GetPicture(item), nullptr);
}

// 11 plus 44 is 55, one more than the file holds. 0xFFFFFFF0 plus 0x20 wraps to 16 in 32 bits,
// which would look like a position inside the file, so the sum must not be compared in 32 bits.
// The last two ranges do lie inside the file and fail in decoding: one covers the index entry, the
// other just the first 13 bytes of the GIF.
INSTANTIATE_TEST_SUITE_P(
    Data, QzPictureRange,
    ::testing::Values(RangeCase{"length zero", 11, 0}, RangeCase{"one byte past the end", 11, 44},
                      RangeCase{"offset past the end", 60, 1},
                      RangeCase{"offset plus length wrapping 32 bits", 0xFFFFFFF0u, 0x20},
                      RangeCase{"data that are no GIF", 0, 11},
                      RangeCase{"GIF cut to its header", 11, 13}),
    [](const auto &info) {
        std::string name;
        for (const char *p = info.param.fault; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(QzStore, FileCutShortAfterLoadGivesNoPictureInsteadOfACrash) {
    // The padding moves the second GIF to byte 8203, far behind the point where the file is cut
    // below.
    StoreFile f(entry("A", "", 11, 43) + std::string(8192, '\0') + kGif);
    const FQzItem *item = f.store.Find("A");
    ASSERT_NE(item, nullptr);
    std::filesystem::resize_file(f.dir.path() + "qz/qz.dat", 11);
    // This range was inside the file when Load ran and is outside it now, so the length known at
    // load time is no longer a valid bound.
    const FQzItem far("", 11 + 8192, 43);
    EXPECT_EQ(f.store.GetPicture(far), nullptr);
}

// Load reports through its status but keeps the entries read before the damage, so a failed status
// and a non-empty store can go together.
TEST(QzStore, LoadSaysWhenTheIndexCannotBeRead) {
    struct Row {
        const char *fault;
        std::string bytes;
        bool ok;
        size_t items;
        const char *reason;
    };
    // In the last row the index ends at 14. A takes bytes 0 to 10, which leaves three bytes for B:
    // its name and two NULs, with no room for the numbers. That gives one entry and the message
    // naming it. In the first row a picture length of zero does not make the index bad.
    const Row rows[] = {
        {"a whole index", std::string("A\0\0\x0b\0\0\0\0\0\0\0", 11), true, 1, ""},
        {"an empty file", "", false, 0, "empty: the store holds no index"},
        {"no entry fits", "garbage", false, 0, "the index cannot be read"},
        {"the second entry runs past the index", std::string("A\0\0\x0e\0\0\0\x01\0\0\0B\0\0x", 15),
         false, 1, "the index is damaged after 1 entry"},
    };
    for (const Row &row : rows) {
        // Adds the row's description to any failure inside the loop, since the checks below do not
        // name the row themselves.
        SCOPED_TRACE(row.fault);
        testsupport::TempDir dir;
        dir.write("qz.dat", row.bytes);
        FQzClass store;
        store.Dir = dir.path();
        const platform::Status s = store.Load();
        EXPECT_EQ(s.ok, row.ok);
        EXPECT_EQ(s.reason, row.reason);
        EXPECT_EQ(store.items().size(), row.items) << "what was read stays usable";
    }
}

} // namespace
