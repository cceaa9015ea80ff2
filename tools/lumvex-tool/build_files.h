#pragma once
// File helpers of the collection builder. Paths here are native (UTF-8) names.

#include <string>
#include <string_view>

namespace buildtool {

// Reads a regular file only: a FIFO among the sources is refused instead of blocking the build.
bool readFile(const std::string &nativePath, std::string &out, std::string &error);
// Replaces the file whole (temporary file and rename), so an interrupted build or a full disk
// leaves no half-written file behind and an earlier file as it was. error names the cause.
bool writeFileAtomic(const std::string &nativePath, std::string_view bytes, std::string &error);

} // namespace buildtool
