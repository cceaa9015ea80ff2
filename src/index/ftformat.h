#pragma once
// The index file's layout and the unit split that building and querying share.
//
// One file, little-endian, in this order: the header; the stored text of every item; the item
// records; their titles and paths; the catalog files; the blocks and entries of the dictionary;
// the lists; the piece checksums. Offsets in the header are from the start of the file.
//
// Dictionary: one block per first unit, sorted by unit, each a run of entries sorted by second
// unit (kNoUnit, the unit alone, last). An entry's ref is either kInline with an item id in its
// low bits, or the offset of its list from the block's list base. A list is a varint count, the
// first id, then the gaps to each next id (each at least 1).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

namespace ftformat {

// Runs work on threads threads at once, the calling one among them, and returns when every one
// has finished; work takes its share itself (from a shared counter).
template <typename Work> void RunOnThreads(unsigned threads, const Work &work) {
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread &t : pool)
        t.join();
}

constexpr char kMagic[8] = {'L', 'V', 'X', 'F', 'T', 'I', 'X', '\n'};
constexpr uint32_t kVersion = 2;
constexpr uint32_t kNoUnit = 0xFFFFFFFFu;
constexpr uint32_t kInline = 0x80000000u;
constexpr uint64_t kPiece = uint64_t{1} << 20; // bytes per checksum piece
// Files larger than this are never copied in: their items are matched directly.
constexpr uint64_t kMaxHeldFile = uint64_t{64} << 20;

// A file modified less than this before it was read is not held: its time may not have moved
// past the state it was read in.
constexpr int64_t kSettleNs = 100'000'000;

// Codings of a held file, as EMatchCoding numbers them.
enum : uint8_t { cdAnsi = 0, cdUtf8 = 1, cdUtf16LE = 2, cdUtf16BE = 3, cdCount = 4 };

enum : uint8_t { itHeld = 1 };

enum Section : int {
    secText,
    secItems,
    secStrings,
    secCatalog,
    secBlocks,
    secEntries,
    secLists,
    secPieces,
    secCount
};

struct Header {
    char magic[8];
    uint32_t version;
    uint32_t headerSize;
    uint64_t fileSize;
    uint64_t itemCount;
    int32_t encoding;
    uint32_t codings; // bit per coding among held items
    int64_t builtAtNs;
    uint64_t buildMs;
    uint64_t directoryOffset; // in the strings section
    uint64_t directoryLength;
    uint64_t section[secCount][2]; // offset, length
    uint64_t piecesHash;           // over the piece checksums
    uint64_t headerHash;           // over every byte above
};

struct ItemRecord {
    uint64_t textOffset; // in the text section
    uint64_t stringOffset; // title then path, in the strings section
    int64_t size;
    int64_t mtimeNs;
    uint64_t inode;
    uint32_t textLength;
    uint32_t titleLength;
    uint32_t pathLength;
    uint8_t coding;
    uint8_t flags;
    uint16_t pad;
};
static_assert(sizeof(ItemRecord) == 56);

struct Block {
    uint32_t unit;
    uint32_t entryCount;
    uint64_t firstEntry;
    uint64_t listBase; // in the lists section
};
static_assert(sizeof(Block) == 24);

struct Entry {
    uint32_t unit;
    uint32_t ref;
};
static_assert(sizeof(Entry) == 8);

// Catalog file records: u32 path length, the path, i64 size, i64 mtime, u64 inode.

// A fast 64-bit checksum (not a cryptographic one: it catches damage, not tampering).
uint64_t Hash(const unsigned char *data, size_t size, uint64_t seed = 0);

// Units of a file's bytes. Keys of different codings never meet: each coding has its range.
//   CP936: a byte below 0x80 is itself; a pair is 0x10000 + lead * 256 + trail; a lead byte
//   at the very end is 0x20000 + lead.
//   UTF-8: a code point is 0x100000 + code; a byte that starts none is 0x300000 + byte.
//   UTF-16: a code unit is 0x400000 + unit; an odd last byte is 0x410000 + byte.
struct Units {
    std::vector<uint32_t> keys;
    // The split of a search text in a coding: clean when an occurrence in a file is exactly
    // a run of the file's units equal to these. A text that ends in a lead byte, starts inside
    // a character or has an odd number of UTF-16 bytes is not.
    bool clean = true;
};
void SplitUnits(const unsigned char *data, size_t size, uint8_t coding, std::vector<uint32_t> &out);
Units SplitText(std::string_view bytes, uint8_t coding);

inline void PutVarint(std::vector<unsigned char> &out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<unsigned char>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<unsigned char>(v));
}

// Reads a varint at p (before end); false when it runs past end or is too long.
inline bool GetVarint(const unsigned char *&p, const unsigned char *end, uint64_t &v) {
    v = 0;
    for (int shift = 0; shift < 64 && p < end; shift += 7) {
        const unsigned char b = *p++;
        v |= uint64_t{b & 0x7Fu} << shift;
        if (b < 0x80) return true;
    }
    return false;
}

} // namespace ftformat
