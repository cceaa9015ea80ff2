#pragma once
// Generated Chinese text, for the test window and the painting benchmark, whose dense screenful
// is the point; the other benchmarks read the classics collection (benchinput.h).

#include <cstddef>
#include <string>

namespace tvbench {

// Generated paragraphs of common characters and punctuation with CR LF line ends.
std::string generateChinese(size_t bytes);

} // namespace tvbench
