// The search history's load on any history.txt. It must keep the first lines up to the bound,
// as a plain split of what it may look at gives them, whatever block the bytes arrive in; and
// what it keeps must come back whole from a save.
#include "search/searchhistory.h"

#include "platform/codepage.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string g_scratch;

void removeScratch() {
    ::unlink((g_scratch + "history.txt").c_str());
    ::rmdir(g_scratch.c_str());
}

std::string scratchFolder() {
    char shm[] = "/dev/shm/fuzz_history.XXXXXX";
    char tmp[] = "/tmp/fuzz_history.XXXXXX";
    const char *dir = ::mkdtemp(shm);
    if (!dir) dir = ::mkdtemp(tmp);
    if (!dir) return {};
    g_scratch = std::string(dir) + "/";
    std::atexit(removeScratch);
    return g_scratch;
}

void check(bool ok) {
    if (!ok) std::abort();
}

// What a bounded load must give: the lines of the bytes it may look at, the first maxLines of
// them, each longer one cut to maxEntry bytes and then to its last whole character.
std::vector<std::string> expected(std::string_view bytes, size_t maxLines, size_t maxEntry) {
    bytes = bytes.substr(0, std::min(bytes.size(), maxLines * (maxEntry + 2)));
    std::vector<std::string> lines = FSearchHistory::ParseLines(bytes);
    if (lines.size() > maxLines) lines.resize(maxLines);
    for (std::string &line : lines) {
        if (line.size() <= maxEntry) continue;
        line.resize(maxEntry);
        size_t i = 0;
        while (i < line.size())
            i += platform::isLeadByte(static_cast<unsigned char>(line[i])) ? 2 : 1;
        if (i > line.size()) line.pop_back();
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    // The first bytes choose the bound, a short entry length and a block size; the rest is the
    // file.
    const size_t maxLines = data[0] % 64;
    const size_t maxEntry = 1 + data[1] % 32;
    const size_t blockSize = 1 + data[2] % 16;
    const std::string_view bytes(reinterpret_cast<const char *>(data) + 3, size - 3);

    // In blocks, with a short entry length, so that cuts and block boundaries both happen.
    FHistoryLines lines(maxLines, maxEntry);
    for (size_t at = 0; at < bytes.size(); at += blockSize)
        if (!lines.Feed(bytes.substr(at, blockSize))) break;
    check(lines.Finish() == expected(bytes, maxLines, maxEntry));

    static const std::string folder = scratchFolder();
    if (folder.empty()) return 0;
    FSearchHistory history;
    history.FileName = folder + "history.txt";
    history.HistroyNum = static_cast<int>(maxLines);
    std::FILE *f = std::fopen(history.FileName.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    history.LoadHistory();
    check(history.Items() == expected(bytes, maxLines, FSearchHistory::MaxEntryBytes));
    check(history.BytesRead() <= bytes.size());

    const std::vector<std::string> kept = history.Items();
    check(history.SaveHistory());
    history.LoadHistory();
    check(history.Items() == kept);
    return 0;
}
