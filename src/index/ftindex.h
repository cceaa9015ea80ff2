#pragma once
// The full-text index of one collection: for each unit of text and each pair of units next to
// each other, the list of catalog items whose files hold it, plus a copy of every file's bytes
// as the content search matches them. A content search answered here lists exactly the items
// the search thread would list, in tree order: lists narrow the items down, and every item they
// cannot decide alone is checked with the search's own matcher against its stored bytes.
//
// A unit is what the match rule of the file's coding makes a character: in CP936 a byte below
// 0x80, or a byte from 0x80 with the byte after it; in UTF-8 a code point (a byte that forms
// none is a unit of its own); in UTF-16 a code unit at an even offset. An occurrence of a text
// starts on a character boundary, so it is always a run of whole units of the file.
//
// The index never decides alone about a file that changed since it was built: FIndexState
// names those, and FIndexSearch matches them directly.

#include "catalog/catanode.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What an index is built from and checked against: the catalog's items in tree order and the
// catalog files the tree was loaded from.
struct FIndexSource {
    struct Item {
        std::string Title, Path; // CP936, Path as the catalog gives it
    };
    std::string Directory; // the catalog folder, ending in '/'
    int Encoding = 0;      // the catalog's encoding code
    std::vector<Item> Items;
    // CP936 paths; a missing one counts as a state too. A path ending in '/' is a folder,
    // whose state vouches that a catalog file missing from it has not appeared under another
    // case of its name.
    std::vector<std::string> CatalogFiles;

    // Every item of the tree in tree order, and the catalog files a load of directory may have
    // read: its toc.xml and toc.ini and those of every folder node, and those folders.
    static FIndexSource FromTree(const TocTree &tree, const std::string &directory, int encoding);
};

// The size, modification time and inode of a file as the index saw it (the inode tells a file
// renamed over another of the same size and time); Size -1 for a file that was missing or not
// a regular file, kFolderSize for a folder, whose time moves whenever an entry is added to it,
// removed or renamed.
struct FFileState {
    static constexpr int64_t kFolderSize = -2;
    int64_t Size = -1;
    int64_t MtimeNs = 0;
    uint64_t Inode = 0;
    bool operator==(const FFileState &) const = default;
};
// The state of a CP936 path now (through the case-insensitive fallback).
FFileState StatAnsiPath(const std::string &ansiPath);

// Where a collection's index lives: $XDG_CACHE_HOME/Lumvex/ (else ~/.cache/Lumvex/), one file
// per catalog folder, named by a hash of the folder's absolute path.
std::string IndexCacheFolder();
std::string IndexFileFor(const std::string &catalogDirectory);

struct FBuildOptions {
    const std::atomic<bool> *Stop = nullptr;           // the build ends, writing nothing
    std::function<void(size_t done, size_t total)> Progress; // from the building thread
    size_t ChunkFiles = 65536;                         // files per in-memory run
    size_t ChunkPairs = size_t{24} << 20;              // or this many list entries
    unsigned ReadThreads = 2;                          // threads reading files ahead
    // The states of source.CatalogFiles, in order, when the tree was read from them; each is
    // stat'ed at the end of the build when null. A catalog changed since the tree was read then
    // leaves an index that reads as stale, never one that pairs the old items with the new
    // catalog.
    const std::vector<FFileState> *CatalogStates = nullptr;
};

struct FBuildResult {
    bool Ok = false;
    bool Stopped = false;
    std::string Error; // what failed, for a message
    size_t Files = 0;
    uint64_t Bytes = 0;
};

// Builds the index of source into file: written under a temporary name beside it and renamed
// over it only when complete and flushed, so an interrupted or failed build leaves the previous
// index (or none), never a part of one. The collection is only read.
FBuildResult BuildIndex(const FIndexSource &source, const std::string &file,
                        const FBuildOptions &options = {});

class FTextIndex {
public:
    struct Info {
        uint64_t Items = 0;
        uint64_t FileBytes = 0;   // the index file's size
        uint64_t TextBytes = 0;   // stored text
        uint64_t ListBytes = 0;   // lists
        uint64_t DictBytes = 0;   // dictionary (blocks and entries)
        int64_t BuiltAtNs = 0;    // wall-clock time of the build's end
        uint64_t BuildMs = 0;     // how long the build took
        int Encoding = 0;
        std::string Directory;
    };

    FTextIndex() = default;
    ~FTextIndex();
    FTextIndex(const FTextIndex &) = delete;
    FTextIndex &operator=(const FTextIndex &) = delete;

    // Maps the file and checks its header and layout. False, with the reason, for a missing,
    // foreign, truncated or damaged file or one of another version; nothing of it is used then.
    bool open(const std::string &file, std::string *why = nullptr);
    void close();
    bool isOpen() const { return m_base != nullptr; }

    // Checks every byte against the checksums written with it, on up to threads threads.
    bool verifyBody(unsigned threads = 4) const;

    const Info &info() const { return m_info; }
    size_t itemCount() const { return m_itemCount; }
    std::string_view title(size_t item) const;
    std::string_view path(size_t item) const;
    FFileState itemState(size_t item) const;
    // False for an item whose file the index could not hold (missing when built, changed while
    // read, too large): such an item is always matched directly.
    bool itemHeld(size_t item) const;
    // The bytes stored for an item and their coding (an EMatchCoding number).
    std::string_view storedText(size_t item) const;
    int storedCoding(size_t item) const;
    // The catalog files and their states at the build.
    std::vector<std::pair<std::string, FFileState>> catalogFiles() const;

    // True when source lists the same items (titles and paths, in order) as the index, with the
    // same catalog folder and encoding.
    bool sameItems(const FIndexSource &source) const;

    // The items, ascending, whose stored text holds text (CP936, trimmed) under the match rule,
    // among those with skip[i] false (skip may be empty: none skipped). False when the index
    // turned out damaged on the way; out is then unusable.
    bool query(std::string_view text, bool fold, const std::vector<uint8_t> &skip,
               std::vector<uint32_t> &out, unsigned threads = 4) const;

private:
    struct Block;
    struct Entry;
    struct ItemRecord;

    const Block *findBlock(uint32_t unitA) const;
    // The ids of the list of (unitA, unitB); false when damaged. Empty when there is none.
    bool listOf(uint32_t unitA, uint32_t unitB, std::vector<uint32_t> &out) const;
    uint64_t listSize(uint32_t unitA, uint32_t unitB) const;
    bool queryCoding(std::string_view text, bool fold, int coding, const std::vector<uint8_t> &skip,
                     std::vector<uint32_t> &out, unsigned threads) const;

    const unsigned char *m_base = nullptr;
    size_t m_size = 0;
    size_t m_itemCount = 0;
    uint32_t m_codings = 0; // bit per coding present among the held items
    Info m_info;
    // Sections.
    const unsigned char *m_text = nullptr;
    uint64_t m_textSize = 0;
    const ItemRecord *m_items = nullptr;
    const unsigned char *m_strings = nullptr;
    uint64_t m_stringsSize = 0;
    const unsigned char *m_catalog = nullptr;
    uint64_t m_catalogSize = 0;
    const Block *m_blocks = nullptr;
    size_t m_blockCount = 0;
    const Entry *m_entries = nullptr;
    size_t m_entryCount = 0;
    const unsigned char *m_lists = nullptr;
    uint64_t m_listsSize = 0;
    const uint64_t *m_pieceHashes = nullptr;
    size_t m_pieceCount = 0;
};

// What changed since an index was built, as seen by a pass over the files' states or reported
// by a file watch: Changed[i] set means item i must be matched directly.
struct FIndexState {
    bool CatalogChanged = false;
    std::vector<uint8_t> Changed;
    size_t ChangedCount = 0;

    void mark(size_t item);
};

// The threads a freshness pass runs on: the cores this process may run on, at least 2.
unsigned FreshnessThreads();

// Compares every item's file and every catalog file with what the index stored, on up to
// threads threads. Items the index does not hold count as changed.
FIndexState CheckFreshness(const FTextIndex &index, unsigned threads = 8,
                           const std::atomic<bool> *stop = nullptr);

// A content search through an index: the index answers for the items it holds unchanged, the
// search's file matcher for the others; the hits come in tree order, as the thread gives them.
// onHit returns false to stop the search after that hit, and stop set ends it before the
// next one, so the hits given are always the start of the whole list; with wantContext it
// gets the text around the item's first occurrence as the thread gives it (HitContext), else
// an empty one.
// False when the index turned out damaged: nothing was reported then.
using FIndexHit = std::function<bool(size_t item, const std::string &context)>;
bool FIndexSearch(const FTextIndex &index, const FIndexState &state, std::string_view text,
                  bool fold, const FIndexHit &onHit, const std::atomic<bool> *stop = nullptr,
                  unsigned threads = 4, bool wantContext = false);
