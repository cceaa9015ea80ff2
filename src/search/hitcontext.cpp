#include "hitcontext.h"

#include "platform/codepage.h"
#include "text/texttrim.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

char16_t unitAt(const unsigned char *p, bool bigEndian) {
    return static_cast<char16_t>(bigEndian ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
}

bool isHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}

bool isLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// A CP936 text for one line of a list: each line end and other control character a blank.
std::string blankControls(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        const auto b = static_cast<unsigned char>(raw[i]);
        if (platform::isLeadByte(b)) {
            out += raw.substr(i, 2);
            ++i;
        } else if (b == '\r') {
            out += ' ';
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        } else {
            out += IsBlankByte(b) ? ' ' : static_cast<char>(b);
        }
    }
    return out;
}

} // namespace

std::string HitContext(const unsigned char *data, size_t size, size_t pos, size_t length,
                       EMatchCoding coding, size_t radius) {
    if (pos > size) return {};
    length = std::min(length, size - pos);
    size_t begin = pos, end = pos + length;
    std::string raw;
    switch (coding) {
    case EMatchCoding::Ansi: {
        // Characters are found forward from a boundary: one looked for before the window, by a
        // look back to a byte below 0x80 that a text reaches within a line or two; past a few
        // kilobytes without one the text is not Chinese prose and a half character may show.
        size_t w = pos > 2 * radius ? pos - 2 * radius : 0;
        if (!IsAnsiBoundary(data, w, w > 4096 ? w - 4096 : 0)) ++w;
        std::vector<size_t> starts;
        for (size_t p = w; p < pos; p += data[p] >= 0x80 ? 2 : 1)
            starts.push_back(p);
        if (!starts.empty()) begin = starts[starts.size() > radius ? starts.size() - radius : 0];
        for (size_t k = 0; k < radius && end < size; ++k) {
            const size_t n = data[end] >= 0x80 ? 2 : 1;
            if (size - end < n) break;
            end += n;
        }
        raw.assign(reinterpret_cast<const char *>(data + begin), end - begin);
        break;
    }
    case EMatchCoding::Utf8: {
        const auto continuation = [data](size_t p) { return (data[p] & 0xC0) == 0x80; };
        for (size_t k = 0; k < radius && begin > 0; ++k) {
            --begin;
            for (int c = 0; c < 3 && begin > 0 && continuation(begin); ++c)
                --begin;
        }
        for (size_t k = 0; k < radius && end < size; ++k) {
            ++end;
            for (int c = 0; c < 3 && end < size && continuation(end); ++c)
                ++end;
        }
        raw = platform::utf8ToAnsi(
            std::string_view(reinterpret_cast<const char *>(data + begin), end - begin));
        break;
    }
    case EMatchCoding::Utf16LE:
    case EMatchCoding::Utf16BE: {
        const bool big = coding == EMatchCoding::Utf16BE;
        for (size_t k = 0; k < radius && begin >= 2; ++k) {
            begin -= 2;
            if (begin >= 2 && isLowSurrogate(unitAt(data + begin, big)) &&
                isHighSurrogate(unitAt(data + begin - 2, big)))
                begin -= 2;
        }
        for (size_t k = 0; k < radius && size - end >= 2; ++k) {
            const char16_t u = unitAt(data + end, big);
            end += 2;
            if (isHighSurrogate(u) && size - end >= 2 && isLowSurrogate(unitAt(data + end, big)))
                end += 2;
        }
        std::u16string units;
        units.reserve((end - begin) / 2);
        for (size_t p = begin; p + 1 < end; p += 2)
            units += unitAt(data + p, big);
        raw = platform::utf16ToAnsi(units);
        break;
    }
    }
    return blankControls(raw);
}

std::string ShownContext(std::string_view c) {
    // What the edges cut: the tail of a tag or of a reference before the first opening of its
    // kind, the head of one that does not close before the end.
    // A reference is short, so a ']' further in closes a bracket of the text itself.
    auto cutAtStart = [&](char open, char close, size_t reach) {
        const size_t closing = c.find(close);
        if (closing == std::string_view::npos || closing >= reach) return;
        const size_t opening = c.find(open);
        if (opening == std::string_view::npos || opening > closing) c.remove_prefix(closing + 1);
    };
    cutAtStart('<', '>', c.size());
    cutAtStart('[', ']', platform::MaxReferenceBytes);
    std::string out;
    out.reserve(c.size());
    for (size_t i = 0; i < c.size(); ++i) {
        const auto b = static_cast<unsigned char>(c[i]);
        if (platform::isLeadByte(b)) {
            if (i + 1 >= c.size()) break; // half a character at the end
            out += c.substr(i, 2);
            ++i;
        } else if (b == '<' && i + 1 < c.size() &&
                   (std::isalpha(static_cast<unsigned char>(c[i + 1])) || c[i + 1] == '/')) {
            const size_t closing = c.find('>', i);
            if (closing == std::string_view::npos) break;
            i = closing;
        } else if (b == '<' && i + 1 == c.size()) {
            break;
        } else if (b == '[' && c.size() - i < platform::MaxReferenceBytes &&
                   c.find(']', i) == std::string_view::npos) {
            break;
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}
