// Building an index: files are read in tree order (a few threads reading ahead), their bytes
// copied in and their units' pairs collected into runs of bounded size, each sorted and spilled
// to a scratch file; the runs are then merged into one list per pair. Memory stays bounded by
// the run size whatever the collection's size.
#include "ftfiles.h"
#include "ftformat.h"
#include "ftindex.h"

#include "platform/fs.h"
#include "text/decode.h"
#include "search/filematch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <queue>
#include <random>
#include <thread>

using namespace ftformat;

namespace ftfiles {

void readForIndex(const std::string &ansiPath, int encoding, FileRead &out) {
    // Records are reused from batch to batch, so every field is reset before the first early
    // return.
    out.state = {};
    out.held = false;
    out.coding = cdAnsi;
    out.bytes.clear();
    const int fd = platform::openForReading(ansiPath);
    if (fd < 0) {
        // Missing: no hit, as for the search, as long as it stays missing. A file that is
        // there but cannot be opened may become readable without a new state: never held.
        out.held = StatAnsiPath(ansiPath).Size < 0;
        return;
    }
    struct stat before {};
    if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) {
        ::close(fd);
        return;
    }
    // The state is stored before the size limit is applied: a file too large to be copied still
    // gets its size, time and inode recorded, with held left false.
    out.state = stateOf(before);
    const auto size = static_cast<uint64_t>(before.st_size);
    if (size > kMaxHeldFile) {
        ::close(fd);
        return;
    }
    if (encoding == encUtf7) {
        ReadUtf7(fd, out.bytes);
    } else {
        out.bytes.resize(size);
        // The buffer is sized for the whole file, then cut to what was actually read. A short read
        // therefore shows as a length below size, and the check further down refuses to hold the
        // file.
        out.bytes.resize(platform::readUpTo(fd, out.bytes.data(), size));
        const auto *head = reinterpret_cast<const unsigned char *>(out.bytes.data());
        out.coding = static_cast<uint8_t>(
            FFileMatcher::codingOf(encoding, head, std::min<size_t>(out.bytes.size(), 6)));
    }
    // A file written while it was read is caught by its state after the read.
    struct stat after {};
    // The text is held only if the state is the same before and after the read and the length
    // agrees. The length test is waived for encUtf7, whose bytes come from ReadUtf7 and not from a
    // plain read of size bytes.
    out.held = ::fstat(fd, &after) == 0 && stateOf(after) == out.state &&
               (encoding == encUtf7 || out.bytes.size() == size);
    // File times tick coarsely: a write in the same tick as this read would leave the same
    // state behind. A file that new is matched directly until it has settled.
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    const int64_t nowNs = int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
    // A modification time in the future also passes this test, so such a file is not held either.
    if (out.state.MtimeNs > nowNs - kSettleNs) out.held = false;
    ::close(fd);
}

} // namespace ftfiles

namespace {

// Sequential output with checksums of each piece, and the first error kept.
class Output {
public:
    explicit Output(int fd) : m_fd(fd) { m_buf.reserve(kPiece); }

    // Splits the data at piece borders, so every piece but the last has exactly kPiece bytes. With
    // 10 bytes of room left, a write of 25 fills and flushes the current piece and carries 15 over
    // to the next. The offset counts bytes accepted, not bytes already in the file.
    void write(const void *data, size_t size) {
        const auto *p = static_cast<const unsigned char *>(data);
        while (size > 0) {
            const size_t n = std::min(size, static_cast<size_t>(kPiece) - m_buf.size());
            m_buf.insert(m_buf.end(), p, p + n);
            p += n;
            size -= n;
            m_offset += n;
            if (m_buf.size() == kPiece) flushPiece();
        }
    }
    void pad8() {
        static const unsigned char zeros[8] = {};
        // At offset 13 the remainder is 5, so 3 zeros bring it to 16; at a multiple of 8 nothing
        // is written. The padding goes through write and is therefore covered by the piece
        // checksums.
        if (m_offset % 8) write(zeros, 8 - m_offset % 8);
    }
    uint64_t offset() const { return m_offset; }
    // Ends the checksummed body; the piece checksums themselves follow unchecked by pieces.
    std::vector<uint64_t> finishPieces() {
        if (!m_buf.empty()) flushPiece();
        return std::move(m_pieces);
    }
    // Once an error is kept, later output is dropped while offsets go on counting. Callers need
    // not test each write, but must look at error() before they rely on the file.
    void writeRaw(const void *data, size_t size) {
        if (!m_error.empty()) return;
        if (!platform::writeAll(m_fd, {static_cast<const char *>(data), size}))
            m_error = std::strerror(errno);
    }
    // writeRaw leaves the offset alone. After the header's place is written raw, this brings the
    // offset back in line with the file position without making the header part of a piece.
    void rawAdvance(uint64_t n) { m_offset += n; }
    const std::string &error() const { return m_error; }

private:
    void flushPiece() {
        // The hash is taken over the buffered bytes before they are written, one per piece and in
        // file order.
        m_pieces.push_back(Hash(m_buf.data(), m_buf.size()));
        writeRaw(m_buf.data(), m_buf.size());
        m_buf.clear();
    }

    int m_fd;
    uint64_t m_offset = 0;
    std::vector<unsigned char> m_buf;
    std::vector<uint64_t> m_pieces;
    std::string m_error;
};

// A scratch file, unlinked at once, so that nothing is left behind whatever happens.
int scratchFile(const std::string &folder, std::string &error) {
    // mkstemp replaces the X characters in place, so it needs a writable string. The caller owns
    // the descriptor returned, and the file's space is released when that is closed.
    std::string name = folder + ".scratch-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = std::string("cannot create a scratch file: ") + std::strerror(errno);
        return -1;
    }
    ::unlink(name.c_str());
    return fd;
}

// Buffered sequential reading of a scratch file from an offset.
class RunReader {
public:
    RunReader(int fd, uint64_t begin, uint64_t end) : m_fd(fd), m_pos(begin), m_end(end) {}
    // Fills out completely or returns false, which stands for the end of the range as well as for
    // a read error; out may then be partly filled.
    bool read(void *out, size_t n) {
        auto *o = static_cast<unsigned char *>(out);
        while (n > 0) {
            if (m_at == m_buf.size()) {
                if (m_pos >= m_end) return false;
                // Capped at the end of the range, so a reader never runs on into the next run in
                // the same file.
                m_buf.resize(std::min<uint64_t>(m_end - m_pos, 1 << 20));
                // pread takes its own position, which lets the readers of all runs share one
                // descriptor without disturbing each other.
                const ssize_t got = ::pread(m_fd, m_buf.data(), m_buf.size(), static_cast<off_t>(m_pos));
                if (got <= 0) return false;
                m_buf.resize(static_cast<size_t>(got));
                m_pos += static_cast<uint64_t>(got);
                m_at = 0;
            }
            // A request may span two buffers: the rest of this one is copied first, and the loop
            // refills for what remains.
            const size_t k = std::min(n, m_buf.size() - m_at);
            std::memcpy(o, m_buf.data() + m_at, k);
            o += k;
            m_at += k;
            n -= k;
        }
        return true;
    }

private:
    int m_fd;
    uint64_t m_pos, m_end;
    std::vector<unsigned char> m_buf;
    size_t m_at = 0;
};

// Pairs of one run: keys to a dense local number, and (local << 32 | item) entries.
class RunCollector {
public:
    void add(uint64_t key, uint32_t item) {
        // Keeps the table at most half full, so probing always meets an empty slot and ends. On an
        // empty collector 0 >= 0 holds, which makes the first add allocate the table.
        if (m_keys.size() * 2 >= m_slots.size()) grow();
        size_t mask = m_slots.size() - 1;
        size_t i = slotOf(key) & mask;
        for (;;) {
            const uint32_t s = m_slots[i];
            if (s == 0) {
                m_keys.push_back(key);
                m_slots[i] = static_cast<uint32_t>(m_keys.size());
                // The slot holds the local number plus 1. The third distinct key stores 3 in its
                // slot and gets local number 2, so item 7 is recorded as 2 << 32 | 7.
                m_pairs.push_back(uint64_t{m_slots[i] - 1} << 32 | item);
                return;
            }
            if (m_keys[s - 1] == key) {
                m_pairs.push_back(uint64_t{s - 1} << 32 | item);
                return;
            }
            // Linear probing; the mask wraps the index round and works because the table size is a
            // power of two.
            i = (i + 1) & mask;
        }
    }
    size_t pairs() const { return m_pairs.size(); }
    bool empty() const { return m_pairs.empty(); }

    // Writes the run sorted by key: key, count, then the items ascending.
    bool spill(int fd) {
        // The local number is in the high half, so this groups the pairs by key and puts the items
        // of each key in ascending order.
        std::sort(m_pairs.begin(), m_pairs.end());
        std::vector<uint32_t> start(m_keys.size() + 1, 0);
        // Counting into the place after each local number and then summing turns counts into start
        // positions. With two pairs for local 0 and one for local 1, start goes from 0, 2, 1 to 0,
        // 2, 3, so local 0 owns pairs 0 and 1 and local 1 owns pair 2.
        for (const uint64_t p : m_pairs)
            ++start[(p >> 32) + 1];
        for (size_t i = 1; i < start.size(); ++i)
            start[i] += start[i - 1];
        std::vector<uint32_t> order(m_keys.size());
        for (uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Local numbers follow first appearance, whereas the merge needs each run ascending by
        // key. Sorting an order of numbers leaves the pairs and starts where they are.
        std::sort(order.begin(), order.end(),
                  [this](uint32_t a, uint32_t b) { return m_keys[a] < m_keys[b]; });
        std::vector<unsigned char> out;
        out.reserve(1 << 20);
        bool ok = true;
        for (const uint32_t local : order) {
            const uint32_t count = start[local + 1] - start[local];
            const uint64_t key = m_keys[local];
            const auto put = [&out](const void *d, size_t n) {
                const auto *b = static_cast<const unsigned char *>(d);
                out.insert(out.end(), b, b + n);
            };
            put(&key, 8);
            put(&count, 4);
            for (uint32_t k = start[local]; k < start[local + 1]; ++k) {
                const auto item = static_cast<uint32_t>(m_pairs[k]);
                put(&item, 4);
            }
            if (out.size() >= (1 << 20)) {
                // After a failed write ok stays false and nothing more is written, but the buffer
                // is still emptied so that it cannot grow without bound.
                ok = ok && platform::writeAll(fd, {reinterpret_cast<const char *>(out.data()), out.size()});
                out.clear();
            }
        }
        ok = ok && platform::writeAll(fd, {reinterpret_cast<const char *>(out.data()), out.size()});
        // The collector is emptied even when the write failed, so the run cannot be spilled a
        // second time.
        clear();
        return ok;
    }

private:
    static size_t slotOf(uint64_t key) {
        // The table index is taken from the low bits, while the first unit of a pair sits in the
        // high 32. Keys of single units all share the same low half and would fall into one slot
        // without this mixing.
        key ^= key >> 31;
        key *= 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(key ^ key >> 29);
    }
    void grow() {
        // Starts at 65536 slots and doubles from there, which keeps the size a power of two as the
        // masks require.
        std::vector<uint32_t> slots(std::max<size_t>(1 << 16, m_slots.size() * 2), 0);
        const size_t mask = slots.size() - 1;
        for (uint32_t s = 1; s <= m_keys.size(); ++s) {
            // The keys are distinct, so refilling needs no comparison, only the next free slot.
            // Local numbers do not change, and the pairs already collected stay valid.
            size_t i = slotOf(m_keys[s - 1]) & mask;
            while (slots[i])
                i = (i + 1) & mask;
            slots[i] = s;
        }
        m_slots.swap(slots);
    }
    void clear() {
        m_keys = {};
        m_slots = {};
        m_pairs = {};
    }

    std::vector<uint64_t> m_keys;
    std::vector<uint32_t> m_slots; // 0 empty, else local number + 1
    std::vector<uint64_t> m_pairs;
};

// The files of a batch read by a few threads while the previous batch is taken in.
void readBatch(const FIndexSource &source, size_t begin, size_t end, unsigned threads,
               std::vector<ftfiles::FileRead> &out) {
    out.resize(end - begin);
    // Each thread draws the next file index from this counter, so no file is read twice and each
    // result has its own place. In a batch from 512 to 700, file 600 goes to out[88].
    std::atomic<size_t> next{begin};
    const auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < end;)
            ftfiles::readForIndex(source.Items[i].Path, source.Encoding, out[i - begin]);
    };
    RunOnThreads(threads, work);
}

bool makeFolders(const std::string &folder) {
    // Each level, so a fresh home's cache folder comes into being; private to the user.
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        // EEXIST is accepted here although it is also reported for a plain file of that name; the
        // stat at the end settles whether the whole path is a directory.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// The index is written to a temporary file beside the target and takes its name only at the end,
// so a stop or failure before that leaves an existing index as it was. The sections go out in one
// sequential pass: text, lists, items, strings, catalog, blocks, entries, then the piece
// checksums. Their offsets and lengths gather in the header, which is filled in last.
FBuildResult BuildIndex(const FIndexSource &source, const std::string &file,
                        const FBuildOptions &options) {
    FBuildResult result;
    const auto started = std::chrono::steady_clock::now();
    // Polled once per batch, once per merged key and once before the header is completed, so a
    // stop takes effect only at these points.
    const auto stopped = [&options] {
        return options.Stop && options.Stop->load(std::memory_order_relaxed);
    };
    const std::string folder = platform::folderOf(file);
    if (!makeFolders(folder)) {
        result.Error = "cannot create the folder " + folder;
        return result;
    }
    // Made from the target's own path, so that the rename stays within one folder and replaces the
    // target in one step.
    std::string temp = file + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        result.Error = "cannot create " + temp + ": " + std::strerror(errno);
        return result;
    }
    std::string error;
    // Titles and paths are gathered in a scratch file because the output is sequential and at that
    // time is still receiving the text section.
    int stringsFd = scratchFile(folder, error);
    int runsFd = stringsFd >= 0 ? scratchFile(folder, error) : -1;
    // The common way out while the temporary file is open. A scratch descriptor of -1 means not
    // created or already closed, so each is closed once.
    const auto fail = [&](const std::string &why) {
        ::close(fd);
        ::unlink(temp.c_str());
        if (stringsFd >= 0) ::close(stringsFd);
        if (runsFd >= 0) ::close(runsFd);
        result.Error = why;
        result.Stopped = stopped();
        return result;
    };
    if (runsFd < 0) return fail(error);

    Output out(fd);
    Header header{};
    // The header is written last, over this place.
    out.writeRaw(&header, sizeof header);
    out.rawAdvance(sizeof header);

    const size_t total = source.Items.size();
    std::vector<ItemRecord> items(total);
    RunCollector run;
    std::vector<std::pair<uint64_t, uint64_t>> runs; // offset, end in the runs file
    uint64_t runsEnd = 0, stringsEnd = 0;
    uint32_t codings = 0;
    std::vector<uint32_t> units;
    std::vector<uint64_t> keys;
    const auto spill = [&]() -> bool {
        // An empty collector adds no run. Otherwise the file's end after writing gives the run's
        // range, which begins where the previous run ended.
        if (run.empty()) return true;
        if (!run.spill(runsFd)) return false;
        const auto end = static_cast<uint64_t>(::lseek(runsFd, 0, SEEK_END));
        runs.emplace_back(runsEnd, end);
        runsEnd = end;
        return true;
    };
    size_t inRun = 0;
    const uint64_t textStart = out.offset();
    constexpr size_t kBatch = 512;
    std::vector<ftfiles::FileRead> current, ahead;
    // A setting of 0 still gives one reading thread.
    const unsigned threads = std::max(1u, options.ReadThreads);
    readBatch(source, 0, std::min(total, kBatch), threads, current);
    for (size_t begin = 0; begin < total; begin += kBatch) {
        if (stopped()) return fail("stopped");
        const size_t end = std::min(total, begin + kBatch);
        // One batch is read ahead while the current one is indexed. The future is declared inside
        // the loop, after ahead: on an early return its destructor waits for the reading task, so
        // the task cannot write into a destroyed vector.
        std::future<void> next;
        if (end < total)
            next = std::async(std::launch::async, [&, end] {
                readBatch(source, end, std::min(total, end + kBatch), threads, ahead);
            });
        for (size_t i = begin; i < end; ++i) {
            ftfiles::FileRead &f = current[i - begin];
            ItemRecord &r = items[i];
            const FIndexSource::Item &item = source.Items[i];
            r.size = f.state.Size;
            r.mtimeNs = f.state.MtimeNs;
            r.inode = f.state.Inode;
            // Title and path are stored back to back without a separator; this offset and the two
            // lengths are what tells them apart.
            r.stringOffset = stringsEnd;
            r.titleLength = static_cast<uint32_t>(item.Title.size());
            r.pathLength = static_cast<uint32_t>(item.Path.size());
            const std::string strings = item.Title + item.Path;
            if (!platform::writeAll(stringsFd, strings))
                return fail(std::string("cannot write: ") + std::strerror(errno));
            stringsEnd += strings.size();
            // Relative to the start of the text section. An item that is not held also gets its
            // place here, but adds no text and no pairs.
            r.textOffset = out.offset() - textStart;
            if (!f.held) continue;
            r.flags = itHeld;
            r.coding = f.coding;
            r.textLength = static_cast<uint32_t>(f.bytes.size());
            out.write(f.bytes.data(), f.bytes.size());
            result.Bytes += f.bytes.size();
            // An empty file is held like any other, but it has no units and sets no bit in
            // codings.
            if (f.bytes.empty()) continue;
            codings |= 1u << f.coding;
            units.clear();
            SplitUnits(reinterpret_cast<const unsigned char *>(f.bytes.data()), f.bytes.size(),
                       f.coding, units);
            keys.clear();
            for (size_t k = 0; k < units.size(); ++k) {
                // Each unit is entered alone, with kNoUnit as its second half, and together with
                // its successor. The units a b a b give seven keys: a, ab, b, ba, a, ab, b.
                keys.push_back(uint64_t{units[k]} << 32 | kNoUnit);
                if (k + 1 < units.size()) keys.push_back(uint64_t{units[k]} << 32 | units[k + 1]);
            }
            std::sort(keys.begin(), keys.end());
            // Leaves each key once per file, so an item appears at most once in a key's list. The
            // seven keys of a b a b become four.
            keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
            for (const uint64_t key : keys)
                run.add(key, static_cast<uint32_t>(i));
            ++inRun;
            // Tested only after a whole file, so a run can pass ChunkPairs by that file's pairs,
            // but a file is never divided between two runs. The merge depends on this to join
            // lists without duplicates.
            if (inRun >= options.ChunkFiles || run.pairs() >= options.ChunkPairs) {
                if (!spill()) return fail(std::string("cannot write a run: ") + std::strerror(errno));
                inRun = 0;
            }
        }
        result.Files = end;
        if (options.Progress) options.Progress(end, total);
        // The read-ahead must be finished before the swap, since until then its threads are still
        // filling ahead.
        if (next.valid()) next.get();
        current.swap(ahead);
        if (!out.error().empty()) return fail("cannot write " + temp + ": " + out.error());
    }
    if (!spill()) return fail(std::string("cannot write a run: ") + std::strerror(errno));
    current = {};
    ahead = {};
    const uint64_t textSize = out.offset() - textStart;
    // The text size is taken before the padding, so the section's length covers text only while
    // the lists start at a multiple of 8.
    out.pad8();

    // The merge: one list per key, the runs' items concatenated in run order (ascending).
    const uint64_t listsStart = out.offset();
    std::vector<Block> blocks;
    std::vector<Entry> entries;
    {
        struct Cursor {
            std::unique_ptr<RunReader> reader;
            uint64_t key = 0;
            uint32_t count = 0;
            bool live = false;
        };
        std::vector<Cursor> cursors(runs.size());
        const auto advance = [](Cursor &c) {
            // Reads the next key and count and leaves the reader at the first item of that list.
            // At the end of the run live becomes false and the run drops out of the queue.
            c.live = c.reader->read(&c.key, 8) && c.reader->read(&c.count, 4);
        };
        using QItem = std::pair<uint64_t, size_t>; // key, run
        // Holds at most one entry per live run, its next key; greater<> puts the smallest key on
        // top.
        std::priority_queue<QItem, std::vector<QItem>, std::greater<>> queue;
        for (size_t r = 0; r < runs.size(); ++r) {
            cursors[r].reader = std::make_unique<RunReader>(runsFd, runs[r].first, runs[r].second);
            advance(cursors[r]);
            if (cursors[r].live) queue.emplace(cursors[r].key, r);
        }
        std::vector<uint32_t> ids;
        std::vector<size_t> from;
        std::vector<unsigned char> list;
        uint64_t listsAt = 0;
        while (!queue.empty()) {
            if (stopped()) return fail("stopped");
            const uint64_t key = queue.top().first;
            from.clear();
            // Takes every run that has this key before any of them is advanced. A run holds a key
            // once, so what is queued again below is a larger key.
            while (!queue.empty() && queue.top().first == key) {
                from.push_back(queue.top().second);
                queue.pop();
            }
            std::sort(from.begin(), from.end());
            ids.clear();
            // Runs were spilled in file order, so the items of a later run are all higher than
            // those of an earlier one, and appending in run order keeps ids ascending.
            for (const size_t r : from) {
                Cursor &c = cursors[r];
                const size_t at = ids.size();
                ids.resize(at + c.count);
                if (!c.reader->read(ids.data() + at, size_t{c.count} * 4))
                    return fail("a scratch run could not be read back");
                // Only possible once the items have been read, because the reader is sequential
                // and the next key lies right behind them.
                advance(c);
                if (c.live) queue.emplace(c.key, r);
            }
            const auto unitA = static_cast<uint32_t>(key >> 32);
            const auto unitB = static_cast<uint32_t>(key);
            // Keys come out ascending with the first unit in the high half, so all pairs of one
            // unit are adjacent and one block covers them. The block notes where its entries begin
            // and the list offset they count from.
            if (blocks.empty() || blocks.back().unit != unitA)
                blocks.push_back({unitA, 0, entries.size(), listsAt});
            Block &block = blocks.back();
            ++block.entryCount;
            // A single item is kept in the entry itself, marked with kInline, and takes no list
            // space. An item number that reaches kInline cannot be marked this way and gets a list
            // of its own.
            if (ids.size() == 1 && ids[0] < kInline) {
                entries.push_back({unitB, kInline | ids[0]});
                continue;
            }
            const uint64_t rel = listsAt - block.listBase;
            // An offset must stay below kInline, or it would be read as an inline item.
            if (rel >= kInline) return fail("a list block exceeds the format's reach");
            entries.push_back({unitB, static_cast<uint32_t>(rel)});
            list.clear();
            PutVarint(list, ids.size());
            uint32_t prev = 0;
            for (size_t k = 0; k < ids.size(); ++k) {
                // The count comes first, then the first item, then the gaps between items, which
                // are small numbers and need fewer varint bytes. Items 5, 9 and 12 are written as
                // 3, 5, 4, 3.
                PutVarint(list, k == 0 ? ids[0] : ids[k] - prev);
                prev = ids[k];
            }
            out.write(list.data(), list.size());
            listsAt += list.size();
        }
    }
    ::close(runsFd);
    // Marks the descriptor as closed, so that a later fail does not close it again.
    runsFd = -1;
    const uint64_t listsSize = out.offset() - listsStart;
    out.pad8();

    header.section[secText][0] = textStart;
    header.section[secText][1] = textSize;
    header.section[secLists][0] = listsStart;
    header.section[secLists][1] = listsSize;
    header.section[secItems][0] = out.offset();
    header.section[secItems][1] = items.size() * sizeof(ItemRecord);
    out.write(items.data(), items.size() * sizeof(ItemRecord));
    items = {};

    header.section[secStrings][0] = out.offset();
    {
        std::vector<char> buf(1 << 20);
        for (uint64_t at = 0; at < stringsEnd;) {
            const ssize_t n = ::pread(stringsFd, buf.data(),
                                      std::min<uint64_t>(buf.size(), stringsEnd - at),
                                      static_cast<off_t>(at));
            if (n <= 0) return fail("the scratch strings could not be read back");
            out.write(buf.data(), static_cast<size_t>(n));
            at += static_cast<uint64_t>(n);
        }
    }
    ::close(stringsFd);
    stringsFd = -1;
    // The directory is appended to the strings, so its offset is the length of all titles and
    // paths, counted from the start of the strings section like the items' own offsets.
    header.directoryOffset = stringsEnd;
    header.directoryLength = source.Directory.size();
    out.write(source.Directory.data(), source.Directory.size());
    header.section[secStrings][1] = out.offset() - header.section[secStrings][0];
    out.pad8();

    header.section[secCatalog][0] = out.offset();
    // States passed in are used only when there is one for each catalog file; otherwise each
    // file's state is taken now.
    const bool given = options.CatalogStates && options.CatalogStates->size() == source.CatalogFiles.size();
    for (size_t c = 0; c < source.CatalogFiles.size(); ++c) {
        const std::string &path = source.CatalogFiles[c];
        const FFileState st = given ? (*options.CatalogStates)[c] : StatAnsiPath(path);
        const auto length = static_cast<uint32_t>(path.size());
        // A record is the path's length, the path and three 8-byte values, without padding between
        // records: a path of 5 bytes takes 4 + 5 + 24 = 33. A reader has to walk them in order.
        out.write(&length, 4);
        out.write(path.data(), path.size());
        out.write(&st.Size, 8);
        out.write(&st.MtimeNs, 8);
        out.write(&st.Inode, 8);
    }
    header.section[secCatalog][1] = out.offset() - header.section[secCatalog][0];
    out.pad8();

    header.section[secBlocks][0] = out.offset();
    header.section[secBlocks][1] = blocks.size() * sizeof(Block);
    out.write(blocks.data(), blocks.size() * sizeof(Block));
    header.section[secEntries][0] = out.offset();
    header.section[secEntries][1] = entries.size() * sizeof(Entry);
    out.write(entries.data(), entries.size() * sizeof(Entry));
    out.pad8();

    // Taken before finishPieces, which only flushes bytes already counted. The checksums that
    // follow are written raw, so the offset stays here and the file size is worked out from this
    // value.
    const uint64_t piecesStart = out.offset();
    const std::vector<uint64_t> pieces = out.finishPieces();
    out.writeRaw(pieces.data(), pieces.size() * 8);
    header.section[secPieces][0] = piecesStart;
    header.section[secPieces][1] = pieces.size() * 8;
    // The last look at the kept error, covering everything written since the final batch.
    if (!out.error().empty()) return fail("cannot write " + temp + ": " + out.error());
    if (stopped()) return fail("stopped");

    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.version = kVersion;
    header.headerSize = sizeof(Header);
    header.fileSize = piecesStart + pieces.size() * 8;
    header.itemCount = total;
    header.encoding = source.Encoding;
    header.codings = codings;
    header.builtAtNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    header.buildMs = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - started)
                                               .count());
    // The checksums form a chain: the pieces cover the body, this hash covers the pieces'
    // checksums, and the header's hash covers every field before itself. Any header field must
    // therefore be set before the next statement.
    header.piecesHash = Hash(reinterpret_cast<const unsigned char *>(pieces.data()), pieces.size() * 8);
    header.headerHash = Hash(reinterpret_cast<const unsigned char *>(&header),
                             offsetof(Header, headerHash));
    if (::pwrite(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
        return fail(std::string("cannot write the header: ") + std::strerror(errno));
    // Flushed before the rename: a crash after it leaves a whole index, before it none.
    if (::fsync(fd) != 0) return fail(std::string("cannot flush: ") + std::strerror(errno));
    ::close(fd);
    // The descriptor is closed by now, and so are both scratch files, so this failure removes the
    // temporary file itself instead of going through fail.
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        result.Error = "cannot rename " + temp + ": " + std::strerror(errno);
        return result;
    }
    result.Ok = true;
    result.Files = total;
    return result;
}
