#pragma once
// Turning one UTF-8 source text into the collection's form.

#include <string>
#include <string_view>
#include <vector>

namespace buildtool {

struct ConvertedText {
    std::string title; // UTF-8: the first line, trimmed; empty when it has none
    std::string ansi;  // CP936, every line end CR LF, characters CP936 lacks as "[U+XXXX]"
};

ConvertedText convertText(std::string_view utf8);

// Appends the code points of the "[U+XXXX]" references in ANSI text that stand for characters
// CP936 lacks; references the code page could hold are plain text an author wrote, not ours.
void collectMissingCharacters(std::string_view ansi, std::vector<char32_t> &out);

// The title line made safe for XML: valid UTF-8, no control characters, blanks trimmed.
std::string cleanTitle(std::string_view utf8);

} // namespace buildtool
