#include "searchmatch.h"

#include "platform/codepage.h"

#include <cstdint>
#include <cstring>

namespace {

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

bool isFullWidthSpace(std::string_view s, size_t pos) {
    return pos + 1 < s.size() && static_cast<unsigned char>(s[pos]) == 0xA1 &&
           static_cast<unsigned char>(s[pos + 1]) == 0xA1;
}

bool isBlank(unsigned char b) {
    return b <= 0x20 || b == 0x7F;
}

// The code point of a "[U+XXXX]" reference at s[pos] as the decoder writes it (upper-case hex,
// four to six digits, a character beyond ASCII), or 0 with len untouched.
char32_t referenceAt(std::string_view s, size_t pos, size_t &len) {
    if (s.compare(pos, 3, "[U+") != 0) return 0;
    size_t j = pos + 3;
    char32_t cp = 0;
    while (j < s.size() && j - pos - 3 < 6) {
        const char c = s[j];
        if (c >= '0' && c <= '9') {
            cp = cp * 16 + static_cast<char32_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            cp = cp * 16 + static_cast<char32_t>(c - 'A' + 10);
        } else {
            break;
        }
        ++j;
    }
    const size_t digits = j - pos - 3;
    if (digits < 4 || j >= s.size() || s[j] != ']') return 0;
    if (cp < 0x80 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    len = j + 1 - pos;
    return cp;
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
size_t rarestOffset(const std::string &bytes, EMatchCoding coding) {
    size_t best = 0;
    int bestRank = 1000;
    for (size_t i = 0; i < bytes.size(); ++i) {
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
        if (rank < bestRank) {
            bestRank = rank;
            best = i;
        }
    }
    return best;
}

} // namespace

std::string TrimSearchText(std::string_view s) {
    size_t begin = 0, end = s.size();
    for (;;) {
        if (begin < end && isBlank(static_cast<unsigned char>(s[begin]))) {
            ++begin;
        } else if (begin + 1 < end && isFullWidthSpace(s, begin)) {
            begin += 2;
        } else {
            break;
        }
    }
    for (;;) {
        if (end > begin && isBlank(static_cast<unsigned char>(s[end - 1]))) {
            --end;
        } else if (end >= begin + 2 && isFullWidthSpace(s, end - 2) &&
                   IsAnsiBoundary(reinterpret_cast<const unsigned char *>(s.data()), end - 2,
                                  begin)) {
            end -= 2;
        } else {
            break;
        }
    }
    return std::string(s.substr(begin, end - begin));
}

std::string EncodeSearchText(std::string_view ansi, EMatchCoding coding) {
    if (coding == EMatchCoding::Ansi) return std::string(ansi);
    std::string out;
    out.reserve(ansi.size() * 2);
    const auto put = [&](char32_t cp) {
        if (coding == EMatchCoding::Utf8)
            appendUtf8(out, cp);
        else
            appendUtf16(out, cp, coding == EMatchCoding::Utf16BE);
    };
    size_t i = 0;
    while (i < ansi.size()) {
        const auto b = static_cast<unsigned char>(ansi[i]);
        size_t len = 0;
        if (b == '[') {
            if (const char32_t cp = referenceAt(ansi, i, len)) {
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

FNeedle::FNeedle(std::string_view ansiText, EMatchCoding coding)
    : m_bytes(EncodeSearchText(ansiText, coding)), m_coding(coding),
      m_rare(rarestOffset(m_bytes, coding)) {}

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

size_t FNeedle::find(const unsigned char *data, size_t size) const {
    size_t known = 0;
    return findIn(data, size, 0, size, known);
}

size_t FNeedle::findIn(const unsigned char *data, size_t size, size_t from, size_t to,
                       size_t &known) const {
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
        if (std::memcmp(data + start, needle, n) == 0 && onBoundary(data, start, known))
            return start;
        at = start + m_rare + 1;
    }
    return npos;
}
