#pragma once
// Input for the text view's benchmark and test window: the classics collection when it is there,
// else generated Chinese text.

#include <cstddef>
#include <string>

namespace tvbench {

// Up to `bytes` of CP936 text: the collection's .txt files concatenated (whole lines), or,
// when there are none, generated paragraphs. `source` says which.
std::string loadOrGenerate(size_t bytes, std::string &source);

// Generated paragraphs of common characters and punctuation with CR LF line ends.
std::string generateChinese(size_t bytes);

} // namespace tvbench
