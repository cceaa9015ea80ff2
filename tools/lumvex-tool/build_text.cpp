#include "build_text.h"

#include "platform/codepage.h"

#include <QString>

namespace buildtool {

std::string cleanTitle(std::string_view utf8) {
    QString s = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        // XML cannot carry C0 controls, and U+FFFE/U+FFFF are not characters at all.
        if (c.unicode() < 0x20 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) continue;
        out += c;
    }
    return out.trimmed().toStdString();
}

ConvertedText convertText(std::string_view utf8) {
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);

    ConvertedText result;
    const size_t firstEnd = utf8.find_first_of("\r\n");
    result.title = cleanTitle(utf8.substr(0, firstEnd));

    // CR LF, a lone CR and a lone LF each become one CR LF; the bytes are ASCII, so this is safe
    // to do on UTF-8 before conversion.
    std::string lines;
    lines.reserve(utf8.size() + utf8.size() / 16);
    size_t i = 0;
    const size_t n = utf8.size();
    while (i < n) {
        const size_t j = utf8.find_first_of("\r\n", i);
        if (j == std::string_view::npos) {
            lines.append(utf8.substr(i));
            break;
        }
        lines.append(utf8.substr(i, j - i));
        lines += "\r\n";
        i = j + (utf8[j] == '\r' && j + 1 < n && utf8[j + 1] == '\n' ? 2 : 1);
    }
    result.ansi = platform::utf8ToAnsi(lines);
    return result;
}

void collectMissingCharacters(std::string_view ansi, std::vector<char32_t> &out) {
    const size_t n = ansi.size();
    for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(ansi[i]);
        if (platform::isLeadByte(b)) {
            ++i; // the trail byte may be '[' and starts nothing
            continue;
        }
        size_t len = 0;
        const char32_t cp = b == '[' ? platform::referenceAt(ansi, i, len) : 0;
        if (cp == 0) continue;
        // The reference must be written exactly as the converter writes it, or the store's
        // name would not match what the reader looks up.
        if (platform::codePointReference(cp) != ansi.substr(i, len)) continue;
        std::string probe;
        platform::appendCodePoint(probe, cp);
        if (probe.front() == '[') out.push_back(cp);
        i += len - 1;
    }
}

} // namespace buildtool
