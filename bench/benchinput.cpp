/*
 * Turns a folder tree of .txt files into one in-memory text of a requested size. classicsText asks
 * requireClassics for the folder, which ends the process if toc.xml is absent, then lets the
 * recursive walk fill a Walk until its limit is reached. It then repeats and trims that text to
 * size. The Walk is shared by all levels of the recursion, so the size check and the file count
 * span the whole tree.
 */
#include "benchinput.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace benchinput {

namespace {

struct Walk {
    std::string text;
    size_t limit = 0;
    size_t files = 0;
    std::string first, last;
};

// Depth first, each folder's entries in byte order of their names, so that a text is the same
// on every machine and the walk stops as soon as it has enough.
void walk(const fs::path &dir, const fs::path &root, Walk &w) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir, ec))
        entries.push_back(e);
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return a.path().filename() < b.path().filename();
    });
    for (const auto &e : entries) {
        // Tested before each entry, so the file that crosses the limit is still taken whole and
        // the text may overshoot; the caller trims it. After a nested call fills the text, this
        // test also ends the outer levels.
        if (w.text.size() >= w.limit) return;
        if (e.is_directory(ec)) {
            walk(e.path(), root, w);
        } else if (e.path().extension() == ".txt" && e.is_regular_file(ec)) {
            std::ifstream in(e.path(), std::ios::binary);
            const std::string data{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
            // A file that cannot be read also arrives here as empty. Skipping it keeps it out of
            // the count and guarantees that back() below has a character to look at.
            if (data.empty()) continue;
            w.text += data;
            if (w.text.back() != '\n') w.text += "\r\n";
            const std::string rel = fs::relative(e.path(), root, ec).string();
            if (w.files++ == 0) w.first = rel;
            w.last = rel;
        }
    }
}

} // namespace

std::string classicsDir() {
    const char *env = std::getenv("LUMVEX_CLASSICS");
    std::string dir;
    if (env && *env) {
        dir = env;
    } else {
        const char *home = std::getenv("HOME");
        dir = std::string(home ? home : "") + "/.cache/lumvex/classics";
    }
    if (dir.back() != '/') dir += '/';
    return dir;
}

std::string requireClassics(const char *bench) {
    const std::string dir = classicsDir();
    std::error_code ec;
    // scripts/build-classics moves a collection into its place only once it is whole.
    if (!fs::exists(dir + "toc.xml", ec)) {
        std::fprintf(stderr,
                     "%s: no classics collection (toc.xml) at %s, so there is nothing to measure.\n"
                     "  scripts/build-classics builds it there; LUMVEX_CLASSICS names another "
                     "place.\n",
                     bench, dir.c_str());
        std::exit(2);
    }
    return dir;
}

std::string classicsText(const char *bench, size_t bytes, std::string &source) {
    const std::string dir = requireClassics(bench);
    Walk w;
    w.limit = bytes;
    walk(dir, dir, w);
    if (w.text.empty()) {
        std::fprintf(stderr, "%s: the classics collection at %s holds no .txt file\n", bench,
                     dir.c_str());
        std::exit(2);
    }
    const bool repeated = w.text.size() < bytes;
    if (repeated) {
        const std::string once = w.text;
        while (w.text.size() < bytes)
            w.text += once;
    }
    // The search starts at the last index that fits, so the result never exceeds bytes. With bytes
    // 10 and "abc\r\ndefgh\r\n", it finds index 4 and keeps 5 bytes. Without a line end in range,
    // the text is cut at exactly bytes.
    const size_t cut = w.text.rfind('\n', bytes - 1);
    w.text.resize(cut == std::string::npos ? bytes : cut + 1);
    source = "the classics collection at " + dir + ": " + std::to_string(w.text.size()) +
             " bytes from " + std::to_string(w.files) + " texts, " + w.first + " to " + w.last +
             (repeated ? " (repeated to the size)" : "");
    // A member of a local is not moved implicitly, so without std::move the whole text would be
    // copied.
    return std::move(w.text);
}

} // namespace benchinput
