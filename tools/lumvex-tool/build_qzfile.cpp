/*
 * Lays the pictures and their names out as the bytes of one store and writes them to disk.
 * composeQzFile first adds up the index size, because each entry's offset counts from the start of
 * the file and so depends on the whole index in front of the pictures. writeQzFile touches the
 * disk only after composing has succeeded.
 */
#include "build_qzfile.h"

#include "build_files.h"

#include <cstdint>
#include <limits>

namespace buildtool {

namespace {

void appendLe32(std::string &out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>(v >> (8 * i) & 0xFF);
}

} // namespace

bool composeQzFile(const QzEntries &entries, std::string &out, std::string &error) {
    uint64_t indexSize = 0, total = 0;
    for (const auto &[name, e] : entries) {
        if (name.find('\0') != std::string::npos || e.description.find('\0') != std::string::npos) {
            error = "a name or description holds a NUL byte";
            return false;
        }
        // The 10 is two NULs and two 4-byte numbers: a 6-byte name with the description "no font"
        // takes 6 + 7 + 10 = 23 bytes.
        indexSize += name.size() + e.description.size() + 10;
        total += e.data.size();
    }
    // An empty index would make the first offset 0 and the file unreadable as a store, so an
    // empty store is an empty file, which readers take as "no store".
    if (entries.empty()) {
        out.clear();
        return true;
    }
    // The sum is the end of the file, so no offset or length can exceed it and the casts to 32
    // bits below lose nothing.
    if (indexSize + total > std::numeric_limits<uint32_t>::max()) {
        error = "the pictures do not fit into a store of 4 GiB";
        return false;
    }
    out.clear();
    out.reserve(static_cast<size_t>(indexSize + total));
    uint64_t offset = indexSize;
    for (const auto &[name, e] : entries) {
        out += name;
        out += '\0';
        out += e.description;
        out += '\0';
        appendLe32(out, static_cast<uint32_t>(offset));
        appendLe32(out, static_cast<uint32_t>(e.data.size()));
        offset += e.data.size();
    }
    for (const auto &entry : entries)
        out += entry.second.data;
    return true;
}

bool writeQzFile(const std::string &nativePath, const QzEntries &entries, std::string &error) {
    std::string bytes;
    if (!composeQzFile(entries, bytes, error)) return false;
    return writeFileAtomic(nativePath, bytes, error);
}

} // namespace buildtool
