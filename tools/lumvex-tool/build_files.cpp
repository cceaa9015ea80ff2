/*
 * Hands the builder's reads and writes to the platform layer and turns its result objects into a
 * bool, with the cause in error.
 */
#include "build_files.h"

#include "platform/fs.h"

namespace buildtool {

bool readFile(const std::string &nativePath, std::string &out, std::string &error) {
    auto bytes = platform::readNativeFile(nativePath);
    // out keeps its earlier contents when the read fails.
    if (!bytes.ok) {
        error = bytes.error;
        return false;
    }
    out = std::move(bytes.value);
    return true;
}

bool writeFileAtomic(const std::string &nativePath, std::string_view bytes, std::string &error) {
    const platform::Status s = platform::writeNativeFileAtomic(nativePath, bytes);
    if (!s.ok) error = s.error;
    return s.ok;
}

} // namespace buildtool
