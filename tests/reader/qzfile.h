#pragma once
// Missing-character stores made for a test: a qz.dat of given entries, and the GIF of a real
// character from the sample collection.

#include "reader/uqz.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qztest {

inline void put32(std::string &out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A qz.dat holding the given entries in order (name, picture bytes).
inline std::string makeQzFile(const std::vector<std::pair<std::string, std::string>> &entries) {
    size_t indexSize = 0;
    for (const auto &e : entries)
        indexSize += e.first.size() + 2 + 8;
    std::string index, data;
    for (const auto &e : entries) {
        index += e.first;
        index += '\0';
        index += '\0';
        put32(index, static_cast<uint32_t>(indexSize + data.size()));
        put32(index, static_cast<uint32_t>(e.second.size()));
        data += e.second;
    }
    return index + data;
}

// The GIF of a real character, from the sample collection's store.
inline std::string sampleGif() {
    FQzClass sample;
    sample.Dir = std::string(LUMVEX_SOURCE_DIR) + "/data/sample/qz/";
    sample.Load();
    const FQzItem *item = sample.Find("U+20000");
    return item ? sample.rawData(*item) : std::string();
}

} // namespace qztest
