#pragma once
// The benchmarks' input: texts of the classics collection (scripts/build-classics builds it at
// ~/.cache/lumvex/classics; LUMVEX_CLASSICS names another place). A benchmark without its input
// stops with a message and a non-zero exit rather than measure something else.

#include <cstddef>
#include <string>

namespace benchinput {

// The collection's folder, ending in '/'.
std::string classicsDir();

// The folder when a collection (its toc.xml) is there; otherwise prints why not, naming the
// benchmark, and exits with status 2.
std::string requireClassics(const char *bench);

// About `bytes` of CP936 text: the collection's .txt files, whole, in the order of their paths
// (each folder's entries sorted by name), joined with CR LF and cut at the last line end within
// the size; a collection too small for the size is repeated. The same size always gives the
// same text. `source` describes it (folder, files, first and last file). Exits as
// requireClassics does when the collection is missing or holds no text.
std::string classicsText(const char *bench, size_t bytes, std::string &source);

} // namespace benchinput
