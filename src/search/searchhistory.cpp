#include "searchhistory.h"

#include "platform/fs.h"

#include <algorithm>

std::vector<std::string> FSearchHistory::ParseLines(std::string_view bytes) {
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t end = bytes.find_first_of("\r\n", i);
        if (end == std::string_view::npos) {
            lines.emplace_back(bytes.substr(i));
            break;
        }
        lines.emplace_back(bytes.substr(i, end - i));
        i = end + (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

void FSearchHistory::LoadHistory() {
    m_items.clear();
    if (!platform::fileExists(FileName)) {
        platform::writeWholeFileAtomic(FileName, {});
        return;
    }
    const auto file = platform::readWholeFile(FileName);
    if (!file.ok) return;
    m_items = ParseLines(file.value);
    const size_t keep = static_cast<size_t>(std::max(HistroyNum, 0));
    if (m_items.size() > keep) m_items.resize(keep);
}

bool FSearchHistory::UpdateHistory(std::string_view text) {
    if (!m_items.empty() && m_items.front() == text) return false;
    m_items.erase(std::remove(m_items.begin(), m_items.end(), text), m_items.end());
    m_items.insert(m_items.begin(), std::string(text));
    if (HistroyNum <= 0) {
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
