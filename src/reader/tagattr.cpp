/*
 * Splits marked-up text in a two-byte encoding into plain runs, bracketed references and elements,
 * and breaks an opening tag into a name and name=value pairs. A caller walks a text by calling
 * NextToken with the same pos until tkEnd. At the '>' of an opening tag NextToken has the caller's
 * attr parse it, then uses the parsed name to recognise the closing tag. Attribute values are read
 * afterwards through GetAttr, before the next opening tag overwrites them.
 */
#include "tagattr.h"

#include "text/texttrim.h"

#include <cstring>

namespace {

// ASCII letters only; a two-byte character stays as it is, its trail byte included, since trail
// bytes run through the ASCII letters.
std::string upperAnsi(std::string_view s) {
    std::string out(s);
    for (size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<unsigned char>(out[i]);
        if (b >= 0x80) {
            // Steps over the trail byte; a lead byte that ends the string just ends the loop.
            ++i;
        } else if (b >= 'a' && b <= 'z') {
            out[i] = static_cast<char>(b - 'a' + 'A');
        }
    }
    return out;
}

bool equalsUpper(std::string_view upperName, std::string_view name) {
    return upperName == upperAnsi(name);
}

} // namespace

// For "IMG src=a.gif w=5" the name is "IMG" and the pairs are src, a.gif and w, 5.
void FTagAttr::Parse(std::string_view tagText) {
    const std::string_view text = TrimControls(tagText);
    FTagText.assign(text);
    // Strings of an earlier tag may remain in the arrays, so FCount alone tells which entries are
    // valid.
    FCount = 0;
    const size_t blank = text.find(' ');
    if (blank == std::string_view::npos) {
        FTagName = upperAnsi(text);
        return;
    }
    FTagName.assign(text.substr(0, blank));
    std::string_view rest = text.substr(blank + 1);
    // No quoting: a value ends at the first blank, and a blank around '=' breaks the pair.
    while (!rest.empty()) {
        const size_t eq = rest.find('=');
        if (eq == std::string_view::npos) break;
        const std::string_view name = rest.substr(0, eq);
        rest = rest.substr(eq + 1);
        std::string_view value;
        const size_t sp = rest.find(' ');
        if (sp != std::string_view::npos) {
            value = rest.substr(0, sp);
            rest = rest.substr(sp + 1);
        } else {
            value = rest;
            rest = {};
        }
        // Pairs beyond MaxAttrs are still scanned but dropped.
        if (FCount < MaxAttrs) {
            FNames[FCount].assign(TrimControls(name));
            FValues[FCount].assign(TrimControls(value));
            ++FCount;
        }
    }
}

// Of duplicate names the first wins. An absent attribute and one with an empty value both give an
// empty string.
std::string FTagAttr::GetAttr(std::string_view name) const {
    const std::string wanted = upperAnsi(name);
    for (int i = 0; i < FCount; ++i)
        if (equalsUpper(wanted, FNames[i])) return FValues[i];
    return {};
}

// From pos 0, "ab[12]cd" gives tkReference with before "ab", value "12" and pos 6; the next call
// gives tkEnd with before "cd" and pos 8. An element's value is its raw content, with any
// references or tags inside left unsplit.
int NextToken(std::string_view src, size_t &pos, std::string &before, std::string &value,
              FTagAttr &attr) {
    const char *const s = src.data();
    const size_t n = src.size();
    if (pos > n) pos = n;
    const size_t start = pos;
    before.clear();
    value.clear();
    attr.FTagName.clear();

    enum { plain, reference, openTag, content } state = plain;
    size_t open = 0;                    // the latest '[' or '<' that may start the token
    size_t body = 0;                    // first byte of an element's content
    size_t lt = std::string_view::npos; // the latest '<' inside the content

    size_t i = start;
    while (i < n) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0x80) {
            // A two-byte character: neither byte is a delimiter.
            i += 2;
            continue;
        }
        switch (state) {
        case plain:
            if (b == '[') {
                open = i;
                state = reference;
            } else if (b == '<') {
                open = i;
                state = openTag;
            }
            break;
        case reference:
            if (b == ']') {
                before.assign(s + start, open - start);
                value.assign(s + open + 1, i - open - 1);
                pos = i + 1;
                return tkReference;
            }
            if (b == '[') {
                // A later opener replaces the pending one, so in "[a[b]" the token is "b" and "[a"
                // falls into before.
                open = i;
            } else if (b == '<') {
                open = i;
                state = openTag;
            }
            break;
        case openTag:
            if (b == '<') {
                open = i;
            } else if (b == '>') {
                attr.Parse(std::string_view(s + open + 1, i - open - 1));
                body = i + 1;
                state = content;
            }
            break;
        case content:
            if (b == '<') {
                lt = i;
            } else if (b == '>' && lt != std::string_view::npos) {
                const std::string &name = attr.FTagName;
                // The length test comes first: it keeps both reads that follow within the text
                // before this '>'.
                if (i - lt - 1 == name.size() + 1 && s[lt + 1] == '/' &&
                    std::memcmp(s + lt + 2, name.data(), name.size()) == 0) {
                    before.assign(s + start, open - start);
                    value.assign(s + body, lt - body);
                    pos = i + 1;
                    return tkElement;
                }
            }
            break;
        }
        ++i;
    }
    // An opener that never completed is returned as plain text with the rest, even if attr was
    // already filled from it.
    before.assign(s + start, n - start);
    pos = n;
    return tkEnd;
}
