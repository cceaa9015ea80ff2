#include "decode.h"

#include "platform/codepage.h"
#include "platform/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A read of up to count bytes; 0 at the end of the file and on an error, which ends a reader the
// same way but leaves its errno in error, so that the reader can say the file was not read whole.
size_t readBlock(int fd, void *buf, size_t count, int &error) {
    for (;;) {
        const ssize_t n = ::read(fd, buf, count);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) {
            error = errno;
            return 0;
        }
    }
}

// Hands the text decoded so far on, when there is a drain: false when the drain stops the
// reader.
bool drainText(const DecodeDrain &drain, std::string &text) {
    return !drain || text.empty() || drain(text);
}

// The code page's two-byte codes, lead byte first in memory, 0 where the code page lacks the
// character: a plain array read in the conversion loop instead of a call per character.
struct CodeTable {
    uint16_t pair[0x10000];
    CodeTable() {
        for (unsigned c = 0; c < 0x10000; ++c) {
            const uint16_t code = platform::ansiCodeOf(static_cast<char16_t>(c));
            const unsigned char bytes[2] = {static_cast<unsigned char>(code >> 8),
                                            static_cast<unsigned char>(code & 0xFF)};
            std::memcpy(&pair[c], bytes, 2);
            if (code < 0x8100) pair[c] = 0;
        }
    }
};

const CodeTable &codeTable() {
    static const CodeTable table;
    return table;
}

// Converts UTF-16 to CP936 for one reader call. The pending high surrogate is kept between
// put() calls, so block and piece boundaries never cut a pair in two.
class AnsiWriter {
public:
    explicit AnsiWriter(std::string &text) : m_text(text), m_codes(codeTable().pair) {}
    ~AnsiWriter() { finish(); }
    AnsiWriter(const AnsiWriter &) = delete;
    AnsiWriter &operator=(const AnsiWriter &) = delete;

    void put(const char16_t *units, size_t count) {
        while (count > 0) {
            const size_t n = count < WidePieceUnits ? count : WidePieceUnits;
            putPiece(units, n);
            units += n;
            count -= n;
        }
    }

    // A high surrogate still waiting at the end has lost its partner.
    void finish() {
        if (m_high) {
            m_text += '?';
            m_high = 0;
        }
    }

private:
    void putPiece(const char16_t *units, size_t count) {
        char *out = m_buf;
        for (size_t i = 0; i < count; ++i) {
            const char16_t c = units[i];
            if (c < 0x80) {
                if (m_high) {
                    *out++ = '?';
                    m_high = 0;
                }
                if (c != 0) *out++ = static_cast<char>(c);
                continue;
            }
            if (m_high) {
                if (c >= 0xDC00 && c <= 0xDFFF) {
                    const uint32_t cp = 0x10000 + ((static_cast<uint32_t>(m_high) - 0xD800) << 10) +
                                        (static_cast<uint32_t>(c) - 0xDC00);
                    m_high = 0;
                    // No character beyond the BMP is in the code page.
                    out += platform::writeReference(out, cp);
                    continue;
                }
                *out++ = '?';
                m_high = 0;
            }
            if (c >= 0xD800 && c <= 0xDBFF) {
                m_high = c;
            } else if (c >= 0xDC00 && c <= 0xDFFF) {
                *out++ = '?';
            } else if (c != 0xFEFF) {
                const uint16_t pair = m_codes[c];
                if (pair != 0) {
                    std::memcpy(out, &pair, 2);
                    out += 2;
                } else {
                    out += platform::writeReference(out, c);
                }
            }
        }
        m_text.append(m_buf, static_cast<size_t>(out - m_buf));
    }

    std::string &m_text;
    const uint16_t *m_codes;
    char16_t m_high = 0;
    // The code page needs two bytes per unit, but a reference takes eight ("[U+4DB6]"), and a
    // pair's reference at most ten, one more byte than a '?' for a lost high surrogate: eight
    // bytes per unit and a little slack hold the worst piece.
    char m_buf[WidePieceUnits * 8 + 16];
};

inline uint32_t nextChar(const unsigned char *data, size_t count, size_t &pos) {
    const unsigned char lead = data[pos];
    if (lead < 0xC0 || lead >= 0xFE) {
        ++pos;
        return lead;
    }
    // Leading one bits of the lead byte: 2 to 6 here.
    const int n = __builtin_clz(static_cast<unsigned>(static_cast<unsigned char>(~lead))) - 24;
    if (count - pos < static_cast<size_t>(n)) {
        ++pos;
        return lead;
    }
    uint32_t cp = lead & (0x7Fu >> n);
    for (int k = 1; k < n; ++k) {
        const unsigned char b = data[pos + static_cast<size_t>(k)];
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return lead;
        }
        cp = cp << 6 | (b & 0x3F);
    }
    pos += static_cast<size_t>(n);
    return cp;
}

int readUtf16(int fd, std::string &text, bool bigEndian, const DecodeDrain &drain) {
    int error = 0;
    // One byte more than a block: an odd count leaves its last byte for the next block.
    unsigned char buf[DecodeBlockSize + 1];
    char16_t units[DecodeBlockSize / 2];
    size_t carried = 0;
    AnsiWriter writer(text);
    for (;;) {
        const size_t n = readBlock(fd, buf + carried, DecodeBlockSize, error);
        if (n == 0) break;
        const size_t have = carried + n;
        const size_t count = have / 2;
        if (bigEndian) {
            for (size_t i = 0; i < count; ++i)
                units[i] = static_cast<char16_t>(buf[2 * i] << 8 | buf[2 * i + 1]);
        } else {
            for (size_t i = 0; i < count; ++i)
                units[i] = static_cast<char16_t>(buf[2 * i] | buf[2 * i + 1] << 8);
        }
        writer.put(units, count);
        carried = have & 1;
        if (carried) buf[0] = buf[have - 1];
        if (!drainText(drain, text)) return ECANCELED;
    }
    // A single byte left at the end of the file is dropped.
    writer.finish();
    return drainText(drain, text) ? error : ECANCELED;
}

// The base64 alphabet of UTF-7: value 0-63, or -1.
int base64Value(unsigned char b) {
    if (b >= 'A' && b <= 'Z') return b - 'A';
    if (b >= 'a' && b <= 'z') return b - 'a' + 26;
    if (b >= '0' && b <= '9') return b - '0' + 52;
    if (b == '+') return 62;
    if (b == '/') return 63;
    return -1;
}

// Room for the whole text at once, when it is kept whole: a drained text holds a block's.
void growForFile(int fd, std::string &text, size_t numerator, size_t denominator,
                 const DecodeDrain &drain) {
    if (drain) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        text.reserve(text.size() + static_cast<size_t>(st.st_size) / denominator * numerator + 64);
}

} // namespace

uint32_t Utf8NextChar(const unsigned char *data, size_t count, size_t &pos) {
    return nextChar(data, count, pos);
}

bool HasUtf8Mark(const unsigned char *bytes, size_t count) {
    if (count == 0) return false;
    size_t pos = 0;
    const uint32_t c = nextChar(bytes, count, pos) & 0xFFFF;
    return c == 0xFEFF || c == 0xFFFE;
}

int PutSurrogates(uint32_t c, char16_t *units) {
    const uint32_t v = c - 0x10000;
    units[0] = static_cast<char16_t>(0xD800 | ((v >> 10) & 0x3FF));
    units[1] = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    return 2;
}

void WideToAnsi(const char16_t *units, size_t byteCount, std::string &text) {
    AnsiWriter writer(text);
    writer.put(units, byteCount / 2);
}

int ReadAnsi(int fd, std::string &text, const DecodeDrain &drain) {
    int error = 0;
    char buf[DecodeBlockSize];
    for (;;) {
        const size_t n = readBlock(fd, buf, sizeof buf, error);
        if (n == 0) break;
        // NUL bytes are dropped; everything around them stays.
        const char *p = buf;
        const char *const end = buf + n;
        while (p < end) {
            const char *nul =
                static_cast<const char *>(std::memchr(p, 0, static_cast<size_t>(end - p)));
            if (!nul) {
                text.append(p, static_cast<size_t>(end - p));
                break;
            }
            text.append(p, static_cast<size_t>(nul - p));
            p = nul + 1;
        }
        if (!drainText(drain, text)) return ECANCELED;
    }
    return error;
}

int ReadUtf16LE(int fd, std::string &text, const DecodeDrain &drain) {
    return readUtf16(fd, text, false, drain);
}

int ReadUtf16BE(int fd, std::string &text, const DecodeDrain &drain) {
    return readUtf16(fd, text, true, drain);
}

int ReadUtf8(int fd, std::string &text, const DecodeDrain &drain) {
    int error = 0;
    unsigned char buf[DecodeBlockSize + Utf8CarryBytes];
    char16_t units[Utf8UnitCapacity];
    size_t count = 0;
    size_t avail = 0;
    bool atEnd = false;
    // A CR was the last character: an LF right after it belongs to the same line end.
    bool afterCr = false;
    AnsiWriter writer(text);
    for (;;) {
        if (avail < 6 && !atEnd) {
            const size_t n = readBlock(fd, buf + avail, DecodeBlockSize, error);
            if (n == 0) atEnd = true;
            avail += n;
        }
        if (avail == 0) break;
        size_t pos = 0;
        // The longest sequence is six bytes: fewer than six left before the end of the file stay
        // for the next block, where they may be completed.
        const size_t limit = atEnd ? avail : avail > 5 ? avail - 5 : 0;
        while (pos < limit) {
            const unsigned char b = buf[pos];
            // Fast paths for the bulk of the text: plain ASCII and three-byte characters.
            if (b >= 0x20 && b < 0x80) {
                units[count++] = b;
                afterCr = false;
                ++pos;
                if (count >= Utf8FlushUnits) {
                    writer.put(units, count);
                    count = 0;
                }
                continue;
            }
            if ((b & 0xF0) == 0xE0 && pos + 2 < avail && (buf[pos + 1] & 0xC0) == 0x80 &&
                (buf[pos + 2] & 0xC0) == 0x80) {
                const char16_t c = static_cast<char16_t>(
                    (b & 0x0F) << 12 | (buf[pos + 1] & 0x3F) << 6 | (buf[pos + 2] & 0x3F));
                pos += 3;
                if (c != 0 && c != 0xFEFF && c != 0xFFFE) {
                    units[count++] = c;
                    afterCr = false;
                    if (count >= Utf8FlushUnits) {
                        writer.put(units, count);
                        count = 0;
                    }
                }
                continue;
            }
            const uint32_t c = nextChar(buf, avail, pos);
            if (c == '\n') {
                if (!afterCr) {
                    units[count++] = u'\r';
                    units[count++] = u'\n';
                }
                afterCr = false;
            } else if (c == '\r') {
                units[count++] = u'\r';
                units[count++] = u'\n';
                afterCr = true;
            } else if (c == 0 || c == 0xFEFF || c == 0xFFFE) {
                // Dropped without ending a CR LF pair that straddles them.
            } else if (c > 0xFFFF) {
                count += static_cast<size_t>(PutSurrogates(c, units + count));
                afterCr = false;
            } else {
                units[count++] = static_cast<char16_t>(c);
                afterCr = false;
            }
            if (count >= Utf8FlushUnits) {
                writer.put(units, count);
                count = 0;
            }
        }
        if (pos < avail) {
            std::memmove(buf, buf + pos, avail - pos);
            avail -= pos;
        } else {
            avail = 0;
        }
        if (!drainText(drain, text)) return ECANCELED;
    }
    writer.put(units, count);
    // Finished before the last hand-on, not on leaving, so that the '?' of a high surrogate
    // without its partner at the end ("\xED\xA0\x80") is handed on too.
    writer.finish();
    return drainText(drain, text) ? error : ECANCELED;
}

int ReadUtf7(int fd, std::string &text, const DecodeDrain &drain) {
    int error = 0;
    unsigned char buf[DecodeBlockSize];
    char16_t units[Utf8UnitCapacity];
    size_t count = 0;
    bool shifted = false;    // inside a "+...-" run of base64
    bool shiftEmpty = false; // no base64 character since the '+'
    uint32_t bits = 0;
    int bitCount = 0;
    AnsiWriter writer(text);
    for (;;) {
        const size_t n = readBlock(fd, buf, sizeof buf, error);
        if (n == 0) break;
        for (size_t i = 0; i < n; ++i) {
            const unsigned char b = buf[i];
            if (shifted) {
                const int v = base64Value(b);
                if (v >= 0) {
                    shiftEmpty = false;
                    bits = (bits << 6 | static_cast<uint32_t>(v)) & 0x3FFFFF;
                    bitCount += 6;
                    if (bitCount >= 16) {
                        bitCount -= 16;
                        units[count++] = static_cast<char16_t>(bits >> bitCount);
                        if (count >= Utf8UnitCapacity - 2) {
                            writer.put(units, count);
                            count = 0;
                        }
                    }
                    continue;
                }
                // Any other character ends the run; leftover bits are padding.
                shifted = false;
                bits = 0;
                bitCount = 0;
                if (b == '-') {
                    if (shiftEmpty) units[count++] = u'+'; // "+-" is a plus sign
                    continue;
                }
                // A '+' followed by no base64 at all is ill-formed: keep the '+' as written.
                if (shiftEmpty) units[count++] = u'+';
            }
            if (b == '+') {
                shifted = true;
                shiftEmpty = true;
            } else {
                // Bytes above 0x7F are not UTF-7; like stray bytes in UTF-8 they keep their value.
                units[count++] = b;
            }
            if (count >= Utf8UnitCapacity - 2) {
                writer.put(units, count);
                count = 0;
            }
        }
        if (!drainText(drain, text)) return ECANCELED;
    }
    if (shifted && shiftEmpty) units[count++] = u'+';
    writer.put(units, count);
    writer.finish();
    return drainText(drain, text) ? error : ECANCELED;
}

int decodeOpenFile(int fd, int &encoding, std::string &text, const DecodeDrain &drain) {
    switch (encoding) {
    case encUtf7:
        growForFile(fd, text, 1, 1, drain);
        return ReadUtf7(fd, text, drain);
    case encUtf8:
        growForFile(fd, text, 9, 8, drain);
        return ReadUtf8(fd, text, drain);
    case encUtf16:
        growForFile(fd, text, 1, 1, drain);
        return ReadUtf16LE(fd, text, drain);
    case encUtf16B:
        growForFile(fd, text, 1, 1, drain);
        return ReadUtf16BE(fd, text, drain);
    default:
        break;
    }
    unsigned char head[6];
    size_t got = 0;
    int error = 0;
    while (got < sizeof head) {
        const size_t n = readBlock(fd, head + got, sizeof head - got, error);
        if (n == 0) break;
        got += n;
    }
    if (error != 0 || got == 0) return error;
    if (::lseek(fd, 0, SEEK_SET) != 0) return errno;
    if (got >= 2 && head[0] == 0xFF && head[1] == 0xFE) {
        encoding = encUtf16;
        if (::lseek(fd, 2, SEEK_SET) != 2) return errno;
        growForFile(fd, text, 1, 1, drain);
        return ReadUtf16LE(fd, text, drain);
    }
    if (got >= 2 && head[0] == 0xFE && head[1] == 0xFF) {
        encoding = encUtf16B;
        if (::lseek(fd, 2, SEEK_SET) != 2) return errno;
        growForFile(fd, text, 1, 1, drain);
        return ReadUtf16BE(fd, text, drain);
    }
    if (got > 1 && HasUtf8Mark(head, got)) {
        encoding = encUtf8;
        growForFile(fd, text, 9, 8, drain);
        return ReadUtf8(fd, text, drain);
    }
    growForFile(fd, text, 1, 1, drain);
    return ReadAnsi(fd, text, drain);
}

DecodeResult decodeFile(std::string_view ansiPath, int &encoding, std::string &text,
                        const DecodeDrain &drain) {
    DecodeResult r;
    const auto opened = platform::openRegularFile(platform::resolvePath(ansiPath));
    if (!opened.ok) {
        r.error = opened.reason;
        r.missing = opened.missing;
        return r;
    }
    r.opened = true;
    const int error = decodeOpenFile(opened.value, encoding, text, drain);
    ::close(opened.value);
    if (error != 0) {
        r.error = std::strerror(error);
        return r;
    }
    r.ok = true;
    return r;
}
