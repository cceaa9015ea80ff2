#pragma once
// The search history: the texts searched for, newest first, as the search box's drop-down
// list shows them, kept in history.txt in the per-user folder from one run to the next.
//
// Entries are CP936, stored as typed (not trimmed) and compared byte for byte. The file holds
// one entry per line, each ended by CR LF; when read, a line ends at CR LF, LF or CR. It is
// replaced whole and atomically, so a crash while saving leaves the previous history.

#include <string>
#include <string_view>
#include <vector>

class FSearchHistory {
public:
    // The CP936 path of history.txt.
    std::string FileName;
    // The bound of the history (the setting HistroyNum). Loading keeps the first HistroyNum
    // lines; a search that makes the list reach HistroyNum drops the entry at that position,
    // so in use the list holds at most HistroyNum - 1. Zero or less keeps nothing.
    int HistroyNum = 50;

    const std::vector<std::string> &Items() const { return m_items; }
    // For the box's own edits; SaveHistory writes what is here.
    std::vector<std::string> &Items() { return m_items; }

    // Fills the list from the file, creating it empty when it does not exist.
    void LoadHistory();
    // Puts text at the top of the list, removes its later duplicates and the entry over the
    // bound, and saves. False, with nothing changed or written, when it is the top already.
    bool UpdateHistory(std::string_view text);
    // Writes the list; false when the file could not be written (the list stays for this run).
    bool SaveHistory() const;

    // The lines of a history file's bytes.
    static std::vector<std::string> ParseLines(std::string_view bytes);

private:
    std::vector<std::string> m_items;
};
