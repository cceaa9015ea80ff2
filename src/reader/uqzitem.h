#pragma once
// One entry of the missing-character store's index: where its GIF picture lies in qz.dat.

#include <cstdint>
#include <string>

class FQzItem {
public:
    FQzItem(std::string description, uint32_t offset, uint32_t size)
        : FDescription(std::move(description)), FOffset(offset), FSize(size) {}

    std::string FDescription; // CP936; kept, never shown
    // Both are the file's unsigned 32-bit fields as they stand: a signed type would turn offsets
    // past 2 GiB negative and let the range check be fooled.
    uint32_t FOffset;
    uint32_t FSize;
};
