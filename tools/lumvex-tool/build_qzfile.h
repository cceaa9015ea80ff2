#pragma once
// Writing qz.dat: the index (name NUL, description NUL, offset, length, numbers 32-bit
// little-endian) in byte-wise order of names, then the pictures in the same order.

#include <map>
#include <string>

namespace buildtool {

struct QzEntry {
    std::string description; // CP936
    std::string data;        // the GIF bytes
};

// Names are CP936 bytes and may not hold a NUL; nor may descriptions.
using QzEntries = std::map<std::string, QzEntry>;

// The file's bytes; false with a message when the entries do not fit the 32-bit fields or a
// name holds a NUL.
bool composeQzFile(const QzEntries &entries, std::string &out, std::string &error);

// Writes composeQzFile's bytes to nativePath (UTF-8) atomically.
bool writeQzFile(const std::string &nativePath, const QzEntries &entries, std::string &error);

} // namespace buildtool
