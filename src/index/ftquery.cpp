// Opening an index and answering a search text from it.
#include "ftformat.h"
#include "ftindex.h"

#include "text/textfold.h"
#include "text/textmatch.h"
#include "platform/codepage.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>

using namespace ftformat;

// These add no members, so they keep the sizes of the file's records and the mapped sections can
// be read as arrays of them.
struct FTextIndex::Block : ftformat::Block {};
struct FTextIndex::Entry : ftformat::Entry {};
struct FTextIndex::ItemRecord : ftformat::ItemRecord {};

namespace {

// A union of terms, each the intersection of the lists of its keys.
struct Constraint {
    // Each key is a pair of units packed by keyOf.
    std::vector<std::vector<uint64_t>> terms;
    // The sum over the terms of each one's shortest list, a bound on how many ids the union can
    // give. It serves to order the work, not to decide hits.
    uint64_t estimate = 0;
};

// The first unit is the high half, the second the low half; b is kNoUnit for the list of a alone.
// Readers unpack it with a shift and a narrowing cast.
uint64_t keyOf(uint32_t a, uint32_t b) {
    return uint64_t{a} << 32 | b;
}

// Both lists must be ascending, and so is the result. The unions and intersections that follow
// rely on that order.
void intersectInto(std::vector<uint32_t> &acc, const std::vector<uint32_t> &other) {
    std::vector<uint32_t> out;
    out.reserve(std::min(acc.size(), other.size()));
    std::set_intersection(acc.begin(), acc.end(), other.begin(), other.end(),
                          std::back_inserter(out));
    acc.swap(out);
}

// An id in both lists is kept once. An empty acc takes a plain copy, which spares the merge for a
// first term or coding.
void unionInto(std::vector<uint32_t> &acc, const std::vector<uint32_t> &other) {
    if (acc.empty()) {
        acc = other;
        return;
    }
    std::vector<uint32_t> out;
    out.reserve(acc.size() + other.size());
    std::set_union(acc.begin(), acc.end(), other.begin(), other.end(), std::back_inserter(out));
    acc.swap(out);
}

void appendUtf8(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Code points from 0x10000 become a surrogate pair: 0x1F600 leaves 0xF600, giving D83D and then
// DE00, each written in the chosen byte order.
void appendUtf16(std::string &out, char32_t cp, bool big) {
    const auto unit = [&out, big](char16_t u) {
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        out += big ? hi : lo;
        out += big ? lo : hi;
    };
    if (cp < 0x10000) {
        unit(static_cast<char16_t>(cp));
    } else {
        const char32_t v = cp - 0x10000;
        unit(static_cast<char16_t>(0xD800 | (v >> 10)));
        unit(static_cast<char16_t>(0xDC00 | (v & 0x3FF)));
    }
}

// The byte forms a folded search may give a character in a coding: a superset, which the
// search's own matcher then narrows to exactly its forms.
std::vector<std::string> formsOf(const FFoldChar &c, EMatchCoding coding) {
    std::vector<std::string> candidates{EncodeSearchText(c.Ansi, coding)};
    // Each other form is tried by way of its code page bytes and, outside Ansi, also encoded
    // straight from the code point. The two routes may differ; where they agree the duplicate is
    // dropped below.
    for (const char32_t o : c.Others) {
        std::string ansi;
        platform::appendCodePoint(ansi, o);
        candidates.push_back(EncodeSearchText(ansi, coding));
        std::string direct;
        switch (coding) {
        case EMatchCoding::Ansi:
            break;
        case EMatchCoding::Utf8:
            appendUtf8(direct, o);
            break;
        case EMatchCoding::Utf16LE:
        case EMatchCoding::Utf16BE:
            appendUtf16(direct, o, coding == EMatchCoding::Utf16BE);
            break;
        }
        if (!direct.empty()) candidates.push_back(direct);
    }
    // A folded needle for this one character is the judge of its candidates, so the forms looked
    // up in the lists follow the same rule as the final match.
    const FNeedle one(c.Ansi, coding, true);
    std::vector<std::string> forms;
    for (const std::string &f : candidates) {
        if (f.empty() || std::find(forms.begin(), forms.end(), f) != forms.end()) continue;
        size_t length = 0;
        const auto *p = reinterpret_cast<const unsigned char *>(f.data());
        // The match must start at the first byte and cover the whole candidate; a match of just a
        // part would admit a form with foreign bytes in it.
        if (one.find(p, f.size(), &length) == 0 && length == f.size()) forms.push_back(f);
    }
    return forms;
}

} // namespace

FTextIndex::~FTextIndex() {
    close();
}

// Views from title, path and storedText point into the mapping and end with it. The section
// pointers keep their old values, so isOpen must hold before those accessors are called.
void FTextIndex::close() {
    if (m_base) ::munmap(const_cast<unsigned char *>(m_base), m_size);
    m_base = nullptr;
    m_size = 0;
    m_itemCount = 0;
    m_info = {};
}

// Checks run from the outside in: file, header, section bounds, then the records inside the
// sections. Each step uses just what the ones before it have established, so their order matters.
// A refusal closes the index again, which also drops the mapping.
bool FTextIndex::open(const std::string &file, std::string *why) {
    close();
    const auto refuse = [this, why](const char *reason) {
        close();
        if (why) *why = reason;
        return false;
    };
    // O_NONBLOCK keeps the open from waiting when the name belongs to a pipe; the type check below
    // then refuses it.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return refuse("no index");
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse("not a regular file");
    }
    const auto size = static_cast<size_t>(st.st_size);
    // Tested before mapping, so the copy of the header cannot read past the end and an empty file
    // never gets to mmap.
    if (size < sizeof(Header)) {
        ::close(fd);
        return refuse("truncated");
    }
    // The mapping outlives the descriptor, which is closed right away. A rebuild that renames a
    // new file over this one leaves the mapped contents as they are.
    void *map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return refuse("cannot be mapped");
    m_base = static_cast<const unsigned char *>(map);
    m_size = size;

    Header h;
    std::memcpy(&h, m_base, sizeof h);
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0) return refuse("not an index file");
    // No other header field is used until this agrees. The hash covers the bytes before headerHash
    // and so leaves itself out.
    if (h.headerHash != Hash(m_base, offsetof(Header, headerHash))) return refuse("damaged header");
    if (h.version != kVersion || h.headerSize != sizeof(Header)) return refuse("another version");
    if (h.fileSize != size) return refuse("truncated or extended");
    for (const auto &s : h.section) {
        // The length is compared with the room left instead of being added to the offset, since a
        // huge value could wrap the sum. In a file of 1000 bytes a section at 900 may have up to
        // 100.
        if (s[0] < sizeof(Header) || s[0] > size || s[1] > size - s[0]) return refuse("damaged layout");
    }
    // The records are read in place through casts, so a section must start on a multiple of 8 and
    // hold a whole number of them.
    const auto aligned = [&h](int s, size_t unit) {
        return h.section[s][0] % 8 == 0 && h.section[s][1] % unit == 0;
    };
    if (!aligned(secItems, sizeof(ItemRecord)) || !aligned(secBlocks, sizeof(Block)) ||
        !aligned(secEntries, sizeof(Entry)) || !aligned(secPieces, 8))
        return refuse("damaged layout");
    if (h.section[secItems][1] / sizeof(ItemRecord) != h.itemCount) return refuse("damaged layout");
    // Cannot go below zero, as each section was found to start at or after the header's end. The
    // body is what lies between the header and the checksums.
    const uint64_t body = h.section[secPieces][0] - sizeof(Header);
    // One checksum for each piece begun: a body of two and a half pieces needs three. The
    // checksums must also end exactly at the end of the file.
    if (h.section[secPieces][1] / 8 != (body + kPiece - 1) / kPiece ||
        h.section[secPieces][0] + h.section[secPieces][1] != size)
        return refuse("damaged layout");
    m_pieceHashes = reinterpret_cast<const uint64_t *>(m_base + h.section[secPieces][0]);
    m_pieceCount = h.section[secPieces][1] / 8;
    // This covers the checksums themselves. Comparing the body with them means reading all of it,
    // which is left to verifyBody.
    if (Hash(reinterpret_cast<const unsigned char *>(m_pieceHashes), m_pieceCount * 8) != h.piecesHash)
        return refuse("damaged checksums");

    m_text = m_base + h.section[secText][0];
    m_textSize = h.section[secText][1];
    m_items = reinterpret_cast<const ItemRecord *>(m_base + h.section[secItems][0]);
    m_itemCount = h.itemCount;
    m_strings = m_base + h.section[secStrings][0];
    m_stringsSize = h.section[secStrings][1];
    m_catalog = m_base + h.section[secCatalog][0];
    m_catalogSize = h.section[secCatalog][1];
    m_blocks = reinterpret_cast<const Block *>(m_base + h.section[secBlocks][0]);
    m_blockCount = h.section[secBlocks][1] / sizeof(Block);
    m_entries = reinterpret_cast<const Entry *>(m_base + h.section[secEntries][0]);
    m_entryCount = h.section[secEntries][1] / sizeof(Entry);
    m_lists = m_base + h.section[secLists][0];
    m_listsSize = h.section[secLists][1];
    if (h.directoryOffset > m_stringsSize || h.directoryLength > m_stringsSize - h.directoryOffset)
        return refuse("damaged layout");

    // Every offset is checked once here, so that no later read can leave the file.
    for (size_t i = 0; i < m_itemCount; ++i) {
        const ItemRecord &r = m_items[i];
        // Widened before adding, because two 32-bit lengths can exceed 32 bits together. The
        // coding is checked along with the bounds since FIndexSearch picks one of four needles by
        // it.
        const uint64_t strings = uint64_t{r.titleLength} + r.pathLength;
        if (r.textOffset > m_textSize || r.textLength > m_textSize - r.textOffset ||
            r.stringOffset > m_stringsSize || strings > m_stringsSize - r.stringOffset ||
            r.coding >= cdCount)
            return refuse("damaged item table");
    }
    for (size_t b = 0; b < m_blockCount; ++b) {
        // Units must rise strictly from block to block, or the binary search in findBlock could
        // miss one. The refs of the entries are not looked at here; listOf checks each as it
        // follows it.
        const Block &k = m_blocks[b];
        if (k.firstEntry > m_entryCount || k.entryCount > m_entryCount - k.firstEntry ||
            k.listBase > m_listsSize || (b > 0 && m_blocks[b - 1].unit >= k.unit))
            return refuse("damaged dictionary");
    }
    m_codings = h.codings;
    m_info.Items = h.itemCount;
    m_info.FileBytes = size;
    m_info.TextBytes = m_textSize;
    m_info.ListBytes = m_listsSize;
    m_info.DictBytes = h.section[secBlocks][1] + h.section[secEntries][1];
    m_info.BuiltAtNs = h.builtAtNs;
    m_info.BuildMs = h.buildMs;
    m_info.Encoding = h.encoding;
    m_info.Directory.assign(reinterpret_cast<const char *>(m_strings + h.directoryOffset),
                            h.directoryLength);
    return true;
}

// Threads draw piece numbers from a shared counter until none are left or one has failed; a piece
// already begun is still finished. False as well when no index is open.
bool FTextIndex::verifyBody(unsigned threads) const {
    if (!m_base) return false;
    const uint64_t bodyEnd = static_cast<uint64_t>(reinterpret_cast<const unsigned char *>(m_pieceHashes) - m_base);
    std::atomic<size_t> next{0};
    std::atomic<bool> bad{false};
    const auto work = [&] {
        for (size_t p; !bad && (p = next.fetch_add(1)) < m_pieceCount;) {
            // Pieces are counted from the end of the header, not from the start of the file, and
            // the last one is cut off at the checksums.
            const uint64_t begin = sizeof(Header) + p * kPiece;
            const uint64_t end = std::min(bodyEnd, begin + kPiece);
            if (Hash(m_base + begin, end - begin) != m_pieceHashes[p]) bad = true;
        }
    };
    RunOnThreads(threads, work);
    return !bad;
}

// item must be below itemCount; this and the accessors after it do not check. The view is valid
// until close.
std::string_view FTextIndex::title(size_t item) const {
    const ItemRecord &r = m_items[item];
    return {reinterpret_cast<const char *>(m_strings + r.stringOffset), r.titleLength};
}

// The path follows its title with nothing in between: a title of 5 bytes at offset 100 puts the
// path at 105.
std::string_view FTextIndex::path(size_t item) const {
    const ItemRecord &r = m_items[item];
    return {reinterpret_cast<const char *>(m_strings + r.stringOffset + r.titleLength), r.pathLength};
}

FFileState FTextIndex::itemState(size_t item) const {
    return {m_items[item].size, m_items[item].mtimeNs, m_items[item].inode};
}

std::string_view FTextIndex::storedText(size_t item) const {
    const ItemRecord &r = m_items[item];
    return {reinterpret_cast<const char *>(m_text + r.textOffset), r.textLength};
}

int FTextIndex::storedCoding(size_t item) const {
    return m_items[item].coding;
}

bool FTextIndex::itemHeld(size_t item) const {
    return m_items[item].flags & itHeld;
}

// Walks records of varying length, so their numbers may lie at any address and are copied out. The
// result owns its strings and does not depend on the mapping.
std::vector<std::pair<std::string, FFileState>> FTextIndex::catalogFiles() const {
    std::vector<std::pair<std::string, FFileState>> out;
    const unsigned char *p = m_catalog, *end = m_catalog + m_catalogSize;
    while (end - p >= 4) {
        uint32_t length;
        std::memcpy(&length, p, 4);
        p += 4;
        // 24 bytes of size, time and inode follow each path. A record that does not fit ends the
        // walk, and those before it are still returned.
        if (static_cast<uint64_t>(end - p) < uint64_t{length} + 24) break;
        FFileState st;
        std::string path(reinterpret_cast<const char *>(p), length);
        p += length;
        std::memcpy(&st.Size, p, 8);
        std::memcpy(&st.MtimeNs, p + 8, 8);
        std::memcpy(&st.Inode, p + 16, 8);
        p += 24;
        out.emplace_back(std::move(path), st);
    }
    return out;
}

bool FTextIndex::sameItems(const FIndexSource &source) const {
    if (!m_base || source.Items.size() != m_itemCount || source.Encoding != m_info.Encoding ||
        source.Directory != m_info.Directory)
        return false;
    // Compared position by position, because the ids in the lists are positions: the same items in
    // another order do not fit this index.
    for (size_t i = 0; i < m_itemCount; ++i) {
        if (source.Items[i].Path != path(i) || source.Items[i].Title != title(i)) return false;
    }
    return true;
}

// Null means that the dictionary has no entry starting with this unit, which callers take as an
// empty list rather than as damage.
const FTextIndex::Block *FTextIndex::findBlock(uint32_t unitA) const {
    const Block *end = m_blocks + m_blockCount;
    const Block *b = std::lower_bound(m_blocks, end, unitA,
                                      [](const Block &k, uint32_t u) { return k.unit < u; });
    return b != end && b->unit == unitA ? b : nullptr;
}

// Reads just the count at the head of a list, for ordering the work in queryCoding. Damage shows
// as 0 here and is not reported; listOf finds it when the list is read. The count is capped at the
// number of items so that a wrong one cannot swamp the sums.
uint64_t FTextIndex::listSize(uint32_t unitA, uint32_t unitB) const {
    const Block *b = findBlock(unitA);
    if (!b) return 0;
    const Entry *first = m_entries + b->firstEntry, *last = first + b->entryCount;
    const Entry *e = std::lower_bound(first, last, unitB,
                                      [](const Entry &x, uint32_t u) { return x.unit < u; });
    if (e == last || e->unit != unitB) return 0;
    if (e->ref & kInline) return 1;
    const uint64_t at = b->listBase + e->ref;
    if (at >= m_listsSize) return 0;
    const unsigned char *p = m_lists + at;
    uint64_t n = 0;
    return GetVarint(p, m_lists + m_listsSize, n) ? std::min<uint64_t>(n, m_itemCount) : 0;
}

// The list comes out ascending, as the set operations need it. After false, out may hold a part of
// it.
bool FTextIndex::listOf(uint32_t unitA, uint32_t unitB, std::vector<uint32_t> &out) const {
    out.clear();
    const Block *b = findBlock(unitA);
    if (!b) return true;
    const Entry *first = m_entries + b->firstEntry, *last = first + b->entryCount;
    const Entry *e = std::lower_bound(first, last, unitB,
                                      [](const Entry &x, uint32_t u) { return x.unit < u; });
    if (e == last || e->unit != unitB) return true;
    // A list of one id is kept in the entry itself: a ref of 0x80000005 is item 5.
    if (e->ref & kInline) {
        const uint32_t id = e->ref & ~kInline;
        if (id >= m_itemCount) return false;
        out.push_back(id);
        return true;
    }
    const uint64_t at = b->listBase + e->ref;
    if (at >= m_listsSize) return false;
    const unsigned char *p = m_lists + at, *end = m_lists + m_listsSize;
    uint64_t n = 0;
    // The count is checked before the resize, so that a damaged one cannot ask for a huge
    // allocation.
    if (!GetVarint(p, end, n) || n > m_itemCount) return false;
    out.resize(n);
    uint64_t id = 0;
    for (uint64_t k = 0; k < n; ++k) {
        uint64_t v;
        // Values 3, 7, 2, 5 are a count of three and then the ids 7, 9 and 14. A gap of zero would
        // repeat an id and counts as damage.
        if (!GetVarint(p, end, v) || (k > 0 && v == 0)) return false;
        id = k == 0 ? v : id + v;
        if (id >= m_itemCount) return false;
        out[k] = static_cast<uint32_t>(id);
    }
    return true;
}

// Asks each coding separately, since the same text has different bytes and units in each, and
// merges the answers in ascending order. An empty text gives no hits, and false if the index is
// not open.
bool FTextIndex::query(std::string_view text, bool fold, const std::vector<uint8_t> &skip,
                       std::vector<uint32_t> &out, unsigned threads) const {
    out.clear();
    if (!m_base || text.empty()) return m_base != nullptr;
    for (int c = 0; c < cdCount; ++c) {
        // No held item has this coding, so there is nothing to look up.
        if (!(m_codings >> c & 1)) continue;
        std::vector<uint32_t> part;
        if (!queryCoding(text, fold, c, skip, part, threads)) return false;
        unionInto(out, part);
    }
    return true;
}

// Works in four steps: the text becomes positions of alternative unit runs, these become
// constraints on the lists, the lists give candidates, and the needle checks the candidates unless
// the lists were enough. The lists may let through too many items but must not lose one, as
// nothing later brings it back. Expects out to be empty.
bool FTextIndex::queryCoding(std::string_view text, bool fold, int coding,
                             const std::vector<uint8_t> &skip, std::vector<uint32_t> &out,
                             unsigned threads) const {
    const auto mc = static_cast<EMatchCoding>(coding);
    const FNeedle needle(text, mc, fold);
    if (needle.empty()) return true;

    // Positions of the text, each with its alternatives as unit runs: one per unit unfolded,
    // one per character with each of its forms folded.
    std::vector<std::vector<std::vector<uint32_t>>> positions;
    bool usable = true;
    // Goes by the needle's own state rather than by fold, so the units looked up belong to the
    // same kind of match that check makes later.
    if (!needle.folded()) {
        Units u = SplitText(needle.bytes(), static_cast<uint8_t>(coding));
        if (!u.clean) {
            // The last unit may take the file's next byte with it: the rest still narrows.
            if (coding == cdUtf8) u.keys.clear();
            else if (!u.keys.empty()) u.keys.pop_back();
        }
        // A text that is not clean can still narrow by the units left, but its hits must be
        // checked. In CP936, B0 A1 B0 loses its last unit and narrows by 0x1B0A1 alone.
        usable = u.clean;
        for (const uint32_t k : u.keys)
            positions.push_back({{k}});
    } else {
        for (const FFoldChar &c : FoldChars(text)) {
            std::vector<std::vector<uint32_t>> alts;
            for (const std::string &f : formsOf(c, mc)) {
                const Units u = SplitText(f, static_cast<uint8_t>(coding));
                if (!u.clean) usable = false;
                alts.push_back(u.keys);
            }
            // With no known form the character cannot be looked up, and an empty set of
            // alternatives would wrongly rule out each item.
            if (alts.empty()) usable = false;
            positions.push_back(std::move(alts));
        }
        // One unusable character drops them all: leaving it out would make its neighbours look
        // adjacent and ask for a pair the text does not have. The candidates then come from the
        // full scan below.
        if (!usable) positions.clear();
    }

    // One or two single units decide alone; anything longer is checked against the text.
    bool exact = usable && !positions.empty() && positions.size() <= 2;
    // The lists tell that pairs occur in an item, not that they join up: an item with "ab bc" has
    // both pairs of "abc" without holding it. An alternative of several units has the same
    // problem.
    for (const auto &alts : positions)
        for (const auto &a : alts)
            exact = exact && a.size() == 1;

    std::vector<Constraint> constraints;
    for (size_t i = 0; i < positions.size(); ++i) {
        bool allSingle = true;
        for (const auto &a : positions[i])
            allSingle = allSingle && a.size() == 1;
        // Single units next to others are implied by their pairs.
        if (!(allSingle && positions.size() > 1)) {
            // The position's own units: one term per alternative, with the pairs inside it, or
            // with the unit's own list when it is a single one. Units x, y, z ask for xy and yz.
            Constraint c;
            for (const auto &a : positions[i]) {
                std::vector<uint64_t> term;
                if (a.size() == 1) term.push_back(keyOf(a[0], kNoUnit));
                for (size_t k = 0; k + 1 < a.size(); ++k)
                    term.push_back(keyOf(a[k], a[k + 1]));
                c.terms.push_back(std::move(term));
            }
            constraints.push_back(std::move(c));
        }
        if (i + 1 < positions.size()) {
            // The link to the next position pairs the last unit of each alternative with the first
            // unit of each one there; two forms on both sides make four terms. back and front need
            // alternatives that are not empty, which holds because formsOf drops empty forms and
            // any byte yields a unit.
            Constraint c;
            for (const auto &a : positions[i])
                for (const auto &b : positions[i + 1])
                    c.terms.push_back({keyOf(a.back(), b.front())});
            constraints.push_back(std::move(c));
        }
    }
    for (Constraint &c : constraints) {
        for (auto &term : c.terms) {
            // An intersection is no longer than its shortest list, and a union no longer than its
            // terms together: lists of 900 and 40 in one term and 10 in another give an estimate
            // of 50.
            uint64_t least = UINT64_MAX;
            for (const uint64_t k : term)
                least = std::min(least, listSize(static_cast<uint32_t>(k >> 32), static_cast<uint32_t>(k)));
            // Shortest list first, so the running intersection starts small and may be empty
            // before the long ones are decoded.
            std::sort(term.begin(), term.end(), [this](uint64_t x, uint64_t y) {
                return listSize(static_cast<uint32_t>(x >> 32), static_cast<uint32_t>(x)) <
                       listSize(static_cast<uint32_t>(y >> 32), static_cast<uint32_t>(y));
            });
            c.estimate += least;
        }
    }
    // The most selective constraint goes first for the same reason: once no candidate is left, the
    // remaining lists are never read.
    std::sort(constraints.begin(), constraints.end(),
              [](const Constraint &a, const Constraint &b) { return a.estimate < b.estimate; });

    std::vector<uint32_t> candidates, list, termIds, unionIds;
    bool first = true;
    for (const Constraint &c : constraints) {
        unionIds.clear();
        for (const auto &term : c.terms) {
            termIds.clear();
            for (size_t k = 0; k < term.size(); ++k) {
                if (!listOf(static_cast<uint32_t>(term[k] >> 32), static_cast<uint32_t>(term[k]), list))
                    return false;
                // Swapping spares a copy; listOf clears list before it fills it again.
                if (k == 0) termIds.swap(list);
                else intersectInto(termIds, list);
                // Further lists of this term cannot bring an id back. The other terms still count,
                // so just this one ends.
                if (termIds.empty()) break;
            }
            unionInto(unionIds, termIds);
        }
        // The first constraint sets the candidates. Intersecting it with the initially empty list
        // would leave nothing.
        if (first) candidates.swap(unionIds);
        else intersectInto(candidates, unionIds);
        first = false;
        if (candidates.empty()) return true;
    }
    if (first) {
        // Nothing to narrow by: every held item of this coding is checked.
        for (size_t i = 0; i < m_itemCount; ++i)
            if ((m_items[i].flags & itHeld) && m_items[i].coding == coding && m_items[i].textLength)
                candidates.push_back(static_cast<uint32_t>(i));
        exact = false;
    }
    // Done before matching, so that no time goes into items the caller handles itself;
    // FIndexSearch matches those on disk. Ids past the end of skip count as not skipped.
    if (!skip.empty())
        std::erase_if(candidates, [&skip](uint32_t i) { return i < skip.size() && skip[i]; });
    // The UTF-16 codings share one key range, so items of the other byte order may be among these
    // hits. They hold the same code units, and the union in query lists each item once.
    if (exact) {
        out.swap(candidates);
        return true;
    }
    // The search's own matcher on each candidate's stored bytes, several threads for many.
    std::vector<uint8_t> hit(candidates.size(), 0);
    // Each call writes just the byte of its own candidate, so threads need no lock. The coding is
    // tested because the lists can name items of the other UTF-16 byte order, whose bytes this
    // needle is not made for.
    const auto check = [&](size_t k) {
        const ItemRecord &r = m_items[candidates[k]];
        if (!(r.flags & itHeld) || r.coding != coding) return;
        hit[k] = needle.find(m_text + r.textOffset, r.textLength) != FNeedle::npos;
    };
    // Under 2048 candidates the work stays on the calling thread. Otherwise the caller's number is
    // held between 1 and 16, so 0 still gives one worker.
    const unsigned workers =
        candidates.size() < 2048 ? 1 : std::max(1u, std::min<unsigned>(threads, 16));
    if (workers == 1) {
        for (size_t k = 0; k < candidates.size(); ++k)
            check(k);
    } else {
        std::atomic<size_t> next{0};
        const auto work = [&] {
            // Blocks of 256 keep the threads from meeting at the counter for each candidate. The
            // last may be short: 2100 candidates make eight full blocks and one of 52.
            for (size_t k; (k = next.fetch_add(256)) < candidates.size();)
                for (size_t j = k; j < std::min(candidates.size(), k + 256); ++j)
                    check(j);
        };
        RunOnThreads(workers, work);
    }
    // Collected in candidate order after the threads are done, so out is ascending however they
    // finished. The merge in query and the walk in FIndexSearch both depend on it.
    for (size_t k = 0; k < candidates.size(); ++k)
        if (hit[k]) out.push_back(candidates[k]);
    return true;
}
