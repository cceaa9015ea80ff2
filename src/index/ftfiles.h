#pragma once
// Reading the collection's files as the content search reads them.

#include "ftindex.h"

#include <sys/stat.h>

#include <string>

namespace ftfiles {

FFileState stateOf(const struct stat &st);

// One file as the index takes it in.
struct FileRead {
    FFileState state;     // before reading
    bool held = false;    // bytes and coding are what the search would match
    uint8_t coding = 0;
    std::string bytes;
};
// Reads ansiPath as the search's file matcher would, for a catalog of encoding; not held when
// it is missing, irregular, too large, or changed while it was read.
void readForIndex(const std::string &ansiPath, int encoding, FileRead &out);

} // namespace ftfiles
