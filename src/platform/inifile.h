#pragma once
// An ini file with the semantics of the Windows private-profile functions, held in memory.
//
// Section and key names compare without regard to ASCII case (two-byte characters compare
// exactly); the first of duplicate keys wins; a missing key gives the caller's default. The
// file's other lines (comments, garbage, duplicates) are kept as they are and written back
// unchanged, and new sections and keys keep the case they were first written with. Text is
// CP936 bytes as everywhere in the program. save() replaces the file atomically.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// ASCII-only case folding that leaves both bytes of a two-byte character alone.
bool ansiEqualsNoCase(std::string_view a, std::string_view b);

class IniFile {
public:
    IniFile() = default;
    explicit IniFile(std::string path) : m_path(std::move(path)) {}

    // Reads the file; a missing or unreadable file gives an empty document (false returned).
    bool load();
    bool loadFromBytes(std::string_view bytes);
    // Writes the whole file through a temporary and a rename. False when it could not.
    bool save() const;
    std::string toBytes() const;

    const std::string &path() const { return m_path; }
    void setPath(std::string path) { m_path = std::move(path); }
    bool modified() const { return m_modified; }

    bool hasSection(std::string_view section) const;
    bool hasKey(std::string_view section, std::string_view key) const;
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view def) const;
    // Decimal integer; a value that does not parse gives the default.
    int readInteger(std::string_view section, std::string_view key, int def) const;
    // True when the integer value is not 0.
    bool readBool(std::string_view section, std::string_view key, bool def) const;

    // A line break in the key or value would end the line early and let the rest read as lines
    // of their own (a stray "[section]" among them), so each one is written as a blank. Any
    // other value reads back as written: one with blanks at an end or quotes at both ends is
    // written inside a pair of quotes.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    // Adds a line after the section's last entry without looking for the key, for sections that
    // are lists: keys that compare equal ignoring case stay separate lines.
    void appendString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, int value);
    void writeBool(std::string_view section, std::string_view key, bool value);
    // Removes every copy of the section.
    void eraseSection(std::string_view section);
    // The section, every copy of it erased, written anew at the end with these lines in order
    // (none: no section). Keys are not looked up, so names equal but for case stay apart.
    void replaceSection(std::string_view section,
                        const std::vector<std::pair<std::string, std::string>> &entries);
    void deleteKey(std::string_view section, std::string_view key);

    // The section's name=value lines in file order (duplicates included, as the file has them).
    std::vector<std::pair<std::string, std::string>> sectionValues(std::string_view section) const;
    // Section names in file order.
    std::vector<std::string> sectionNames() const;

    // Parses a decimal integer the way the settings expect: optional blanks and sign, digits,
    // nothing else. Returns false when the text is not such a number or overflows 32 bits.
    static bool parseInteger(std::string_view text, int &value);

    // Lines looked at or moved since the last load: what the tests count to see that an edit's
    // cost grows with the file's size and not with its square.
    size_t workDone() const { return m_work; }

private:
    struct Line {
        enum Kind { Other, Section, Entry } kind = Other;
        std::string raw;   // the line as read or written, without its line end
        std::string name;  // section or key name, trimmed
        std::string value; // entry value, trimmed
    };

    // Index of the section header line, or -1.
    long findSection(std::string_view section) const;
    // Index of the first entry of key in the section starting at header, or -1.
    long findKey(long header, std::string_view key) const;
    // One past the last line belonging to the section starting at header.
    size_t sectionEnd(long header) const;
    // Puts an entry line into the section, replacing the key's first line when replace is set.
    void putEntry(std::string_view section, std::string_view key, std::string_view value,
                  bool replace);

    std::string m_path;
    std::vector<Line> m_lines;
    std::string m_eol = "\n";
    bool m_byteOrderMark = false; // the file began with the UTF-8 mark
    bool m_modified = false;
    mutable size_t m_work = 0;
};

} // namespace platform
