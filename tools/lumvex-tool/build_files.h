#pragma once
// File helpers of the collection builder. Paths here are native (UTF-8) names.

#include <string>
#include <string_view>

namespace buildtool {

bool readFile(const std::string &nativePath, std::string &out, std::string &error);
// Replaces the file whole (temporary file and rename), so an interrupted build leaves no
// half-written file behind.
bool writeFileAtomic(const std::string &nativePath, std::string_view bytes, std::string &error);

} // namespace buildtool
