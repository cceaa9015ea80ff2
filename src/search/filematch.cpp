#include "filematch.h"

#include "hitcontext.h"
#include "platform/fs.h"
#include "text/decode.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

struct SliceScan {
    const FNeedle *needle;
    const unsigned char *data;
    size_t size, from, to, known, found, length;
};

void scanSlice(void *context) {
    auto *s = static_cast<SliceScan *>(context);
    s->found = s->needle->findIn(s->data, s->size, s->from, s->to, s->known, &s->length);
}

// The byte-order mark at the start of a text in coding: the decoder drops it, so a context
// shows none of it.
size_t markLength(EMatchCoding coding, const unsigned char *data, size_t size) {
    switch (coding) {
    case EMatchCoding::Utf8:
        return size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF ? 3 : 0;
    case EMatchCoding::Utf16LE:
        return size >= 2 && data[0] == 0xFF && data[1] == 0xFE ? 2 : 0;
    case EMatchCoding::Utf16BE:
        return size >= 2 && data[0] == 0xFE && data[1] == 0xFF ? 2 : 0;
    case EMatchCoding::Ansi:
        break;
    }
    return 0;
}

// The context of a hit at data[pos] of a text whose first bytes are at data[0].
std::string contextOf(const unsigned char *data, size_t size, size_t pos, size_t length,
                      EMatchCoding coding, bool atTextStart) {
    const size_t mark = atTextStart ? std::min(pos, markLength(coding, data, size)) : 0;
    return HitContext(data + mark, size - mark, pos - mark, length, coding);
}

// Bytes either side of a hit that its context may need: its characters (at most four bytes
// each) and the look back for a CP936 boundary.
constexpr size_t kContextReach = 4096 + 256;

} // namespace

FFileMatcher::FFileMatcher(std::string_view text, int encoding, bool fold) : m_encoding(encoding) {
    m_needles[0] = FNeedle(text, EMatchCoding::Ansi, fold);
    m_needles[1] = FNeedle(text, EMatchCoding::Utf8, fold);
    m_needles[2] = FNeedle(text, EMatchCoding::Utf16LE, fold);
    m_needles[3] = FNeedle(text, EMatchCoding::Utf16BE, fold);
}

const FNeedle &FFileMatcher::needleFor(EMatchCoding coding) const {
    return m_needles[static_cast<int>(coding)];
}

EMatchCoding FFileMatcher::codingOf(int encoding, const unsigned char *head, size_t count) {
    switch (encoding) {
    case encUtf7:
        return EMatchCoding::Ansi;
    case encUtf8:
        return EMatchCoding::Utf8;
    case encUtf16:
        return EMatchCoding::Utf16LE;
    case encUtf16B:
        return EMatchCoding::Utf16BE;
    default:
        break;
    }
    // The decoder reads a one-byte file as 8-bit text whatever it holds.
    if (count < 2) return EMatchCoding::Ansi;
    if (head[0] == 0xFF && head[1] == 0xFE) return EMatchCoding::Utf16LE;
    if (head[0] == 0xFE && head[1] == 0xFF) return EMatchCoding::Utf16BE;
    if (HasUtf8Mark(head, std::min<size_t>(count, 6))) return EMatchCoding::Utf8;
    return EMatchCoding::Ansi;
}

bool FFileMatcher::matchBytes(const unsigned char *data, size_t size, EMatchCoding coding) {
    size_t length = 0;
    const size_t at = needleFor(coding).find(data, size, &length);
    if (at == FNeedle::npos) return false;
    if (m_wantContext) m_context = contextOf(data, size, at, length, coding, true);
    return true;
}

bool FFileMatcher::matchFile(const std::string &ansiPath, const std::atomic<bool> *stop) {
    m_context.clear();
    if (m_needles[0].empty()) return false;
    const int fd = platform::openForReading(ansiPath);
    if (fd < 0) return false;
    bool hit = false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const auto size = static_cast<size_t>(st.st_size);
        ++m_stats.files;
        if (m_encoding == encUtf7) {
            hit = matchUtf7(fd);
        } else if (size <= MapThreshold) {
            // The file as fstat saw it: asking for no more than its size saves the read that
            // would only report the end.
            if (m_buffer.size() < size) m_buffer.resize(std::max(size, size_t{65536}));
            const size_t got = platform::readUpTo(fd, m_buffer.data(), size);
            m_stats.bytes += got;
            hit = matchBytes(m_buffer.data(), got,
                             codingOf(m_encoding, m_buffer.data(), std::min<size_t>(got, 6)));
        } else {
            hit = matchMapped(fd, size, stop);
        }
    }
    ::close(fd);
    return hit;
}

bool FFileMatcher::matchMapped(int fd, size_t size, const std::atomic<bool> *stop) {
    platform::MappedFile map;
    if (!map.map(fd, size).ok) return false;
    ::madvise(const_cast<unsigned char *>(map.data()), size, MADV_SEQUENTIAL);
    unsigned char head[6];
    const size_t headCount = std::min<size_t>(size, sizeof head);
    if (!map.copyOut(0, headCount, head)) return false;
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    SliceScan scan{&needleFor(codingOf(m_encoding, head, headCount)),
                   map.data(),
                   size,
                   0,
                   0,
                   0,
                   FNeedle::npos,
                   0};
    while (scan.from < size) {
        if (stop && stop->load(std::memory_order_relaxed)) return false;
        scan.to = std::min(size, scan.from + SliceSize);
        // A file that shrank underneath ends its own test; what it had is not a hit.
        if (!map.guardedScan(scanSlice, &scan)) return false;
        m_stats.bytes += scan.to - scan.from;
        if (scan.found != FNeedle::npos) {
            if (m_wantContext) {
                // Copied out under the guard, so that a file shrinking now costs only the
                // context; the pages may have been let go and are read in again.
                const size_t begin = scan.found - std::min(scan.found, kContextReach);
                const size_t end = std::min(size, scan.found + scan.length + kContextReach);
                std::vector<unsigned char> window(end - begin);
                if (map.copyOut(begin, window.size(), window.data()))
                    m_context =
                        contextOf(window.data(), window.size(), scan.found - begin, scan.length,
                                  codingOf(m_encoding, head, headCount), begin == 0);
            }
            return true;
        }
        // Pages searched are let go, so a file of gigabytes never sits in the process whole;
        // a look back into them only reads them in again.
        const size_t begin = scan.from & ~(page - 1), end = scan.to & ~(page - 1);
        if (end > begin)
            ::madvise(const_cast<unsigned char *>(map.data()) + begin, end - begin, MADV_DONTNEED);
        scan.from = scan.to;
    }
    return false;
}

bool FFileMatcher::matchUtf7(int fd) {
    m_decoded.clear();
    ReadUtf7(fd, m_decoded);
    m_stats.bytes += m_decoded.size();
    return matchBytes(reinterpret_cast<const unsigned char *>(m_decoded.data()), m_decoded.size(),
                      EMatchCoding::Ansi);
}
