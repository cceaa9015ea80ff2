// The conversions to and from Qt's strings, apart from the rest so that a program that never
// shows text links without Qt.
#include "codepage.h"

#include <QString>

namespace platform {

QString toQString(std::string_view ansi) {
    QString out;
    out.reserve(static_cast<qsizetype>(ansi.size()));
    const size_t n = ansi.size();
    for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(ansi[i]);
        if (b < 0x80) {
            out += QChar(static_cast<char16_t>(b));
        } else if (i + 1 < n) {
            // A lead byte always takes the next byte with it, whatever it is.
            out += QChar(unicodeOfPair(b, static_cast<unsigned char>(ansi[++i])));
        } else {
            out += QChar(u'\xFFFD');
        }
    }
    return out;
}

std::string fromQString(const QString &text) {
    return utf16ToAnsi(std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()),
                                           static_cast<size_t>(text.size())));
}

QString toUnicodeText(std::string_view ansi) {
    QString out;
    out.reserve(static_cast<qsizetype>(ansi.size()));
    size_t done = 0; // start of the bytes not yet converted
    size_t i = 0;
    while (i < ansi.size()) {
        if (isLeadByte(static_cast<unsigned char>(ansi[i]))) {
            i += 2; // a trail byte is never the '[' of a reference
            continue;
        }
        size_t len = 0;
        const char32_t cp = ansi[i] == '[' ? referenceAt(ansi, i, len) : 0;
        if (cp == 0) {
            ++i;
            continue;
        }
        out += toQString(ansi.substr(done, i - done));
        out += QString::fromUcs4(&cp, 1);
        i += len;
        done = i;
    }
    if (done < ansi.size()) out += toQString(ansi.substr(done));
    return out;
}

} // namespace platform
