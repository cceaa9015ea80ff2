#include "codepage.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <memory>
#include <mutex>

namespace platform {
namespace {

// Both directions as flat tables, filled once from glibc's CP936 converter: a table lookup per
// character is several times faster than calling iconv, and the decoders convert whole books.
struct Tables {
    std::array<uint16_t, 0x10000> toAnsi{};   // BMP char -> code, 0 = not in the code page
    std::array<char16_t, 0x10000> fromPair{}; // lead << 8 | trail -> char, U+FFFD = nothing

    Tables() {
        fromPair.fill(u'\xFFFD');
        iconv_t cd = iconv_open("UTF-16LE", "CP936");
        if (cd == reinterpret_cast<iconv_t>(-1)) return;
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
            if (!fillRow(cd, lead))
                for (unsigned trail = 0x40; trail <= 0xFE; ++trail)
                    fillPair(cd, lead, trail);
        iconv_close(cd);
        for (unsigned c = 1; c < 0x80; ++c)
            toAnsi[c] = static_cast<uint16_t>(c);
        // NUL maps to itself; the decoders drop it before it gets here.
        toAnsi[0] = 0;
    }

    void note(unsigned lead, unsigned trail, char16_t ch) {
        if (ch == u'\xFFFD') return;
        const uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
        fromPair[code] = ch;
        // The first pair that decodes to a character is its canonical encoding.
        if (toAnsi[ch] == 0) toAnsi[ch] = code;
    }

    void fillPair(iconv_t cd, unsigned lead, unsigned trail) {
        char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        char out[8];
        char *ip = in, *op = out;
        size_t il = 2, ol = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 || op - out != 2)
            return;
        note(lead, trail,
             static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                   static_cast<unsigned char>(out[1]) << 8));
    }

    // A whole row of pairs in one call, which is what makes the tables cheap enough for a
    // program that starts and ends in milliseconds: a pair the converter refuses is stepped
    // over. False when the row does not give one character per pair, which the pair-by-pair
    // fill then sorts out.
    bool fillRow(iconv_t cd, unsigned lead) {
        constexpr unsigned First = 0x40, Count = 0xFE - 0x40 + 1;
        char in[2 * Count];
        for (unsigned t = 0; t < Count; ++t) {
            in[2 * t] = static_cast<char>(lead);
            in[2 * t + 1] = static_cast<char>(First + t);
        }
        char16_t out[Count + 8];
        unsigned pair = 0;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        while (pair < Count) {
            char *ip = in + 2 * pair;
            size_t il = 2 * (Count - pair);
            char *op = reinterpret_cast<char *>(out);
            size_t ol = sizeof out;
            const size_t r = iconv(cd, &ip, &il, &op, &ol);
            const size_t consumed = static_cast<size_t>(ip - (in + 2 * pair));
            const size_t produced = static_cast<size_t>(op - reinterpret_cast<char *>(out));
            if (consumed % 2 != 0 || produced != consumed) return false;
            for (size_t k = 0; k < consumed / 2; ++k) {
                const auto *b = reinterpret_cast<const unsigned char *>(out + k);
                note(lead, First + pair + static_cast<unsigned>(k),
                     static_cast<char16_t>(b[0] | b[1] << 8));
            }
            pair += static_cast<unsigned>(consumed / 2);
            if (r != static_cast<size_t>(-1)) break;
            if (errno != EILSEQ && errno != EINVAL) return false;
            // The refused pair stays U+FFFD.
            ++pair;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        return true;
    }
};

const Tables &tables() {
    static const Tables t;
    return t;
}

constexpr char kHexDigits[2][17] = {"0123456789ABCDEF", "0123456789abcdef"};

// The value of an upper-case hex digit, -1 for any other byte: references are upper case.
int upperHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void appendReference(std::string &out, char32_t cp) {
    char buf[MaxReferenceBytes];
    out.append(buf, writeReference(buf, cp));
}

// Calls sink(code point) for each character of ANSI text.
template <typename Emit> void forEachAnsiChar(std::string_view ansi, Emit sink) {
    const Tables &t = tables();
    const size_t n = ansi.size();
    for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(ansi[i]);
        if (b < 0x80) {
            sink(static_cast<char32_t>(b));
        } else if (i + 1 < n) {
            // A lead byte always takes the next byte with it, whatever it is.
            const auto trail = static_cast<unsigned char>(ansi[++i]);
            sink(static_cast<char32_t>(t.fromPair[static_cast<uint16_t>(b << 8 | trail)]));
        } else {
            sink(char32_t{0xFFFD});
        }
    }
}

} // namespace

uint16_t ansiCodeOf(char16_t ch) {
    return tables().toAnsi[ch];
}

char16_t unicodeOfPair(unsigned char lead, unsigned char trail) {
    return tables().fromPair[static_cast<uint16_t>(lead << 8 | trail)];
}

void appendUtf8(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

size_t writeReference(char *out, char32_t cp) {
    int digits = 4;
    while (digits < 8 && (cp >> (4 * digits)) != 0)
        ++digits;
    char *p = out;
    *p++ = '[';
    *p++ = 'U';
    *p++ = '+';
    for (int d = digits - 1; d >= 0; --d)
        *p++ = kHexDigits[0][(cp >> (4 * d)) & 0xF];
    *p++ = ']';
    return static_cast<size_t>(p - out);
}

char32_t referenceValueAt(std::string_view s, size_t pos, size_t &len) {
    if (pos > s.size() || s.compare(pos, 3, "[U+") != 0) return 0;
    size_t j = pos + 3;
    char32_t cp = 0;
    for (; j < s.size() && j - pos - 3 < 6; ++j) {
        const int v = upperHexValue(s[j]);
        if (v < 0) break;
        cp = cp * 16 + static_cast<char32_t>(v);
    }
    if (j - pos - 3 < 4 || j >= s.size() || s[j] != ']') return 0;
    len = j + 1 - pos;
    return cp;
}

char32_t referenceAt(std::string_view s, size_t pos, size_t &len) {
    size_t n = 0;
    const char32_t cp = referenceValueAt(s, pos, n);
    // The conversion writes references only for characters beyond ASCII, so "[U+0041]" is text.
    if (cp < 0x80 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    len = n;
    return cp;
}

void appendHex(std::string &out, std::string_view bytes, EHexCase letters) {
    const char *digits = kHexDigits[letters == EHexCase::Lower ? 1 : 0];
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
}

std::string codePointReference(char32_t cp) {
    std::string s;
    appendReference(s, cp);
    return s;
}

void appendCodePoint(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
        return;
    }
    if (cp < 0x10000) {
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            out += '?';
            return;
        }
        const uint16_t code = tables().toAnsi[cp];
        if (code >= 0x8100) {
            out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
            return;
        }
    }
    appendReference(out, cp);
}

std::string utf16ToAnsi(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                                (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            appendReference(out, cp);
            ++i;
        } else {
            appendCodePoint(out, c);
        }
    }
    return out;
}

std::string utf8ToAnsi(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendAnsiFromUtf8(out, text);
    return out;
}

void appendAnsiFromUtf8(std::string &out, std::string_view text) {
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            // ASCII runs at once: file names and markup are mostly ASCII.
            size_t end = i + 1;
            while (end < n && static_cast<unsigned char>(text[end]) < 0x80)
                ++end;
            out.append(text.data() + i, end - i);
            i = end;
            continue;
        }
        int len = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
        if (b >= 0xF5) len = 0;
        char32_t cp = len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
        bool ok = len > 0 && i + static_cast<size_t>(len) <= n;
        for (int k = 1; ok && k < len; ++k) {
            const auto c = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((c & 0xC0) != 0x80) ok = false;
            cp = cp << 6 | (c & 0x3F);
        }
        if (ok && ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
            ok = false;
        if (!ok) {
            // Malformed UTF-8: one replacement per bad byte, then resynchronise.
            out += '?';
            ++i;
            continue;
        }
        appendCodePoint(out, cp);
        i += static_cast<size_t>(len);
    }
}

std::u16string ansiToUtf16(std::string_view ansi) {
    std::u16string out;
    out.reserve(ansi.size());
    forEachAnsiChar(ansi, [&](char32_t cp) { out += static_cast<char16_t>(cp); });
    return out;
}

std::string ansiToUtf8(std::string_view ansi) {
    std::string out;
    out.reserve(ansi.size() + ansi.size() / 2);
    forEachAnsiChar(ansi, [&](char32_t cp) { appendUtf8(out, cp); });
    return out;
}

} // namespace platform
