#pragma once
// What a reading window needs of the catalog entry it shows. The catalog's node record
// implements it, so the reader never sees the catalog's types and the two libraries depend one
// way only: the catalog on this header.

#include <string>

class FTocEntry {
public:
    virtual ~FTocEntry() = default;

    // A catalog root or a folder: its window shows the catalog's home page.
    virtual bool IsFolder() const = 0;
    // A folder: the folder, ending in '/'; an item: the full path of its text file.
    virtual std::string EntryPath() const = 0;
};
