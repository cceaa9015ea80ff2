/*
 * Computes the checksum that guards an index file and turns text bytes into the unit keys its
 * dictionary is sorted by. SplitUnits cuts bytes by the rules of one coding; SplitText runs it on
 * a search text and then judges whether the keys can stand for an occurrence as they are.
 * Checksums and keys are both stored in index files, so a change to either result makes existing
 * files unreadable or wrong unless kVersion moves too.
 */
#include "ftformat.h"

namespace ftformat {

namespace {

constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;

// r must be 1 to 63: with 0 the right shift would be by 64, which is undefined.
inline uint64_t rotl(uint64_t x, int r) {
    return x << r | x >> (64 - r);
}

// Copied rather than cast, because data may start at any address.
inline uint64_t load64(const unsigned char *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint64_t mix(uint64_t h, uint64_t w) {
    return rotl(h ^ (w * kP2), 31) * kP1;
}

} // namespace

uint64_t Hash(const unsigned char *data, size_t size, uint64_t seed) {
    // Four independent lanes, so the loop runs at the memory's pace.
    uint64_t a = seed + kP1, b = seed + kP2, c = seed ^ kP1, d = seed - kP2;
    size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        a = mix(a, load64(data + i));
        b = mix(b, load64(data + i + 8));
        c = mix(c, load64(data + i + 16));
        d = mix(d, load64(data + i + 24));
    }
    // The lanes are rotated by different amounts before they are summed, so that swapping two of
    // them changes the result.
    uint64_t h = rotl(a, 1) + rotl(b, 7) + rotl(c, 12) + rotl(d, 18) + size;
    // What is left, under 32 bytes, goes in by words and then by bytes: 45 bytes are one round of
    // lanes, one word and five bytes.
    for (; i + 8 <= size; i += 8)
        h = mix(h, load64(data + i));
    for (; i < size; ++i)
        h = mix(h, data[i]);
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    return h;
}

// Appends to out without clearing it.
void SplitUnits(const unsigned char *data, size_t size, uint8_t coding, std::vector<uint32_t> &out) {
    size_t i = 0;
    switch (coding) {
    case cdAnsi:
        while (i < size) {
            const unsigned char b = data[i];
            if (b < 0x80) {
                out.push_back(b);
                ++i;
            } else if (i + 1 < size) {
                // The second byte is taken whatever its value. B0 A1 gives 0x1B0A1, and no pair
                // reaches 0x20000.
                out.push_back(0x10000u + (uint32_t{b} << 8 | data[i + 1]));
                i += 2;
            } else {
                out.push_back(0x20000u + b);
                ++i;
            }
        }
        break;
    case cdUtf8:
        while (i < size) {
            const unsigned char b = data[i];
            size_t n = 0;
            uint32_t cp = b;
            if (b < 0x80) {
                n = 1;
            } else if (b >= 0xC0 && b < 0xE0) {
                n = 2;
                cp = b & 0x1F;
            } else if (b >= 0xE0 && b < 0xF0) {
                n = 3;
                cp = b & 0x0F;
            } else if (b >= 0xF0 && b < 0xF8) {
                n = 4;
                cp = b & 0x07;
            }
            // The form alone decides, as byte matching does: an overlong or surrogate form is
            // a code point like any other here.
            bool whole = n > 0 && i + n <= size;
            // The test of whole comes before each read, so a form cut off by the end is not read
            // past it.
            for (size_t k = 1; whole && k < n; ++k) {
                if ((data[i + k] & 0xC0) != 0x80) whole = false;
                cp = cp << 6 | (data[i + k] & 0x3F);
            }
            // E4 B8 AD gives 0x104E2D. A broken form gives up one byte, and the next byte is tried
            // as a start of its own.
            if (whole) {
                out.push_back(0x100000u + cp);
                i += n;
            } else {
                out.push_back(0x300000u + b);
                ++i;
            }
        }
        break;
    case cdUtf16LE:
    case cdUtf16BE: {
        // Both byte orders give a code unit the same key: 2D 4E little-endian and 4E 2D big-endian
        // are both 0x404E2D.
        const bool big = coding == cdUtf16BE;
        for (; i + 1 < size; i += 2)
            out.push_back(0x400000u +
                          (big ? uint32_t{data[i]} << 8 | data[i + 1]
                               : uint32_t{data[i + 1]} << 8 | data[i]));
        if (i < size) out.push_back(0x410000u + data[i]);
        break;
    }
    default:
        break;
    }
}

Units SplitText(std::string_view bytes, uint8_t coding) {
    Units u;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    SplitUnits(p, bytes.size(), coding, u.keys);
    if (u.keys.empty()) return u;
    switch (coding) {
    case cdAnsi:
        // A lead byte at the end takes the file's next byte with it there.
        u.clean = u.keys.back() < 0x20000u;
        break;
    case cdUtf8:
        // A text starting with a continuation byte may start inside a file's character; one
        // ending in a lead byte may end inside one.
        u.clean = !(p[0] >= 0x80 && p[0] < 0xC0);
        // Looks at each byte, not each character, for a lead whose form would run past the end: E4
        // B8 alone needs three bytes and is not clean.
        for (size_t i = 0; i < bytes.size() && u.clean; ++i) {
            const unsigned char b = p[i];
            const size_t n = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC0 && b < 0xE0 ? 2 : 1;
            if (i + n > bytes.size()) u.clean = false;
        }
        break;
    case cdUtf16LE:
    case cdUtf16BE:
        u.clean = bytes.size() % 2 == 0;
        break;
    default:
        u.clean = false;
        break;
    }
    return u;
}

} // namespace ftformat
