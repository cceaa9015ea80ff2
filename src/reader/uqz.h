#pragma once
// The missing-character store: qz.dat mapped read-only, its index read once into an ordered map
// from reference name to entry, and the entries' GIF pictures decoded on request.
//
// qz.dat has no header: index entries (name NUL, description NUL, offset, length; numbers
// 32-bit little-endian) follow one another from offset 0, and the first entry's offset marks
// where the index ends and the picture data begin. The file is never trusted: no read goes past
// its end whatever the index says, and a damaged index keeps the entries read before the damage.

#include "uqzitem.h"

#include "platform/fs.h"
#include "platform/picture.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

class FQzClass {
public:
    FQzClass() = default;
    ~FQzClass();
    FQzClass(const FQzClass &) = delete;
    FQzClass &operator=(const FQzClass &) = delete;

    // The folder of qz.dat, ending in '/'.
    std::string Dir;

    // Maps Dir + "qz.dat" and reads its index. A missing, empty or unmappable file leaves the
    // items as they were. The reader ignores the result; it is not ok, with the reason (CP936),
    // when the file could not be mapped, is empty, or its index could not be read to its end
    // (the entries before the damage are kept).
    platform::Status Load();
    void Clear();

    // The entry of exactly this name (byte for byte), or null.
    const FQzItem *Find(std::string_view name) const;
    // A new picture of the entry's GIF data, or null when the data lie outside the file or do not
    // decode. Every call decodes anew.
    std::unique_ptr<platform::Picture> GetPicture(const FQzItem &item) const;

    // Byte-wise ordering of names, as the reference names are CP936 bytes.
    const std::map<std::string, std::unique_ptr<FQzItem>, std::less<>> &items() const {
        return FItems;
    }
    // The entry's bytes as stored, empty when they lie outside the file.
    std::string rawData(const FQzItem &item) const;

private:
    // The number of entries read, and whether the index was read to its end.
    bool readIndex(size_t &count);

    std::map<std::string, std::unique_ptr<FQzItem>, std::less<>> FItems;
    platform::MappedFile m_file;
};
