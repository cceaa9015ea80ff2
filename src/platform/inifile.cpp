/*
 * Parses INI text into an ordered list of lines and answers lookups and edits on that list, so
 * comments, blank lines and unparsed text survive a round trip. Each line holds its raw text,
 * which toBytes writes out, next to the parsed kind, name and value, which lookups read; an edit
 * must therefore set both. Lookups go through findSection and then findKey, scan linearly and stop
 * at the first match, so a repeated section or key is hidden behind the earlier one. Writes change
 * memory only, until save puts the whole text on disk. m_work adds up the lines visited or shifted
 * along the way.
 */
#include "inifile.h"

#include "codepage.h"
#include "fs.h"

#include <charconv>
#include <climits>

namespace platform {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

char foldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

// Compares two CP936 strings, ignoring case for ASCII letters only. Equal sizes are checked first,
// so one index serves both strings.
bool ansiEqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (isLeadByte(static_cast<unsigned char>(a[i]))) {
            // Trail bytes include the ASCII letters; folding them would merge distinct characters.
            if (a[i] != b[i]) return false;
            // A lead byte that ends the string has no trail byte, hence the bound check after
            // stepping on.
            if (++i < a.size() && a[i] != b[i]) return false;
        } else if (foldAscii(a[i]) != foldAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// Accepts a whole decimal number with blanks around it and leaves value untouched on failure. "
// +12 " gives 12, while "12abc" fails because parsing stops before the end, and "3000000000" fits
// the long long but fails the int range.
bool IniFile::parseInteger(std::string_view text, int &value) {
    text = trim(text);
    // std::from_chars takes a minus sign but no plus sign, so a plus has to be removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    long long v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size() || v < INT_MIN || v > INT_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

// The lines held before are dropped even when the read fails, since parsing runs before the result
// is looked at.
bool IniFile::load() {
    const auto bytes = readWholeFile(m_path);
    loadFromBytes(bytes.value);
    return bytes.ok;
}

// Replaces the current content and always returns true: a line that is neither section nor entry
// keeps its default kind and its raw text.
bool IniFile::loadFromBytes(std::string_view bytes) {
    m_lines.clear();
    m_work = 0;
    m_modified = false;
    m_byteOrderMark = bytes.substr(0, 3) == "\xEF\xBB\xBF";
    // Left in place, the mark would sit before a '[' on the first line and keep it from being seen
    // as a section.
    if (m_byteOrderMark) bytes.remove_prefix(3);
    bool eolSeen = false;
    size_t i = 0;
    // Each pass takes one line, from i up to the line ending at j. Text after the last ending
    // still makes a line, but a final ending adds no empty one.
    while (i < bytes.size()) {
        size_t j = i;
        while (j < bytes.size() && bytes[j] != '\r' && bytes[j] != '\n')
            ++j;
        Line line;
        line.raw.assign(bytes.substr(i, j - i));
        // t points into line.raw, so name and value are copied out of it before the line is moved
        // into the list.
        const std::string_view t = trim(line.raw);
        if (!t.empty() && t.front() == '[') {
            const size_t close = t.find(']');
            if (close != std::string_view::npos) {
                line.kind = Line::Section;
                // Text after the first ']' is ignored here and survives only in raw: "[ Main ] x"
                // gets the name "Main".
                line.name.assign(trim(t.substr(1, close - 1)));
            }
        } else if (!t.empty() && t.front() != ';') {
            const size_t eq = t.find('=');
            // A line starting with '=' has no key and stays an unparsed line.
            if (eq != std::string_view::npos && eq > 0) {
                line.kind = Line::Entry;
                line.name.assign(trim(t.substr(0, eq)));
                std::string_view v = trim(t.substr(eq + 1));
                // Windows strips one pair of surrounding quotes from a value.
                if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') ||
                                      (v.front() == '\'' && v.back() == '\'')))
                    v = v.substr(1, v.size() - 2);
                line.value.assign(v);
            }
        }
        m_lines.push_back(std::move(line));
        if (j < bytes.size()) {
            const bool crlf = bytes[j] == '\r' && j + 1 < bytes.size() && bytes[j + 1] == '\n';
            // The first ending found becomes the one toBytes puts after every line. With no ending
            // in the input, m_eol keeps its earlier value.
            if (!eolSeen) {
                m_eol = crlf ? "\r\n" : std::string(1, bytes[j]);
                eolSeen = true;
            }
            j += crlf ? 2 : 1;
        }
        i = j;
    }
    return true;
}

// Every line gets an ending, the last one included, even if the input had none there: "a=1\r\nb=2"
// comes back as "a=1\r\nb=2\r\n".
std::string IniFile::toBytes() const {
    // Written back as it was read: without it, whatever followed the mark (a second one, say)
    // would begin the file and read differently.
    std::string out(m_byteOrderMark ? "\xEF\xBB\xBF" : "");
    for (const Line &l : m_lines) {
        out += l.raw;
        out += m_eol;
    }
    return out;
}

bool IniFile::save() const {
    return writeWholeFileAtomic(m_path, toBytes()).ok;
}

long IniFile::findSection(std::string_view section) const {
    const std::string_view want = trim(section);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        ++m_work;
        if (m_lines[i].kind == Line::Section && ansiEqualsNoCase(m_lines[i].name, want))
            return static_cast<long>(i);
    }
    return -1;
}

// Returns the index just past the section's last line, which is the next header or the size of the
// list. The header must be a valid index; callers rule out -1 first.
size_t IniFile::sectionEnd(long header) const {
    size_t i = static_cast<size_t>(header) + 1;
    while (i < m_lines.size() && m_lines[i].kind != Line::Section) {
        ++m_work;
        ++i;
    }
    return i;
}

long IniFile::findKey(long header, std::string_view key) const {
    // Passing on a failed findSection is allowed, which lets callers nest the two calls without a
    // check between them.
    if (header < 0) return -1;
    const std::string_view want = trim(key);
    const size_t end = sectionEnd(header);
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
        ++m_work;
        if (m_lines[i].kind == Line::Entry && ansiEqualsNoCase(m_lines[i].name, want))
            return static_cast<long>(i);
    }
    return -1;
}

bool IniFile::hasSection(std::string_view section) const {
    return findSection(section) >= 0;
}

bool IniFile::hasKey(std::string_view section, std::string_view key) const {
    return findKey(findSection(section), key) >= 0;
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view def) const {
    const long k = findKey(findSection(section), key);
    return k < 0 ? std::string(def) : m_lines[static_cast<size_t>(k)].value;
}

int IniFile::readInteger(std::string_view section, std::string_view key, int def) const {
    const long k = findKey(findSection(section), key);
    int v = def;
    // A value that is present but not an integer counts as absent, so the default is returned.
    if (k < 0 || !parseInteger(m_lines[static_cast<size_t>(k)].value, v)) return def;
    return v;
}

// Any nonzero integer is true. A word such as "true" does not parse and yields the default.
bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
    return readInteger(section, key, def ? 1 : 0) != 0;
}

namespace {

// A line break inside a name or value would split the entry in two on the next load, so each
// becomes a space.
std::string singleLine(std::string_view text) {
    std::string s(text);
    for (char &c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

// The text of an entry line: a value that reading would change (blanks at an end are trimmed,
// quotes at both ends dropped) goes in one more pair of quotes, which reading takes off again.
std::string entryLine(const std::string &name, const std::string &value) {
    // The value "a" with its own quotes is written as ""a"", and loading strips just the outer
    // pair. A lone quote character needs no wrapping, because loading only strips from two
    // characters up.
    const bool quote =
        !value.empty() && (isBlank(value.front()) || isBlank(value.back()) ||
                           (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                            value.back() == value.front()));
    return quote ? name + "=\"" + value + "\"" : name + "=" + value;
}

} // namespace

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    putEntry(section, key, value, true);
}

void IniFile::appendString(std::string_view section, std::string_view key, std::string_view value) {
    putEntry(section, key, value, false);
}

// With replace false the key is not looked up, so a repeated key is added after the others, and
// readString still returns the earliest.
void IniFile::putEntry(std::string_view section, std::string_view key, std::string_view value,
                       bool replace) {
    m_modified = true;
    Line entry;
    entry.kind = Line::Entry;
    // The temporary from singleLine lives until the end of this statement, long enough for assign
    // to copy the trimmed view.
    entry.name.assign(trim(singleLine(key)));
    entry.value = singleLine(value);
    entry.raw = entryLine(entry.name, entry.value);

    const std::string sectionName = singleLine(section);
    long header = findSection(sectionName);
    if (header < 0) {
        // A blank line between sections, as the Windows writer leaves them.
        if (!m_lines.empty() && !trim(m_lines.back().raw).empty()) m_lines.push_back(Line{});
        Line h;
        h.kind = Line::Section;
        h.name.assign(trim(sectionName));
        h.raw = "[" + h.name + "]";
        m_lines.push_back(std::move(h));
        m_lines.push_back(std::move(entry));
        return;
    }
    const long k = replace ? findKey(header, entry.name) : -1;
    if (k >= 0) {
        // The key keeps the spelling it was first written with.
        Line &l = m_lines[static_cast<size_t>(k)];
        l.value = entry.value;
        l.raw = entryLine(l.name, l.value);
        return;
    }
    // After the section's last entry, so trailing blank lines and comments stay between sections.
    size_t at = static_cast<size_t>(header) + 1;
    const size_t end = sectionEnd(header);
    // With the header at 0, entries at 1 and 2, a blank at 3 and the next header at 4, at ends as
    // 3 and the new entry goes before the blank. In a section without entries it goes right under
    // the header.
    for (size_t i = at; i < end; ++i)
        if (m_lines[i].kind == Line::Entry) at = i + 1;
    m_work += m_lines.size() - at;
    m_lines.insert(m_lines.begin() + static_cast<long>(at), std::move(entry));
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

void IniFile::eraseSection(std::string_view section) {
    // One pass that keeps the other lines in order: erasing each copy of the section where it
    // stands would move the rest of the file once per copy, and a file can hold the same header
    // tens of thousands of times.
    const std::string_view want = trim(section);
    bool inside = false;
    size_t kept = 0;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        ++m_work;
        // Each header decides anew for the lines below it, so all copies of the section go, with
        // their comments and blanks, while lines before the first header stay.
        if (m_lines[i].kind == Line::Section) inside = ansiEqualsNoCase(m_lines[i].name, want);
        if (inside) continue;
        // The check avoids moving a line onto itself while nothing has been dropped yet.
        if (kept != i) m_lines[kept] = std::move(m_lines[i]);
        ++kept;
    }
    if (kept == m_lines.size()) return;
    m_lines.resize(kept);
    m_modified = true;
}

// The section ends up last in the file, wherever it stood before. An empty list just removes it,
// and repeated keys in entries are all written.
void IniFile::replaceSection(std::string_view section,
                             const std::vector<std::pair<std::string, std::string>> &entries) {
    eraseSection(section);
    m_modified = true;
    if (entries.empty()) return;
    // Built at the end in one go: adding the lines one by one would look for the section again
    // for each of them.
    if (!m_lines.empty() && !trim(m_lines.back().raw).empty()) m_lines.push_back(Line{});
    Line h;
    h.kind = Line::Section;
    h.name.assign(trim(singleLine(section)));
    h.raw = "[" + h.name + "]";
    m_lines.push_back(std::move(h));
    m_lines.reserve(m_lines.size() + entries.size());
    for (const auto &[key, value] : entries) {
        ++m_work;
        Line entry;
        entry.kind = Line::Entry;
        entry.name.assign(trim(singleLine(key)));
        entry.value = singleLine(value);
        entry.raw = entryLine(entry.name, entry.value);
        m_lines.push_back(std::move(entry));
    }
}

// Removes the first match only; a later duplicate in the same section then becomes the one that
// lookups find.
void IniFile::deleteKey(std::string_view section, std::string_view key) {
    const long k = findKey(findSection(section), key);
    if (k < 0) return;
    m_work += m_lines.size() - static_cast<size_t>(k);
    m_lines.erase(m_lines.begin() + k);
    m_modified = true;
}

// Returns the entries of the first matching section in file order, duplicates included; a missing
// section gives an empty list.
std::vector<std::pair<std::string, std::string>>
IniFile::sectionValues(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> out;
    const long header = findSection(section);
    if (header < 0) return out;
    const size_t end = sectionEnd(header);
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i)
        if (m_lines[i].kind == Line::Entry) out.emplace_back(m_lines[i].name, m_lines[i].value);
    return out;
}

// A header that occurs twice is listed twice, in file order.
std::vector<std::string> IniFile::sectionNames() const {
    std::vector<std::string> out;
    for (const Line &l : m_lines)
        if (l.kind == Line::Section) out.push_back(l.name);
    return out;
}

} // namespace platform
