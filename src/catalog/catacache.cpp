/*
 * Keeps the outcome of a catalog load as one binary entry and gives it back later, as long as what
 * the load looked at is still the same. During a load FCatalogRecord gathers the sources it
 * touched and the events it caused, and write() stores both together with the tree.
 * FCatalogImage::open checks header, checksums, program stamp, limits and sources before it reads
 * the strings; replay() then rebuilds the tree and repeats the events in their recorded order. A
 * doubt on the writing side means no new entry, and one on the reading side a null image, which
 * leaves the caller to load the catalog in full.
 */
#include "catacache.h"

#include "cataload.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/sysinfo.h"
#include "uitext/uistrings.h"
#include "uitext/versiontext.h"

#include <expat.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_map>

namespace {

// The entry's kind and the version of its layout; a change to either, to what the loader
// makes of a catalog, or to the texts it takes from elsewhere is another version (buildStamp).
constexpr char Magic[8] = {'L', 'V', 'X', 'C', 'A', 'T', '\r', '\n'};
constexpr uint32_t FormatVersion = 1;
// Magic, version, the sizes (file, records part, where its node records start, the folders'
// part of the strings), then the checksums of the two parts; the sizes are in both checksums.
constexpr size_t HeaderSize = 64;
// Magic, version and the four sizes end at byte 48. The two checksums at 48 and 56 stay outside,
// as a sum cannot cover itself.
constexpr size_t HeaderChecked = 48;

// A file or folder modified this close to the load may change again within the same tick of
// the file system's clock (two seconds on FAT) without its time showing it.
constexpr int64_t RacyNanoseconds = 2'000'000'000;

// open() compares this text whole and converts nothing: an entry made under another program
// version, expat version or wording of the two texts is simply not used. When the loader's results
// change while these stay the same, the number at the front has to change.
std::string buildStamp() {
    return "catalog loader 1|" + GetVersionText() + "|" + XML_ExpatVersion() + "|" +
           UiString(kUiBadCatalog) + "|" + UiString(kUiUntitled);
}

// A checksum of four lanes of 64-bit words, fast enough that the whole entry is checked at each
// use; it finds damage, not intent.
constexpr uint64_t P1 = 0x9E3779B185EBCA87ULL, P2 = 0xC2B2AE3D27D4EB4FULL,
                   P3 = 0x165667B19E3779F9ULL, P4 = 0x85EBCA77C2B2AE63ULL;

// r must lie in 1..63: with 0 the right shift would be by 64 bits, which is undefined.
uint64_t rotl(uint64_t v, int r) {
    return v << r | v >> (64 - r);
}

uint64_t round(uint64_t acc, uint64_t word) {
    return rotl(acc + word * P2, 31) * P1;
}

// Copied rather than read through a cast pointer, because the pieces can start at any address. The
// bytes count in the machine's own order, as they do in the stored fields.
uint64_t load64(const unsigned char *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Blocks of 32 bytes go through the four lanes, the rest through words of 8 and then single bytes.
// A piece of 45 bytes is one block, one word and five single bytes; one below 32 skips the lanes
// and starts from the seed alone. Giving one call's result as the seed of the next chains several
// pieces into one sum.
uint64_t checksum(const void *data, size_t size, uint64_t seed) {
    const auto *p = static_cast<const unsigned char *>(data);
    const unsigned char *const end = p + size;
    uint64_t h;
    if (size >= 32) {
        uint64_t v1 = seed + P1 + P2, v2 = seed + P2, v3 = seed, v4 = seed - P1;
        for (; end - p >= 32; p += 32) {
            v1 = round(v1, load64(p));
            v2 = round(v2, load64(p + 8));
            v3 = round(v3, load64(p + 16));
            v4 = round(v4, load64(p + 24));
        }
        h = rotl(v1, 1) + rotl(v2, 7) + rotl(v3, 12) + rotl(v4, 18);
        for (const uint64_t v : {v1, v2, v3, v4})
            h = (h ^ round(0, v)) * P1 + P4;
    } else {
        h = seed + P3;
    }
    // The length goes in as well, so that pieces of different length start their tail from
    // different values.
    h += size;
    for (; end - p >= 8; p += 8)
        h = rotl(h ^ round(0, load64(p)), 27) * P1 + P4;
    for (; p < end; ++p)
        h = rotl(h ^ (*p * P3), 11) * P1;
    // The shifts and products spread each bit over the whole word, so a difference in the last
    // bytes also reaches the low bits.
    h ^= h >> 33;
    h *= P2;
    h ^= h >> 29;
    h *= P3;
    h ^= h >> 32;
    return h;
}

// The wall clock, because the result is compared with file times. It stays 0 when the clock cannot
// be read.
int64_t nowNanoseconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// What a file or folder is, as far as a later look can tell it changed.
struct Identity {
    uint64_t dev = 0, ino = 0, size = 0;
    int64_t mtime = 0, ctime = 0;
    uint32_t mode = 0;
    // Stays false until a stat has succeeded.
    bool ok = false;

    // Two failed looks are not equal: a file that could not be examined either time counts as
    // changed, so a failure never confirms an entry.
    bool operator==(const Identity &o) const {
        return ok && o.ok && dev == o.dev && ino == o.ino && size == o.size && mtime == o.mtime &&
               ctime == o.ctime && mode == o.mode;
    }
};

// Follows links, so the identity is that of the file a link leads to. On failure the result is
// returned with ok still false.
Identity identify(const std::string &ansiPath) {
    Identity id;
    struct stat st {};
    if (::stat(platform::resolvePath(ansiPath).c_str(), &st) != 0) return id;
    id.ok = true;
    id.dev = static_cast<uint64_t>(st.st_dev);
    id.ino = static_cast<uint64_t>(st.st_ino);
    // A folder's size says nothing its times do not.
    id.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    id.mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    // The change time also moves when a program rewrites a file and then sets its modification
    // time back, which mtime and size alone would not show.
    id.ctime = static_cast<int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    id.mode = static_cast<uint32_t>(st.st_mode);
    return id;
}

// These numbers are stored in entries and so do not depend on the order of the enum. Giving one
// another meaning needs a new FormatVersion.
uint8_t typeCode(platform::EntryType t) {
    switch (t) {
    case platform::EntryType::Missing:
        return 0;
    case platform::EntryType::File:
        return 1;
    case platform::EntryType::Folder:
        return 2;
    case platform::EntryType::Other:
        return 3;
    }
    return 3;
}

uint64_t hashOf(std::string_view bytes) {
    return TocTree::PathHash(TocTree::PathHashStart, bytes);
}

// --- the entry's bytes ---------------------------------------------------------------------------

class Writer {
public:
    std::string bytes;
    void u8(uint8_t v) { bytes += static_cast<char>(v); }
    void u32(uint32_t v) { put(&v, 4); }
    void u64(uint64_t v) { put(&v, 8); }
    void i64(int64_t v) { put(&v, 8); }
    // The length comes first as 32 bits, with no terminator, so a string may hold zero bytes.
    void str(std::string_view s) {
        u32(static_cast<uint32_t>(s.size()));
        bytes.append(s);
    }
    // Writes no ok flag; Reader::identity takes it from the state of the reader. The order of the
    // fields must be the same in both.
    void identity(const Identity &id) {
        u64(id.dev);
        u64(id.ino);
        u64(id.size);
        i64(id.mtime);
        i64(id.ctime);
        u32(id.mode);
    }

private:
    void put(const void *v, size_t n) { bytes.append(static_cast<const char *>(v), n); }
};

// Reads the fields back in the order Writer put them. The first read past the end makes the reader
// fail for good, and later reads then give zeros or empty strings. Callers can therefore read
// several fields in a row and test ok() once before they rely on them.
class Reader {
public:
    // at must not exceed size: the range checks compute m_size - m_at, which would wrap round
    // otherwise. Each read keeps that rule.
    Reader(const char *data, size_t size, size_t at) : m_data(data), m_size(size), m_at(at) {}
    bool ok() const { return m_ok; }
    size_t at() const { return m_at; }
    uint8_t u8() {
        uint8_t v = 0;
        get(&v, 1);
        return v;
    }
    uint32_t u32() {
        uint32_t v = 0;
        get(&v, 4);
        return v;
    }
    uint64_t u64() {
        uint64_t v = 0;
        get(&v, 8);
        return v;
    }
    int64_t i64() {
        int64_t v = 0;
        get(&v, 8);
        return v;
    }
    // The view points into the buffer given to the constructor and is good only as long as that
    // buffer lives.
    std::string_view str() {
        const size_t n = u32();
        if (!m_ok || n > m_size - m_at) {
            m_ok = false;
            return {};
        }
        const std::string_view s(m_data + m_at, n);
        m_at += n;
        return s;
    }
    Identity identity() {
        Identity id;
        id.dev = u64();
        id.ino = u64();
        id.size = u64();
        id.mtime = i64();
        id.ctime = i64();
        id.mode = u32();
        id.ok = m_ok;
        return id;
    }
    bool skip(size_t n) {
        if (!m_ok || n > m_size - m_at) return m_ok = false;
        m_at += n;
        return true;
    }

private:
    void get(void *v, size_t n) {
        if (!m_ok || n > m_size - m_at) {
            m_ok = false;
            return;
        }
        std::memcpy(v, m_data + m_at, n);
        m_at += n;
    }

    const char *m_data;
    size_t m_size;
    size_t m_at;
    bool m_ok = true;
};

// Each node: parent + 1, folder, title length, name length, kind.
constexpr size_t NodeRecord = 17;

// Both sets of numbers are stored as bytes in the entries. A new kind needs its case in write()
// and in the reading code, which refuses numbers it does not know because it cannot tell how long
// their fields are.
enum SourceKind : uint8_t { SourceEntry = 1, SourceFile = 2, SourceFolder = 3, SourceReal = 4 };
enum EventKind : uint8_t { EventMessage = 1, EventValues = 2, EventHome = 3 };

// Goes on after short reads and interrupted calls. The end of the file before size bytes have come
// is a failure, so a file cut short is not taken for a full one. The position is passed in each
// call and the descriptor's own offset plays no part.
bool readAll(int fd, char *to, size_t size, off_t at) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, to, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        to += n;
        size -= static_cast<size_t>(n);
        at += n;
    }
    return true;
}

// The cache folder exists afterwards (made, with its parent, when missing: neither holds
// anything others should see).
bool ensureFolder(const std::string &nativeFolder) {
    std::string f = nativeFolder;
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    struct stat st {};
    if (::stat(f.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const size_t slash = f.rfind('/');
    // A slash at position 0 means the parent is the root folder, which needs no making. Just one
    // missing parent is made; when more levels are missing, mkdir fails and nothing is cached.
    if (slash != std::string::npos && slash > 0) {
        const std::string parent = f.substr(0, slash);
        if (::stat(parent.c_str(), &st) != 0 && ::mkdir(parent.c_str(), 0700) != 0) return false;
    }
    // Another process may have made the folder since the look above, which is as good as having
    // made it here.
    return ::mkdir(f.c_str(), 0700) == 0 || errno == EEXIST;
}

// Temporaries of writers that died before their rename (a program killed while it wrote) go
// once they are old: a live writer is done within seconds. Only entries' temporaries of the
// user's own are touched.
void sweepTemporaries(const std::string &nativeFolder) {
    DIR *d = ::opendir(nativeFolder.c_str());
    if (!d) return;
    // Ten minutes: 600 seconds in nanoseconds.
    const int64_t old = nowNanoseconds() - int64_t{600} * 1'000'000'000;
    while (const dirent *e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        // The pattern follows the names write() gives its temporaries, the entry's name with .tmp
        // and a process number. Finished entries lack the .tmp and stay.
        if (name.rfind("catalog-", 0) != 0 || name.find(".lvc.tmp") == std::string_view::npos)
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const int64_t mtime =
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
        if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && mtime < old)
            ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

} // namespace

// --- places --------------------------------------------------------------------------------------

std::string CatalogRealFolder(const std::string &folder) {
    // When realpath fails, for instance on a folder that does not exist, the resolved name is
    // returned instead. The result is then still a string that can be hashed and compared.
    const std::string native = platform::resolvePath(folder);
    char buf[PATH_MAX];
    if (::realpath(native.c_str(), buf)) return buf;
    return native;
}

// An empty base gives an empty folder name, which write() and open() take to mean that there is no
// cache.
std::string CatalogCacheFolder(const std::string &cacheBase) {
    return cacheBase.empty() ? std::string() : platform::withTrailingSlash(cacheBase) + "Lumvex/";
}

namespace {

// The name depends on the hash of the real folder alone. Two folders with the same hash share one
// file: open() compares the stored real path and refuses the other's entry, and the next write
// replaces it.
std::string entryFile(const std::string &cacheFolder, const std::string &real) {
    static const char digits[] = "0123456789abcdef";
    uint64_t h = hashOf(real);
    std::string name = "catalog-0000000000000000.lvc";
    // The lowest hex digit goes last: i = 0 fills position 23 and i = 15 position 8, right after
    // the eight characters of "catalog-".
    for (int i = 0; i < 16; ++i, h >>= 4)
        name[8 + 15 - i] = digits[h & 15];
    return platform::withTrailingSlash(cacheFolder) + name;
}

} // namespace

// Goes through the real folder, so two spellings of one folder, such as a link and its target,
// lead to the same entry.
std::string CatalogCacheFile(const std::string &cacheFolder, const std::string &directory) {
    return entryFile(cacheFolder, CatalogRealFolder(directory));
}

namespace {

struct Header {
    uint64_t fileSize = 0, metaSize = 0, recordsAt = 0, folderBytes = 0;
    uint64_t metaSum = 0, poolSum = 0;

    // The offsets must match those in write(). Bytes 12 to 15 are unused and written as zero, as
    // they lie in the checked range.
    void read(const char *h) {
        std::memcpy(&fileSize, h + 16, 8);
        std::memcpy(&metaSize, h + 24, 8);
        std::memcpy(&recordsAt, h + 32, 8);
        std::memcpy(&folderBytes, h + 40, 8);
        std::memcpy(&metaSum, h + 48, 8);
        std::memcpy(&poolSum, h + 56, 8);
    }
    // Makes sure that none of the size subtractions that follow can wrap round. With fileSize 1500
    // and metaSize 1000, recordsAt may lie in 64..1000 and folderBytes in 0..500. Nothing may use
    // the sizes as offsets before this holds.
    bool sane(uint64_t size) const {
        return fileSize == size && metaSize >= HeaderSize && metaSize <= fileSize &&
               recordsAt >= HeaderSize && recordsAt <= metaSize &&
               folderBytes <= fileSize - metaSize;
    }
};

// Each part's checksum runs over its two pieces in turn, so that they need not lie in one
// buffer; both start from the header's checked bytes.
uint64_t metaChecksum(const char *header, const char *fields, size_t fieldsSize,
                      const char *records, size_t recordsSize) {
    // Chaining two pieces gives another sum than one run over the joined bytes, so writer and
    // reader must split at the same place, recordsAt.
    const uint64_t seed = checksum(header, HeaderChecked, 0);
    return checksum(records, recordsSize, checksum(fields, fieldsSize, seed));
}

uint64_t poolChecksum(const char *header, const char *folders, size_t foldersSize,
                      const char *strings, size_t stringsSize) {
    // The changed seed keeps the two sums apart: the same bytes give one sum as records and
    // another as strings.
    const uint64_t seed = checksum(header, HeaderChecked, 0) ^ P4;
    return checksum(strings, stringsSize, checksum(folders, foldersSize, seed));
}

} // namespace

// Recomputes both sums of an entry held in memory, so that changed contents pass the checksum test
// of open(). An entry too short or with impossible sizes is left as it is and gives false; magic
// and version are not looked at.
bool CatalogCacheReseal(std::string &entry) {
    if (entry.size() < HeaderSize) return false;
    Header h;
    h.read(entry.data());
    if (!h.sane(entry.size())) return false;
    const char *e = entry.data();
    h.metaSum = metaChecksum(e, e + HeaderSize, h.recordsAt - HeaderSize, e + h.recordsAt,
                             h.metaSize - h.recordsAt);
    h.poolSum = poolChecksum(e, e + h.metaSize, h.folderBytes, e + h.metaSize + h.folderBytes,
                             h.fileSize - h.metaSize - h.folderBytes);
    std::memcpy(entry.data() + 48, &h.metaSum, 8);
    std::memcpy(entry.data() + 56, &h.poolSum, 8);
    return true;
}

// --- recording -----------------------------------------------------------------------------------

struct FCatalogRecord::Source {
    SourceKind kind;
    std::string path; // relative to the catalog folder
    // Filled for SourceEntry only; id serves files and folders, real serves folders and
    // SourceReal.
    uint8_t type = 0;
    Identity id;
    std::string real;
};

struct FCatalogRecord::Event {
    EventKind kind = EventMessage;
    bool rebased = false;
    std::string text, home, encodingName;
    int rule = 0, code = 0;
    // Serves to recognise the node again: write() compares the address with those in the tree and
    // stores the node's number instead.
    const TocNode *node = nullptr;
};

// The start time is taken here, so the record has to exist before the load reads its first file.
// write() measures the age of the sources against it.
FCatalogRecord::FCatalogRecord(const std::string &directory)
    : m_directory(directory), m_started(nowNanoseconds()) {}

// Defined here because destroying the lists needs Source and Event as complete types.
FCatalogRecord::~FCatalogRecord() = default;

// Paths are kept without the catalog folder, so that open() can put the present spelling in front.
// With m_directory "/a/cat/", "/a/cat/x/y" becomes "x/y". A path that does not begin with exactly
// these bytes spoils the record, and write() then stores nothing.
bool FCatalogRecord::relative(const std::string &path, std::string &out) {
    if (path.compare(0, m_directory.size(), m_directory) != 0) {
        m_spoiled = true;
        return false;
    }
    out = path.substr(m_directory.size());
    return true;
}

// Missing entries are recorded too, as type 0: when something appears at such a place later,
// open() finds another type and refuses the entry.
void FCatalogRecord::entry(const std::string &path,
                           const platform::Result<platform::EntryType> &type) {
    Source s{SourceEntry, {}, 0, {}, {}};
    if (!type.ok) m_spoiled = true; // what could not be looked at may be seen later
    if (!relative(path, s.path)) return;
    s.type = typeCode(type.value);
    m_sources.push_back(std::move(s));
}

// A folder's times change when a name in it is added, removed or renamed, so its identity stands
// for its whole listing and the names need not be stored.
void FCatalogRecord::folder(const std::string &folder, const std::string &real) {
    Source s{SourceFolder, {}, 0, identify(folder), real};
    if (!s.id.ok || !relative(folder, s.path)) {
        m_spoiled = true;
        return;
    }
    m_sources.push_back(std::move(s));
}

// Records where path led during the load; open() resolves it again and wants the same answer,
// which shows a link that now points elsewhere.
void FCatalogRecord::real(const std::string &path, const std::string &real) {
    Source s{SourceReal, {}, 0, {}, real};
    if (!relative(path, s.path)) return;
    m_sources.push_back(std::move(s));
}

// The file is examined before and after reading, and its size must equal the number of bytes read.
// A file that changes meanwhile only spoils the record: the loader still gets the bytes, or the
// error, and goes on as without a cache.
platform::Result<std::string> FCatalogRecord::readCatalogFile(const std::string &file) {
    const Identity before = identify(file);
    auto bytes = platform::readWholeFile(file);
    const Identity after = identify(file);
    Source s{SourceFile, {}, 0, before, {}};
    if (!bytes.ok || !(before == after) || before.size != bytes.value.size() ||
        !relative(file, s.path)) {
        m_spoiled = true;
        return bytes;
    }
    m_sources.push_back(std::move(s));
    return bytes;
}

void FCatalogRecord::message(const std::string &text) {
    Event e;
    e.kind = EventMessage;
    // Kept relative where it names the catalog folder, so another spelling of it reads true.
    e.rebased = text.compare(0, m_directory.size(), m_directory) == 0;
    e.text = e.rebased ? text.substr(m_directory.size()) : text;
    m_events.push_back(std::move(e));
}

void FCatalogRecord::values(const std::string &title, const std::string &home,
                            const std::string &encodingName, int rule, int code) {
    Event e;
    e.kind = EventValues;
    e.text = title;
    e.home = home;
    e.encodingName = encodingName;
    e.rule = rule;
    e.code = code;
    m_events.push_back(std::move(e));
}

// The node's number is not known until write() walks the tree, so the node itself is noted, once
// in the order of events and once in the list that walk looks through.
void FCatalogRecord::home(const TocNode *root) {
    Event e;
    e.kind = EventHome;
    e.node = root;
    m_events.push_back(std::move(e));
    m_homes.push_back(root);
}

// Builds the whole entry in memory, then writes it to a temporary file and renames that onto the
// target. It returns true only after the rename; a failure on the way leaves an earlier entry as
// it was.
bool FCatalogRecord::write(const std::string &cacheFolder, const TocTree &tree, bool result,
                           int maxFolderLoads, size_t maxNodes) {
    if (m_spoiled || cacheFolder.empty()) return false;
    // For a load started at second 100, a file modified at 97 passes, while one modified at 98.5
    // or later, or with a time in the future, stops the writing. The catalog is then loaded in
    // full again next time.
    for (const Source &s : m_sources)
        if ((s.kind == SourceFile || s.kind == SourceFolder) &&
            s.id.mtime > m_started - RacyNanoseconds)
            return false;
    const std::string nativeFolder = platform::nativeName(cacheFolder);
    if (!ensureFolder(nativeFolder)) return false;
    sweepTemporaries(nativeFolder);
    const std::string real = CatalogRealFolder(m_directory);

    // The nodes in tree order, with their folders numbered as they are first met (a folder's
    // parent before it); folder 0 is the catalog folder.
    Writer nodes;
    nodes.bytes.reserve(tree.size() * NodeRecord);
    std::string folderParts, strings;
    std::vector<std::pair<uint32_t, uint32_t>> folders{{0, 0}}; // parent + 1, part length
    std::unordered_map<const TocFolder *, uint32_t> folderIndex;
    std::vector<std::pair<const TocNode *, uint32_t>> homes;
    // Neighbouring nodes often share a folder, and remembering the last one saves them the lookup
    // in the map.
    const TocFolder *lastFolder = nullptr;
    uint32_t lastIndex = 0;
    bool fits = true;
    // Gives the number of a folder and enters it, parents first, when it is new. If the first node
    // lies in "b/" inside "a/", the catalog folder keeps 0, "a/" gets 1 with parent field 1, and
    // "b/" gets 2 with parent field 2. The lambda receives itself as self because it cannot call
    // itself by name.
    const auto indexOf = [&](const TocFolder *f, auto &&self) -> uint32_t {
        if (const auto it = folderIndex.find(f); it != folderIndex.end()) return it->second;
        uint32_t index = 0;
        if (!f->parent()) {
            // The one folder every path starts from.
            if (f->part() != m_directory) fits = false;
        } else {
            const uint32_t parent = self(f->parent(), self);
            // Taken after the call for the parent, which may itself have added folders.
            index = static_cast<uint32_t>(folders.size());
            folders.emplace_back(parent + 1, static_cast<uint32_t>(f->part().size()));
            folderParts.append(f->part());
        }
        folderIndex.emplace(f, index);
        return index;
    };
    uint32_t count = 0;
    // Depth first over the children, which is tree order; the stack holds the path's nodes.
    struct Open {
        const TocNode *node;
        uint32_t index;
        int next;
    };
    std::vector<Open> stack;
    // Appends one node record and the node's two strings, title before name, and makes the node
    // the top of the stack. parent is the parent's number plus 1, with 0 for a top-level node. The
    // strings carry no offsets; readers find them by adding up the lengths, so their order must be
    // that of the records.
    const auto visit = [&](const TocNode *n, uint32_t parent) {
        const FNode &d = *n->data();
        const TocFolder *f = d.PathFolder();
        if (!f) {
            fits = false;
            return;
        }
        if (f != lastFolder) {
            lastIndex = indexOf(f, indexOf);
            lastFolder = f;
        }
        if (n->text().size() > UINT32_MAX || d.PathName().size() > UINT32_MAX) fits = false;
        nodes.u32(parent);
        nodes.u32(lastIndex);
        nodes.u32(static_cast<uint32_t>(n->text().size()));
        nodes.u32(static_cast<uint32_t>(d.PathName().size()));
        nodes.u8(static_cast<uint8_t>(d.Kind));
        strings.append(n->text());
        strings.append(d.PathName());
        for (const TocNode *h : m_homes)
            if (h == n) homes.emplace_back(n, count);
        stack.push_back({n, count, 0});
        ++count;
    };
    for (int top = 0; top < tree.topLevelCount() && fits; ++top) {
        visit(tree.topLevel(top), 0);
        while (!stack.empty() && fits) {
            Open &o = stack.back();
            if (o.next >= o.node->childCount()) {
                stack.pop_back();
                continue;
            }
            const TocNode *child = o.node->child(o.next++);
            // visit() pushes onto the stack, which can move its elements, so o must not be used
            // after this call. Its next child was already advanced above.
            visit(child, o.index + 1);
        }
    }
    // Keeps room for the plus 1 in the parent fields, which have 32 bits.
    if (!fits || count == UINT32_MAX) return false;

    Writer meta;
    // Space for the header, filled in once the sizes are known. The fields after it must come in
    // the order in which open() and then parse() read them.
    meta.bytes.assign(HeaderSize, '\0');
    meta.str(buildStamp());
    meta.u32(static_cast<uint32_t>(maxFolderLoads));
    meta.u64(maxNodes);
    // Both names are needed: the real one tells whether the entry belongs to the folder, the
    // spelling whether messages kept in full still suit it.
    meta.str(m_directory);
    meta.str(real);
    meta.u8(result ? 1 : 0);
    meta.u32(static_cast<uint32_t>(m_sources.size()));
    for (const Source &s : m_sources) {
        meta.u8(s.kind);
        meta.str(s.path);
        switch (s.kind) {
        case SourceEntry:
            meta.u8(s.type);
            break;
        case SourceFile:
            meta.identity(s.id);
            break;
        case SourceFolder:
            meta.identity(s.id);
            meta.str(s.real);
            break;
        case SourceReal:
            meta.str(s.real);
            break;
        }
    }
    meta.u32(static_cast<uint32_t>(m_events.size()));
    for (const Event &e : m_events) {
        meta.u8(e.kind);
        switch (e.kind) {
        case EventMessage:
            meta.u8(e.rebased ? 1 : 0);
            meta.str(e.text);
            break;
        case EventValues:
            meta.str(e.text);
            meta.str(e.home);
            meta.str(e.encodingName);
            meta.u8(static_cast<uint8_t>(e.rule));
            meta.u32(static_cast<uint32_t>(e.code));
            break;
        case EventHome: {
            const auto it = std::find_if(homes.begin(), homes.end(),
                                         [&e](const auto &h) { return h.first == e.node; });
            // A home page asked for by a node that is not in the tree cannot be replayed.
            if (it == homes.end()) return false;
            meta.u32(it->second);
            break;
        }
        }
    }
    meta.u32(static_cast<uint32_t>(folders.size()));
    for (const auto &[parent, length] : folders) {
        meta.u32(parent);
        meta.u32(length);
    }
    meta.u32(count);

    // With 300 bytes of header and fields, 10 nodes, 20 bytes of folder parts and 400 of strings,
    // recordsAt is 300, metaSize 470 and fileSize 890.
    const uint64_t recordsAt = meta.bytes.size();
    const uint64_t metaSize = recordsAt + nodes.bytes.size();
    const uint64_t folderBytes = folderParts.size();
    const uint64_t fileSize = metaSize + folderBytes + strings.size();
    // Points into the buffer of meta, so nothing may be appended to meta from here on.
    char *h = meta.bytes.data();
    std::memcpy(h, Magic, 8);
    std::memcpy(h + 8, &FormatVersion, 4);
    std::memcpy(h + 16, &fileSize, 8);
    std::memcpy(h + 24, &metaSize, 8);
    std::memcpy(h + 32, &recordsAt, 8);
    std::memcpy(h + 40, &folderBytes, 8);
    // The sums come after the sizes are in place, because both cover them.
    const uint64_t metaSum = metaChecksum(h, h + HeaderSize, recordsAt - HeaderSize,
                                          nodes.bytes.data(), nodes.bytes.size());
    const uint64_t poolSum =
        poolChecksum(h, folderParts.data(), folderParts.size(), strings.data(), strings.size());
    std::memcpy(h + 48, &metaSum, 8);
    std::memcpy(h + 56, &poolSum, 8);

    const std::string target = platform::nativeName(entryFile(cacheFolder, real));
    // In the same folder as the target, so that the rename stays within one file system. The
    // process number keeps programs that write at the same time apart.
    const std::string temporary = target + ".tmp" + std::to_string(::getpid());
    ::unlink(temporary.c_str()); // left by a process of the same number that died
    // O_EXCL makes the open fail when the name exists, a link included, so the bytes go into a
    // file made here and readable by its owner only.
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = platform::writeAll(fd, {meta.bytes.data(), meta.bytes.size()}) &&
              platform::writeAll(fd, {nodes.bytes.data(), nodes.bytes.size()}) &&
              platform::writeAll(fd, {folderParts.data(), folderParts.size()}) &&
              platform::writeAll(fd, {strings.data(), strings.size()});
    // Closing comes first in the expression so that it happens even after a failed write. Its
    // result counts because some file systems report a write error only then.
    ok = ::close(fd) == 0 && ok;
    // The rename replaces the old entry in one step: a reader opens either the old file or the
    // complete new one, and one that has the old file open can read it to its end.
    if (ok) ok = ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

// --- reading -------------------------------------------------------------------------------------

FCatalogImage::~FCatalogImage() = default;

// Runs from the cheap tests to the dear ones: header, first checksum, stamp and limits, then a
// look at each source, and the strings last. A stale entry is therefore dropped without reading
// its strings. Each failed test gives null.
std::unique_ptr<FCatalogImage> FCatalogImage::open(const std::string &cacheFolder,
                                                   const std::string &directory, int maxFolderLoads,
                                                   size_t maxNodes) {
    if (cacheFolder.empty() || directory.empty()) return nullptr;
    const std::string real = CatalogRealFolder(directory);
    const std::string file = platform::nativeName(entryFile(cacheFolder, real));
    // Without O_NONBLOCK, opening a named pipe would wait for a writer; this way the open returns
    // and the test for a regular file turns it away.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Only an entry of our own: anyone else's is foreign, whatever it holds.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        static_cast<size_t>(st.st_size) < HeaderSize)
        return nullptr;
    char header[HeaderSize];
    if (!readAll(fd, header, HeaderSize, 0)) return nullptr;
    uint32_t version = 0;
    std::memcpy(&version, header + 8, 4);
    Header hd;
    hd.read(header);
    if (std::memcmp(header, Magic, 8) != 0 || version != FormatVersion ||
        !hd.sane(static_cast<uint64_t>(st.st_size)))
        return nullptr;

    std::unique_ptr<FCatalogImage> image(new FCatalogImage);
    image->m_directory = directory;
    image->m_metaSize = static_cast<size_t>(hd.metaSize);
    image->m_meta = TocAllocateBytes(image->m_metaSize);
    // Reads the header once more along with its part, so that the checksum runs over the very
    // bytes kept in m_meta.
    if (!readAll(fd, image->m_meta.get(), image->m_metaSize, 0)) return nullptr;
    const char *m = image->m_meta.get();
    if (metaChecksum(m, m + HeaderSize, hd.recordsAt - HeaderSize, m + hd.recordsAt,
                     hd.metaSize - hd.recordsAt) != hd.metaSum)
        return nullptr;
    image->m_poolSum = hd.poolSum;
    image->m_poolSize = static_cast<size_t>(hd.fileSize - hd.metaSize);
    image->m_recordsAt = static_cast<size_t>(hd.recordsAt);
    image->m_headerFolderBytes = static_cast<size_t>(hd.folderBytes);

    // What the entry was made from, and that it all is as it was.
    Reader r(image->m_meta.get(), image->m_metaSize, HeaderSize);
    // Each comparison also moves the reader on, so their order is that of the fields in write().
    // An early stop does no harm, since it leads straight to the return.
    if (r.str() != buildStamp() || r.u32() != static_cast<uint32_t>(maxFolderLoads) ||
        r.u64() != maxNodes)
        return nullptr;
    const std::string_view madeFor = r.str();
    if (r.str() != real || !r.ok()) return nullptr;
    image->m_result = r.u8() != 0;
    const uint32_t sources = r.u32();
    for (uint32_t i = 0; i < sources && r.ok(); ++i) {
        const uint8_t kind = r.u8();
        // Sources are looked up under the spelling asked for now, not the one the entry was made
        // with.
        const std::string path = directory + std::string(r.str());
        switch (kind) {
        case SourceEntry: {
            const uint8_t type = r.u8();
            const auto now = platform::entryType(path);
            if (!r.ok() || !now.ok || typeCode(now.value) != type) return nullptr;
            break;
        }
        case SourceFile: {
            const Identity was = r.identity();
            if (!r.ok() || !(identify(path) == was)) return nullptr;
            break;
        }
        case SourceFolder: {
            const Identity was = r.identity();
            const std::string_view realWas = r.str();
            if (!r.ok() || !(identify(path) == was) || CatalogRealFolder(path) != realWas)
                return nullptr;
            break;
        }
        case SourceReal:
            if (CatalogRealFolder(path) != r.str() || !r.ok()) return nullptr;
            break;
        default:
            return nullptr;
        }
    }
    // Marks the start of the events for parse(), which moves it on to the first node record.
    image->m_nodesAt = r.at();
    if (!r.ok() || !image->parse()) return nullptr;
    // Messages that name the catalog folder as it was spelt then read true for another
    // spelling only when they are kept relative.
    if (madeFor != directory)
        for (const Event &e : image->m_events)
            if (e.kind == EventMessage && !e.rebased) return nullptr;
    if (!image->readPool(fd)) return nullptr;
    return image;
}

// Tests the structure that nextNode(), path() and replay() later use without checks of their own:
// folder and node numbers in range, parents before children, string lengths that fill the pool. A
// new use of a stored number needs its test here.
bool FCatalogImage::parse() {
    Reader r(m_meta.get(), m_metaSize, m_nodesAt);
    const uint32_t events = r.u32();
    for (uint32_t i = 0; i < events && r.ok(); ++i) {
        Event e;
        e.kind = r.u8();
        switch (e.kind) {
        case EventMessage:
            e.rebased = r.u8() != 0;
            e.text = r.str();
            break;
        case EventValues:
            e.text = r.str();
            e.home = r.str();
            e.encodingName = r.str();
            e.rule = r.u8();
            e.code = static_cast<int>(r.u32());
            // replay() casts the number to an EncodingRule, so values above 2 are refused here.
            if (e.rule > 2) return false;
            break;
        case EventHome:
            e.node = r.u32();
            break;
        default:
            return false;
        }
        m_events.push_back(std::move(e));
    }
    const uint32_t folders = r.u32();
    // A folder record takes 8 bytes, so 80 remaining bytes can hold 10 at most. The test comes
    // before the resize, which a wrong count would otherwise make huge.
    if (!r.ok() || folders == 0 || folders > (m_metaSize - r.at()) / 8) return false;
    m_folders.resize(folders);
    size_t parts = 0;
    for (uint32_t i = 0; i < folders; ++i) {
        Folder &f = m_folders[i];
        f.parent = r.u32();
        const uint32_t length = r.u32();
        // The catalog folder first and only there; every other folder inside an earlier one.
        if ((i == 0) != (f.parent == 0) || f.parent > i || (i == 0 && length != 0)) return false;
        // Compared by subtraction, so that the running sum cannot overflow first.
        if (length > m_poolSize - parts) return false;
        f.part = std::string_view(nullptr, length); // placed once the pool is read
        parts += length;
    }
    m_folderBytes = parts;
    const uint32_t count = r.u32();
    // The fields must end exactly where the header places the records, and the records must fill
    // the rest of the part. The product is taken in 64 bits, as count times 17 may not fit in 32.
    if (!r.ok() || r.at() != m_recordsAt || parts != m_headerFolderBytes ||
        static_cast<uint64_t>(count) * NodeRecord != m_metaSize - r.at())
        return false;
    m_nodeCount = count;
    m_nodesAt = r.at();
    // Every node's parent is one of the nodes on the path to it, so the order is tree order,
    // and the strings fill the pool exactly.
    std::vector<uint32_t> path;
    size_t strings = 0;
    const char *record = m_meta.get() + m_nodesAt;
    // For the parent fields 0, 1, 2, 1 the path grows to nodes 0, 1, 2; node 3 names node 0, so 2
    // and 1 are dropped and 3 follows 0. A parent field that fits no node on the path empties it
    // and fails the test below.
    for (uint32_t i = 0; i < count; ++i, record += NodeRecord) {
        uint32_t fields[4];
        std::memcpy(fields, record, 16);
        const uint32_t parent = fields[0];
        const uint32_t folder = fields[1];
        const uint64_t text = fields[2];
        const uint64_t name = fields[3];
        const auto kind = static_cast<uint8_t>(record[16]);
        if (folder >= folders || (kind != nkFolder && kind != nkItem)) return false;
        while (!path.empty() && path.back() + 1 != parent)
            path.pop_back();
        if (parent != 0 && path.empty()) return false;
        path.push_back(i);
        strings += text + name;
        if (strings > m_poolSize) return false;
    }
    for (const Event &e : m_events)
        if (e.kind == EventHome && e.node >= count) return false;
    return m_folderBytes + strings == m_poolSize;
}

// Needs the lengths and m_folderBytes that parse() has worked out. The folder parts lie at the
// front of the pool in folder order, so adding up the lengths gives each part its place.
bool FCatalogImage::readPool(int fd) {
    m_pool = TocAllocateBytes(m_poolSize);
    if (!readAll(fd, m_pool.get(), m_poolSize, static_cast<off_t>(m_metaSize))) return false;
    const char *p = m_pool.get();
    if (poolChecksum(m_meta.get(), p, m_folderBytes, p + m_folderBytes,
                     m_poolSize - m_folderBytes) != m_poolSum)
        return false;
    size_t at = 0;
    for (Folder &f : m_folders) {
        f.part = std::string_view(m_pool.get() + at, f.part.size());
        at += f.part.size();
    }
    return true;
}

// Puts the present folder in front of the messages kept relative. It does not use the pool and so
// works before and after replay().
std::vector<std::string> FCatalogImage::messages() const {
    std::vector<std::string> out;
    for (const Event &e : m_events)
        if (e.kind == EventMessage) out.push_back(e.rebased ? m_directory + e.text : e.text);
    return out;
}

// Walks the nodes in tree order and returns false after the last. Records have a fixed size but
// strings do not, so the cursor carries a position for each and cannot jump. Title and name point
// into m_pool, which replay() gives away, so the walk has to come before that.
bool FCatalogImage::nextNode(Cursor &c, FCatalogImageNode &node) const {
    if (c.index >= m_nodeCount) return false;
    if (c.index == 0) {
        c.record = m_nodesAt;
        c.pool = m_folderBytes;
    }
    const char *p = m_meta.get() + c.record;
    uint32_t fields[4];
    std::memcpy(fields, p, 16);
    node.parent = fields[0];
    node.folder = fields[1];
    node.kind = static_cast<ENodeKind>(static_cast<unsigned char>(p[16]));
    node.title = std::string_view(m_pool.get() + c.pool, fields[2]);
    node.name = std::string_view(m_pool.get() + c.pool + fields[2], fields[3]);
    c.pool += size_t{fields[2]} + fields[3];
    c.record += NodeRecord;
    ++c.index;
    return true;
}

// Goes up the folders twice, first to add up the length, then to fill the string from its end.
// With directory "/c/", "b/" inside "a/" and name "t.txt" the length is 12: the name goes to 7,
// "b/" to 5, "a/" to 3 and the directory to 0. Parents have smaller numbers than their children,
// so both loops reach folder 0.
std::string FCatalogImage::path(const FCatalogImageNode &node) const {
    size_t length = m_directory.size() + node.name.size();
    for (uint32_t f = node.folder; f != 0; f = m_folders[f].parent - 1)
        length += m_folders[f].part.size();
    std::string out(length, '\0');
    size_t end = length - node.name.size();
    std::memcpy(out.data() + end, node.name.data(), node.name.size());
    for (uint32_t f = node.folder; f != 0; f = m_folders[f].parent - 1) {
        const std::string_view part = m_folders[f].part;
        end -= part.size();
        std::memcpy(out.data() + end, part.data(), part.size());
    }
    std::memcpy(out.data(), m_directory.data(), m_directory.size());
    return out;
}

// Rebuilds folders, then nodes, then repeats the events. It empties the pool of the image and so
// can run only once.
void FCatalogImage::replay(FTocCatalog &catalog) {
    TocTree &tree = catalog.m_tree;
    std::vector<const TocFolder *> folders(m_folders.size());
    folders[0] = tree.addFolder(nullptr, catalog.Directory);
    // A parent stands earlier in the list, so its folder already exists when a child needs it.
    for (size_t i = 1; i < m_folders.size(); ++i)
        folders[i] = tree.addStoredFolder(folders[m_folders[i].parent - 1], m_folders[i].part);

    std::vector<uint32_t> wanted;
    for (const Event &e : m_events)
        if (e.kind == EventHome) wanted.push_back(e.node);
    std::sort(wanted.begin(), wanted.end());
    // Runs parallel to wanted. When two events name the same node, wanted holds its number twice,
    // and lower_bound leads both the filling and the later lookup to the first of the two places;
    // the second stays null and is not read.
    std::vector<TocNode *> homes(wanted.size(), nullptr);

    // The tree keeps the strings; the nodes point into them.
    tree.reserveNodes(m_nodeCount);
    // Taken before the pool changes hands. The buffer itself does not move, so the loop can go on
    // reading through this pointer.
    const char *pool = m_pool.get();
    tree.keepStorage(std::move(m_pool), m_poolSize);
    std::vector<std::pair<uint32_t, TocNode *>> path; // index, node
    const char *record = m_meta.get() + m_nodesAt;
    size_t at = m_folderBytes;
    for (uint32_t i = 0; i < m_nodeCount; ++i, record += NodeRecord) {
        uint32_t fields[4];
        std::memcpy(fields, record, 16);
        const auto kind = static_cast<ENodeKind>(static_cast<unsigned char>(record[16]));
        // The same walk as in parse(), which has already made sure that the parent is found; an
        // empty path here means a top-level node.
        while (!path.empty() && path.back().first + 1 != fields[0])
            path.pop_back();
        TocNode *parent = path.empty() ? nullptr : path.back().second;
        const std::string_view title(pool + at, fields[2]);
        const std::string_view name(pool + at + fields[2], fields[3]);
        at += size_t{fields[2]} + fields[3];
        TocNode *node = tree.addStoredChild(parent, title, kind == nkItem ? imgItem : imgFolder,
                                            kind, folders[fields[1]], name);
        path.emplace_back(i, node);
        const auto w = std::lower_bound(wanted.begin(), wanted.end(), i);
        if (w != wanted.end() && *w == i) homes[static_cast<size_t>(w - wanted.begin())] = node;
    }
    m_pool.reset();

    // Follows the building of the nodes because a home page needs its node. The events keep the
    // order of the load, so messages, values and home pages reach the catalog in the order they
    // did then.
    for (const Event &e : m_events) {
        switch (e.kind) {
        case EventMessage:
            catalog.report(e.rebased ? catalog.Directory + e.text : e.text);
            break;
        case EventValues:
            catalog.setValues(e.text, e.home, e.encodingName,
                              static_cast<FTocCatalog::EncodingRule>(e.rule), e.code);
            break;
        case EventHome: {
            const auto w = std::lower_bound(wanted.begin(), wanted.end(), e.node);
            catalog.openHome(homes[static_cast<size_t>(w - wanted.begin())]);
            break;
        }
        }
    }
}
