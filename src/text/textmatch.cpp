#include "textmatch.h"

#include "platform/codepage.h"
#include "text/textfold.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// The most forms of one character a folded search looks for at once; more are searched as
// their own character would be (FNeedle keeps the first ones). The installed dictionaries give
// no character more than six.
constexpr size_t kMaxAnyOf = 8;

// How common each byte is in CP936 Chinese text, 0 the rarest and 255 the most common (ranked
// from the counts over a collection of classical texts). Only the order matters.
constexpr uint8_t kAnsiRank[256] = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   43,  253, 9,   10,  254, 11,  12,  13,  14,  15,
    16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  200, 38,  46,  36,  29,  30,
    31,  32,  65,  64,  35,  66,  42,  58,  48,  47,  62,  55,  57,  63,  54,  52,  51,  53,  49,
    50,  41,  37,  39,  45,  40,  44,  96,  98,  110, 72,  88,  67,  103, 69,  75,  93,  61,  87,
    166, 135, 82,  81,  105, 92,  133, 121, 127, 94,  70,  80,  79,  100, 78,  117, 91,  108, 143,
    116, 71,  76,  68,  119, 84,  114, 138, 89,  126, 60,  59,  56,  122, 124, 107, 156, 85,  97,
    134, 77,  125, 90,  73,  150, 130, 106, 83,  74,  104, 102, 95,  33,  86,  144, 120, 132, 157,
    151, 113, 129, 149, 136, 169, 101, 174, 112, 173, 160, 123, 190, 109, 128, 137, 184, 142, 99,
    140, 118, 183, 131, 115, 145, 111, 175, 148, 252, 181, 255, 162, 141, 159, 139, 186, 163, 207,
    178, 251, 154, 213, 170, 224, 208, 228, 218, 232, 220, 222, 225, 212, 226, 234, 245, 219, 241,
    231, 214, 217, 215, 233, 221, 239, 216, 229, 235, 249, 248, 243, 247, 223, 227, 238, 236, 244,
    211, 250, 242, 240, 230, 246, 237, 194, 206, 180, 155, 165, 189, 164, 209, 197, 176, 182, 168,
    202, 192, 153, 177, 152, 204, 203, 196, 193, 210, 205, 199, 188, 195, 171, 167, 187, 158, 147,
    198, 191, 161, 172, 179, 146, 201, 185, 34,
};

void appendUnit(std::string &out, char16_t u, bool bigEndian) {
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
}

void appendUtf16(std::string &out, char32_t cp, bool bigEndian) {
    if (cp < 0x10000) {
        appendUnit(out, static_cast<char16_t>(cp), bigEndian);
        return;
    }
    const char32_t v = cp - 0x10000;
    appendUnit(out, static_cast<char16_t>(0xD800 | (v >> 10)), bigEndian);
    appendUnit(out, static_cast<char16_t>(0xDC00 | (v & 0x3FF)), bigEndian);
}

// The offset of the byte memchr should look for. In UTF-16 only the low byte of a unit
// varies much (the high byte of every CJK unit is one of few values, of ASCII 0); in UTF-8 a
// lead byte is one of few values for all of CJK, so continuation bytes are preferred.
int rankAt(const std::string &bytes, size_t i, EMatchCoding coding) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    int rank = kAnsiRank[b];
    switch (coding) {
    case EMatchCoding::Ansi:
        break;
    case EMatchCoding::Utf8:
        if (b >= 0xC0) rank += 256;
        break;
    case EMatchCoding::Utf16LE:
    case EMatchCoding::Utf16BE:
        if ((i % 2 == 1) == (coding == EMatchCoding::Utf16LE)) rank += 256;
        if (b == 0) rank += 512;
        break;
    }
    return rank;
}

size_t rarestOffset(const std::string &bytes, EMatchCoding coding) {
    size_t best = 0;
    int bestRank = 1000;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int rank = rankAt(bytes, i, coding);
        if (rank < bestRank) {
            bestRank = rank;
            best = i;
        }
    }
    return best;
}

// One code point in a coding's bytes; in CP936 what the code page lacks is the reference a
// decoded text holds.
std::string encodeCodePoint(char32_t cp, EMatchCoding coding) {
    std::string out;
    switch (coding) {
    case EMatchCoding::Ansi:
        platform::appendCodePoint(out, cp);
        break;
    case EMatchCoding::Utf8:
        platform::appendUtf8(out, cp);
        break;
    case EMatchCoding::Utf16LE:
    case EMatchCoding::Utf16BE:
        appendUtf16(out, cp, coding == EMatchCoding::Utf16BE);
        break;
    }
    return out;
}

// The two probe bytes of each form of an anchor and where in the form they are.
struct ProbeSet {
    size_t count = 0;
    size_t offset[kMaxAnyOf][2] = {};
    unsigned char byte[kMaxAnyOf][2] = {};
};

// The first block start at or after p, before stop, where a form's probes both fit at some
// place; each form's places there as bits of masks. stop when there is none.
using NextBlock = size_t (*)(const unsigned char *data, size_t p, size_t stop,
                             const ProbeSet &probes, uint32_t *masks);

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("sse2"))) size_t nextBlock16(const unsigned char *data, size_t p, size_t stop,
                                                   const ProbeSet &probes, uint32_t *masks) {
    __m128i want[kMaxAnyOf][2];
    for (size_t k = 0; k < probes.count; ++k)
        for (int j = 0; j < 2; ++j)
            want[k][j] = _mm_set1_epi8(static_cast<char>(probes.byte[k][j]));
    for (; p < stop; p += 16) {
        uint32_t any = 0;
        for (size_t k = 0; k < probes.count; ++k) {
            const auto *a = reinterpret_cast<const __m128i *>(data + p + probes.offset[k][0]);
            const auto *b = reinterpret_cast<const __m128i *>(data + p + probes.offset[k][1]);
            const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(a), want[k][0]),
                                               _mm_cmpeq_epi8(_mm_loadu_si128(b), want[k][1]));
            masks[k] = static_cast<uint32_t>(_mm_movemask_epi8(both));
            any |= masks[k];
        }
        if (any) return p;
    }
    return stop;
}

__attribute__((target("avx2"))) size_t nextBlock32(const unsigned char *data, size_t p, size_t stop,
                                                   const ProbeSet &probes, uint32_t *masks) {
    __m256i want[kMaxAnyOf][2];
    for (size_t k = 0; k < probes.count; ++k)
        for (int j = 0; j < 2; ++j)
            want[k][j] = _mm256_set1_epi8(static_cast<char>(probes.byte[k][j]));
    for (; p < stop; p += 32) {
        uint32_t any = 0;
        for (size_t k = 0; k < probes.count; ++k) {
            const auto *a = reinterpret_cast<const __m256i *>(data + p + probes.offset[k][0]);
            const auto *b = reinterpret_cast<const __m256i *>(data + p + probes.offset[k][1]);
            const __m256i both =
                _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(a), want[k][0]),
                                 _mm256_cmpeq_epi8(_mm256_loadu_si256(b), want[k][1]));
            masks[k] = static_cast<uint32_t>(_mm256_movemask_epi8(both));
            any |= masks[k];
        }
        if (any) return p;
    }
    return stop;
}
#endif

struct BlockScan {
    size_t width = 0; // 0: none, every place is tested on its own
    NextBlock next = nullptr;
};

BlockScan blockScan() {
#if defined(__x86_64__) || defined(__i386__)
    static const BlockScan scan =
        __builtin_cpu_supports("avx2") ? BlockScan{32, nextBlock32} : BlockScan{16, nextBlock16};
    return scan;
#else
    return {};
#endif
}

} // namespace

std::string EncodeSearchText(std::string_view ansi, EMatchCoding coding) {
    if (coding == EMatchCoding::Ansi) return std::string(ansi);
    std::string out;
    out.reserve(ansi.size() * 2);
    const auto put = [&](char32_t cp) {
        if (coding == EMatchCoding::Utf8)
            platform::appendUtf8(out, cp);
        else
            appendUtf16(out, cp, coding == EMatchCoding::Utf16BE);
    };
    size_t i = 0;
    while (i < ansi.size()) {
        const auto b = static_cast<unsigned char>(ansi[i]);
        size_t len = 0;
        if (b == '[') {
            if (const char32_t cp = platform::referenceAt(ansi, i, len)) {
                put(cp);
                i += len;
                continue;
            }
        }
        if (!platform::isLeadByte(b)) {
            put(b);
            ++i;
        } else if (i + 1 < ansi.size()) {
            put(platform::unicodeOfPair(b, static_cast<unsigned char>(ansi[i + 1])));
            i += 2;
        } else {
            put(0xFFFD);
            ++i;
        }
    }
    return out;
}

bool IsAnsiBoundary(const unsigned char *data, size_t pos, size_t lowerBound) {
    size_t i = pos;
    while (i > lowerBound && data[i - 1] >= 0x80)
        --i;
    // From i, which starts a character, every byte up to pos is 0x80 or above, so each pair
    // of them is one character: pos starts one when the run is even.
    return (pos - i) % 2 == 0;
}

FNeedle::Form FNeedle::makeForm(std::string bytes, EMatchCoding coding) {
    Form f;
    f.rare = rarestOffset(bytes, coding);
    // The second probe: the rarest of the other bytes (the same one for a one-byte form).
    f.probe[0] = f.probe[1] = f.rare;
    int bestRank = 1000;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int rank = rankAt(bytes, i, coding);
        if (i != f.rare && rank < bestRank) {
            bestRank = rank;
            f.probe[1] = i;
        }
    }
    f.bytes = std::move(bytes);
    return f;
}

FNeedle::FNeedle(std::string_view ansiText, EMatchCoding coding, bool fold)
    : m_bytes(EncodeSearchText(ansiText, coding)), m_coding(coding),
      m_rare(rarestOffset(m_bytes, coding)) {
    if (!fold) return;
    std::vector<std::vector<Form>> forms;
    bool anyOther = false;
    for (const FFoldChar &c : FoldChars(ansiText)) {
        std::vector<Form> f;
        // The character's own form is what the unfolded text holds for it.
        const std::string own = EncodeSearchText(c.Ansi, coding);
        f.push_back(makeForm(own, coding));
        for (const char32_t o : c.Others) {
            std::string bytes = encodeCodePoint(o, coding);
            const auto same = [&bytes](const Form &x) { return x.bytes == bytes; };
            if (f.size() < kMaxAnyOf && std::none_of(f.begin(), f.end(), same))
                f.push_back(makeForm(std::move(bytes), coding));
        }
        anyOther = anyOther || f.size() > 1;
        forms.push_back(std::move(f));
    }
    if (!anyOther) return;
    // Each form of the anchor costs one memchr pass, and a common rarest byte many candidates:
    // the character with the cheapest forms is the anchor.
    int bestCost = -1;
    for (size_t i = 0; i < forms.size(); ++i) {
        int cost = 0;
        for (const Form &f : forms[i])
            cost += 64 + rankAt(f.bytes, f.rare, coding);
        if (bestCost < 0 || cost < bestCost) {
            bestCost = cost;
            m_anchor = i;
        }
    }
    for (size_t i = 0; i < m_anchor; ++i) {
        size_t shortest = std::string::npos, longest = 0;
        for (const Form &f : forms[i]) {
            shortest = std::min(shortest, f.bytes.size());
            longest = std::max(longest, f.bytes.size());
        }
        m_beforeMin += shortest;
        m_beforeMax += longest;
    }
    m_forms = std::move(forms);
}

bool FNeedle::onBoundary(const unsigned char *data, size_t pos, size_t &known) const {
    switch (m_coding) {
    case EMatchCoding::Utf8:
        return true;
    case EMatchCoding::Utf16LE:
    case EMatchCoding::Utf16BE:
        return pos % 2 == 0;
    case EMatchCoding::Ansi:
        break;
    }
    const bool ok = IsAnsiBoundary(data, pos, known);
    // Either pos starts a character, or pos - 1 is the lead byte of the character pos is in.
    known = ok ? pos : pos - 1;
    return ok;
}

size_t FNeedle::find(const unsigned char *data, size_t size, size_t *length) const {
    size_t known = 0;
    return findIn(data, size, 0, size, known, length);
}

size_t FNeedle::find(std::string_view text, size_t from, size_t *length) const {
    size_t known = from;
    return findIn(reinterpret_cast<const unsigned char *>(text.data()), text.size(), from,
                  text.size(), known, length);
}

size_t FNeedle::findIn(const unsigned char *data, size_t size, size_t from, size_t to,
                       size_t &known, size_t *length) const {
    if (folded()) return findFolded(data, size, from, to, known, length);
    const size_t n = m_bytes.size();
    if (n == 0 || size < n) return npos;
    // Occurrences start at most at size - n.
    if (to > size - n + 1) to = size - n + 1;
    if (from >= to) return npos;
    const auto *needle = reinterpret_cast<const unsigned char *>(m_bytes.data());
    const unsigned char rare = needle[m_rare];
    size_t at = from + m_rare; // where the rare byte of the next candidate may be
    const size_t end = to + m_rare;
    while (at < end) {
        const void *hit = std::memchr(data + at, rare, end - at);
        if (!hit) return npos;
        const size_t start =
            static_cast<size_t>(static_cast<const unsigned char *>(hit) - data) - m_rare;
        if (std::memcmp(data + start, needle, n) == 0 && onBoundary(data, start, known)) {
            if (length) *length = n;
            return start;
        }
        at = start + m_rare + 1;
    }
    return npos;
}

size_t FNeedle::matchAfter(const unsigned char *data, size_t size, size_t pos, size_t index) const {
    // No form of a character is a prefix or a suffix of another (a CP936 pair is two bytes, a
    // reference starts with '[' and ends with ']'; UTF-8 and UTF-16 are prefix-free), so at most
    // one form fits at a place: the match never branches.
    for (size_t i = index; i < m_forms.size(); ++i) {
        bool fits = false;
        for (const Form &f : m_forms[i]) {
            const size_t n = f.bytes.size();
            if (size - pos >= n && std::memcmp(data + pos, f.bytes.data(), n) == 0) {
                pos += n;
                fits = true;
                break;
            }
        }
        if (!fits) return npos;
    }
    return pos;
}

size_t FNeedle::matchBefore(const unsigned char *data, size_t pos, size_t index,
                            size_t lowest) const {
    for (size_t i = index; i-- > 0;) {
        bool fits = false;
        for (const Form &f : m_forms[i]) {
            const size_t n = f.bytes.size();
            if (pos - lowest >= n && std::memcmp(data + pos - n, f.bytes.data(), n) == 0) {
                pos -= n;
                fits = true;
                break;
            }
        }
        if (!fits) return npos;
    }
    return pos;
}

size_t FNeedle::findFolded(const unsigned char *data, size_t size, size_t from, size_t to,
                           size_t &known, size_t *length) const {
    if (from >= to || to > size) return npos;
    const std::vector<Form> &anchor = m_forms[m_anchor];
    const size_t knownAtEntry = known;
    // An occurrence starting in [from, to) has its anchor in [lo, hi).
    const size_t lo = from + m_beforeMin;
    const size_t hi = std::min(size, to + m_beforeMax);
    if (lo >= hi) return npos;
    size_t best = npos, bestEnd = 0;
    // Form k of the anchor at p: the whole occurrence checked around it.
    const auto candidate = [&](const Form &f, size_t p) {
        const size_t n = f.bytes.size();
        if (size - p < n || std::memcmp(data + p, f.bytes.data(), n) != 0) return;
        const size_t end = matchAfter(data, size, p + n, m_anchor + 1);
        if (end == npos) return;
        const size_t start = matchBefore(data, p, m_anchor, from);
        if (start == npos || start >= to || start >= best) return;
        // Candidates come in order of their anchor, not of their start, so a start may lie
        // before a boundary already seen; from the entry's, the look back is still bounded.
        bool boundary;
        if (start >= known) {
            boundary = onBoundary(data, start, known);
        } else {
            size_t k0 = knownAtEntry;
            boundary = onBoundary(data, start, k0);
        }
        if (!boundary) return;
        best = start;
        bestEnd = end;
    };
    // Later anchors start their occurrence at p - m_beforeMax or after: none before best.
    const auto done = [&](size_t p) { return best != npos && p >= best + m_beforeMax; };
    const auto probes = [&](const Form &f, size_t p) {
        return data[p + f.probe[0]] == static_cast<unsigned char>(f.bytes[f.probe[0]]) &&
               data[p + f.probe[1]] == static_cast<unsigned char>(f.bytes[f.probe[1]]);
    };
    if (anchor.size() == 1) {
        // One form: memchr on its rarest byte, as an unfolded search runs.
        const Form &f = anchor.front();
        const auto rare = static_cast<unsigned char>(f.bytes[f.rare]);
        size_t at = lo + f.rare;
        const size_t end = std::min(size, hi + f.rare);
        while (at < end) {
            const void *hit = std::memchr(data + at, rare, end - at);
            if (!hit) break;
            const size_t p =
                static_cast<size_t>(static_cast<const unsigned char *>(hit) - data) - f.rare;
            if (done(p)) break;
            candidate(f, p);
            at = p + f.rare + 1;
        }
        if (best != npos && length) *length = bestEnd - best;
        return best;
    }
    // Blocks of places at a time, each form tested on two of its bytes at once, so that a byte
    // common in the text brings no flood of candidates: one pass for all the forms.
    ProbeSet probeSet;
    probeSet.count = anchor.size();
    size_t reach = 0; // the furthest byte a probe reads past its place
    for (size_t k = 0; k < anchor.size(); ++k) {
        for (int j = 0; j < 2; ++j) {
            probeSet.offset[k][j] = anchor[k].probe[j];
            probeSet.byte[k][j] = static_cast<unsigned char>(anchor[k].bytes[anchor[k].probe[j]]);
        }
        reach = std::max({reach, anchor[k].probe[0], anchor[k].probe[1]});
    }
    const BlockScan scan = blockScan();
    size_t p = lo;
    uint32_t masks[kMaxAnyOf];
    if (scan.width && hi - lo > scan.width && size - lo > scan.width + reach) {
        // Blocks start before stop, so that every probe stays inside data.
        const size_t stop = std::min(hi - scan.width, size - scan.width - reach) + 1;
        while (p < stop && !done(p)) {
            p = scan.next(data, p, stop, probeSet, masks);
            if (p >= stop) break;
            uint32_t any = 0;
            for (size_t k = 0; k < anchor.size(); ++k)
                any |= masks[k];
            while (any) {
                const auto bit = static_cast<unsigned>(__builtin_ctz(any));
                any &= any - 1;
                if (done(p + bit)) break;
                for (size_t k = 0; k < anchor.size(); ++k)
                    if (masks[k] >> bit & 1) candidate(anchor[k], p + bit);
            }
            p += scan.width;
        }
    }
    for (; p < hi && !done(p); ++p)
        for (const Form &f : anchor)
            if (size - p >= f.bytes.size() && probes(f, p)) candidate(f, p);
    if (best != npos && length) *length = bestEnd - best;
    return best;
}
