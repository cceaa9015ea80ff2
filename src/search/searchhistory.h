#pragma once
// The search history: the texts searched for, newest first, as the search box's drop-down
// list shows them, kept in history.txt in the per-user folder from one run to the next.
//
// Entries are CP936, stored as typed (not trimmed) and compared byte for byte. The file holds
// one entry per line, each ended by CR LF; when read, a line ends at CR LF, LF or CR. It is
// replaced whole and atomically, so a crash while saving leaves the previous history.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Splits the bytes of a history file into entries as they arrive, block by block; a CR at the
// end of one block may have its LF at the start of the next. It keeps at most maxLines entries
// of at most maxEntryBytes each, a longer line cut on a character boundary, and looks at no more
// than maxLines * (maxEntryBytes + 2) bytes: that many entries of the greatest length fit in it
// with their line ends, so only a file with over-long lines is cut short by it.
class FHistoryLines {
public:
    FHistoryLines(size_t maxLines, size_t maxEntryBytes);

    // Takes the next block; false once no more is wanted.
    bool Feed(std::string_view block);
    // The end of the input: a last line without a line end counts as well.
    std::vector<std::string> Finish();

private:
    void append(std::string_view bytes);
    void endLine();

    size_t m_maxLines;
    size_t m_maxEntryBytes;
    size_t m_budget; // bytes still to look at
    std::vector<std::string> m_lines;
    std::string m_line;
    bool m_inLine = false;    // the current line has bytes
    bool m_lineCut = false;   // and more than it keeps
    bool m_pendingCr = false; // the last block ended in a CR: an LF next belongs to it
    bool m_done = false;
};

class FSearchHistory {
public:
    // The search box takes at most 32767 characters, two bytes each in the code page: an entry
    // typed there always fits. A longer line in the file is cut to this when loaded.
    static constexpr size_t MaxEntryBytes = 65536;

    // The CP936 path of history.txt.
    std::string FileName;
    // The bound of the history (the setting HistroyNum). Loading keeps the first HistroyNum
    // lines; a search that makes the list reach HistroyNum drops the entry at that position,
    // so in use the list holds at most HistroyNum - 1. Zero or less keeps nothing.
    int HistroyNum = 50;

    const std::vector<std::string> &Items() const { return m_items; }
    // For the box's own edits; SaveHistory writes what is here.
    std::vector<std::string> &Items() { return m_items; }

    // Fills the list from the file, creating it empty when it does not exist. Reads only as far
    // as the entries it keeps, however large the file.
    void LoadHistory();
    // Puts text at the top of the list, removes its later duplicates and the entry over the
    // bound, and saves. False, with nothing changed or written, when it is the top already.
    bool UpdateHistory(std::string_view text);
    // Writes the list; false when the file could not be written (the list stays for this run).
    bool SaveHistory() const;

    // The bytes the last LoadHistory read from the file.
    size_t BytesRead() const { return m_bytesRead; }

    // The lines of a history file's bytes, all of them.
    static std::vector<std::string> ParseLines(std::string_view bytes);

private:
    std::vector<std::string> m_items;
    size_t m_bytesRead = 0;
};
