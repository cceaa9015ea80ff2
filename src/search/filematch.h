#pragma once
// The content test of one file: does it hold the search text, read as its reading window
// would decode it?
//
// The catalog's encoding code decides the coding: 2 UTF-8, 3 UTF-16LE, 4 UTF-16BE; any other
// code looks at the file's byte-order mark as the decoder does, else takes the 8-bit bytes.
// Code 1 (UTF-7) has no fixed byte form for a character, so such a file is decoded and the
// decoded text searched. Everything else is searched in place, never decoded.
//
// Only regular files are read: they are opened without blocking and checked before any read,
// so a folder, a FIFO or a device named by an item is skipped. Small files are read into one
// reused buffer; large ones are mapped and searched in slices, so that a file of several
// gigabytes costs no memory and a stop request is seen between slices, and a file that shrinks
// while mapped only ends its own test. A NUL byte does not end a file.

#include "text/textmatch.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class FFileMatcher {
public:
    // Files up to this size are read; larger ones are mapped.
    static constexpr size_t MapThreshold = size_t{4} << 20;
    // A mapped file is searched in slices of this size, with a stop check after each.
    static constexpr size_t SliceSize = size_t{16} << 20;

    struct Stats {
        uint64_t files = 0; // regular files opened and searched
        uint64_t bytes = 0; // bytes searched
    };

    FFileMatcher() = default;
    // text: the CP936 search text; encoding: the catalog's encoding code; fold: each character
    // stands for its simplified and traditional forms (FNeedle).
    FFileMatcher(std::string_view text, int encoding, bool fold = false);

    // When on, each hit keeps the text around its file's first occurrence (HitContext), taken
    // from the bytes the test searched, so the file is not read a second time.
    void setWantContext(bool on) { m_wantContext = on; }
    // The context of the last hit, CP936; empty when not asked for or after a miss.
    const std::string &context() const { return m_context; }

    // True when the file (a CP936 path) holds the text on a character boundary. Missing,
    // unreadable, empty and irregular files are false; so is a file whose test a stop cut
    // short (stop may be null).
    bool matchFile(const std::string &ansiPath, const std::atomic<bool> *stop = nullptr);

    const Stats &stats() const { return m_stats; }

    // The coding a file of this encoding code is matched in, given its first bytes (up to 6):
    // what the decoder would pick. Code 1 gives Ansi, for the decoded text.
    static EMatchCoding codingOf(int encoding, const unsigned char *head, size_t count);

private:
    const FNeedle &needleFor(EMatchCoding coding) const;
    bool matchBytes(const unsigned char *data, size_t size, EMatchCoding coding);
    bool matchMapped(int fd, size_t size, const std::atomic<bool> *stop);
    bool matchUtf7(int fd);

    int m_encoding = 0;
    bool m_wantContext = false;
    std::string m_context;
    FNeedle m_needles[4];
    std::vector<unsigned char> m_buffer;
    std::string m_decoded;
    Stats m_stats;
};
