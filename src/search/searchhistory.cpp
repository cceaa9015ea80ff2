/*
 * Turns the bytes of a history file into a list of entries and writes the list back after a
 * change. Loading reads blocks of 64 KB and hands each to the line splitter, which carries a
 * partial line and a trailing CR over to the next block and says when it wants no more. Finish
 * must come last, since it hands the collected lines away. An update reorders the list in memory
 * and then saves the whole of it.
 */
#include "searchhistory.h"

#include "platform/codepage.h"
#include "platform/fs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace {

constexpr size_t kNoBound = std::numeric_limits<size_t>::max();

// Saturates at kNoBound instead of wrapping, so unbounded limits give an unbounded budget and not
// a small one.
size_t boundedProduct(size_t a, size_t b) {
    return b != 0 && a > kNoBound / b ? kNoBound : a * b;
}

// Drops the bytes after the last whole character: a lead byte whose trail was cut off.
void cutToCharacter(std::string &line) {
    // Scans from the start because a trail byte can look like a lead byte, so the last byte alone
    // does not tell.
    size_t i = 0;
    while (i < line.size()) {
        if (platform::isLeadByte(static_cast<unsigned char>(line[i]))) {
            if (i + 1 >= line.size()) break;
            i += 2;
        } else {
            ++i;
        }
    }
    line.resize(i);
}

} // namespace

// An unbounded entry size skips the + 2, which would wrap to 1. With no lines wanted, Feed refuses
// from the first call.
FHistoryLines::FHistoryLines(size_t maxLines, size_t maxEntryBytes)
    : m_maxLines(maxLines), m_maxEntryBytes(maxEntryBytes),
      m_budget(boundedProduct(maxLines, maxEntryBytes == kNoBound ? kNoBound : maxEntryBytes + 2)),
      m_done(maxLines == 0) {}

void FHistoryLines::append(std::string_view bytes) {
    if (bytes.empty()) return;
    m_inLine = true;
    // Cannot wrap, as m_line never grows past m_maxEntryBytes. With a limit of 3, two double-byte
    // characters leave 3 bytes here and endLine trims them to 2.
    const size_t room = m_maxEntryBytes - m_line.size();
    if (bytes.size() > room) {
        bytes = bytes.substr(0, room);
        m_lineCut = true;
    }
    m_line.append(bytes);
}

void FHistoryLines::endLine() {
    if (m_lineCut) cutToCharacter(m_line);
    m_lines.push_back(std::move(m_line));
    m_line.clear();
    m_inLine = false;
    m_lineCut = false;
    if (m_lines.size() >= m_maxLines) m_done = true;
}

bool FHistoryLines::Feed(std::string_view block) {
    if (m_done) return false;
    if (block.size() > m_budget) block = block.substr(0, m_budget);
    m_budget -= block.size();
    size_t i = 0;
    // "a\r" followed by "\nb" gives a and b, with no empty entry between them.
    if (m_pendingCr && !block.empty()) {
        m_pendingCr = false;
        if (block.front() == '\n') i = 1;
    }
    while (i < block.size()) {
        const size_t end = block.find_first_of("\r\n", i);
        append(block.substr(i, (end == std::string_view::npos ? block.size() : end) - i));
        if (end == std::string_view::npos) break;
        endLine();
        if (m_done) return false;
        i = end + 1;
        if (block[end] == '\r') {
            if (i == block.size())
                m_pendingCr = true;
            else if (block[i] == '\n')
                ++i;
        }
    }
    if (m_budget == 0) m_done = true;
    return !m_done;
}

std::vector<std::string> FHistoryLines::Finish() {
    // Without bytes since the last line end there is no open line, so a file ending in CR LF gains
    // no empty entry.
    if (m_inLine && m_lines.size() < m_maxLines) endLine();
    m_done = true;
    return std::move(m_lines);
}

std::vector<std::string> FSearchHistory::ParseLines(std::string_view bytes) {
    FHistoryLines lines(kNoBound, kNoBound);
    lines.Feed(bytes);
    return lines.Finish();
}

void FSearchHistory::LoadHistory() {
    m_items.clear();
    m_bytesRead = 0;
    if (!platform::fileExists(FileName)) {
        // Only where nothing is: another reader may have saved its history since the look.
        const int fd = ::open(platform::nativeName(FileName).c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) ::close(fd);
        return;
    }
    // A negative bound becomes 0 before the cast, which would otherwise make it huge.
    const size_t keep = static_cast<size_t>(std::max(HistroyNum, 0));
    if (keep == 0) return;
    const auto opened = platform::openRegularFile(platform::resolvePath(FileName));
    if (!opened.ok) return;
    FHistoryLines lines(keep, MaxEntryBytes);
    std::string block(64 * 1024, '\0');
    for (;;) {
        const ssize_t n = ::read(opened.value, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // A read error is no early end of the file: the history stays empty, as when the
            // file cannot be opened.
            ::close(opened.value);
            return;
        }
        if (n == 0) break;
        // Counts the whole block, even where Feed looks at only part of it.
        m_bytesRead += static_cast<size_t>(n);
        if (!lines.Feed(std::string_view(block.data(), static_cast<size_t>(n)))) break;
    }
    ::close(opened.value);
    m_items = lines.Finish();
}

bool FSearchHistory::UpdateHistory(std::string_view text) {
    if (!m_items.empty() && m_items.front() == text) return false;
    m_items.erase(std::remove(m_items.begin(), m_items.end(), text), m_items.end());
    m_items.insert(m_items.begin(), std::string(text));
    if (HistroyNum <= 0) {
        // With HistroyNum 3, adding c to a, b gives c, a, b, and b is dropped.
        m_items.clear();
    } else if (m_items.size() >= static_cast<size_t>(HistroyNum)) {
        // The entry at position HistroyNum counting from 1, and only that one.
        m_items.erase(m_items.begin() + (HistroyNum - 1));
    }
    SaveHistory();
    return true;
}

bool FSearchHistory::SaveHistory() const {
    std::string bytes;
    for (const std::string &item : m_items) {
        bytes += item;
        bytes += "\r\n";
    }
    return platform::writeWholeFileAtomic(FileName, bytes).ok;
}
