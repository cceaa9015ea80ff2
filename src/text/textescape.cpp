/*
 * Turns plain text into markup in one left-to-right pass that appends to a string. The HTML route
 * goes through AppendEscapedHtml, which can extend a buffer its caller is already filling, while
 * EscapeXml handles each byte alone and leaves spaces as they are.
 */
#include "textescape.h"

void AppendEscapedHtml(std::string &out, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '&':
            out += "&amp";
            break;
        case '>':
            out += "&gt";
            break;
        case '<':
            out += "&lt";
            break;
        case ' ': {
            size_t run = 1;
            while (i + run < text.size() && text[i + run] == ' ')
                ++run;
            // Starting at 1 leaves the last space of the run to be a plain one: three spaces give
            // two entities and a space, a single space gives no entity.
            for (size_t k = 1; k < run; ++k)
                out += "&nbsp";
            out += ' ';
            // The loop's own ++i steps over the run's last space.
            i += run - 1;
            break;
        }
        default: {
            // Plain bytes go over in one piece up to the next one that needs care.
            size_t j = i + 1;
            while (j < text.size() && text[j] != '&' && text[j] != '<' && text[j] != '>' &&
                   text[j] != ' ')
                ++j;
            out.append(text.data() + i, j - i);
            i = j - 1;
        }
        }
    }
}

std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    AppendEscapedHtml(out, text);
    return out;
}

std::string EscapeXml(std::string_view text, EXmlPart part) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += part == EXmlPart::Attribute ? "&quot;" : "\"";
            break;
        default:
            out += c;
        }
    }
    return out;
}
