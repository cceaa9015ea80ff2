// The word at a point: character classes of CP936 text and the walk over the draw lines.
#include "dvword.h"

#include <cstddef>
#include <vector>

namespace textview {

namespace {

enum class Kind { None, Han, Ascii };

bool asciiWordByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A unit of a draw line: one character of a text segment, or the whole object.
struct Unit {
    size_t At = 0; // 0-based byte in the segment
    size_t Length = 0;
    Kind K = Kind::None;
};

// The units of draw line i, in order.
std::vector<Unit> unitsOf(const TDVDocument &doc, const TDVLayout &layout, size_t i) {
    std::vector<Unit> out;
    const TDrawLineInfo &d = layout.DrawLines[i];
    const TLineInfo &item = doc.Item(d.ItemIndex);
    if (item.StyleNumber == kindQz) {
        // A missing character is a Han character the code page lacks.
        out.push_back({0, 0, Kind::Han});
        return out;
    }
    if (!item.IsText()) {
        out.push_back({0, 0, Kind::None});
        return out;
    }
    const std::string_view t = d.Text(doc);
    for (size_t k = 0; k < t.size();) {
        const auto c = static_cast<unsigned char>(t[k]);
        if (c >= 0x80 && k + 1 < t.size()) {
            // Rows A1 to A9 hold the punctuation, full-width forms and symbols.
            const bool han = c <= 0xA0 || c >= 0xAA;
            out.push_back({k, 2, han ? Kind::Han : Kind::None});
            k += 2;
        } else {
            out.push_back({k, 1, asciiWordByte(c) ? Kind::Ascii : Kind::None});
            ++k;
        }
    }
    return out;
}

bool isObject(const TDVDocument &doc, const TDVLayout &layout, size_t i) {
    return !doc.Item(layout.DrawLines[i].ItemIndex).IsText();
}

// Whether draw line b goes on from draw line a without a line break between them.
bool continues(const TDVDocument &doc, const TDVLayout &layout, size_t a, size_t b) {
    const int ia = layout.DrawLines[a].ItemIndex, ib = layout.DrawLines[b].ItemIndex;
    return ia == ib || (ib == ia + 1 && doc.Item(ib).JoinsPrevious);
}

} // namespace

TDVWordSpan WordAt(const TDVDocument &doc, const TDVLayout &layout, int drawLine, int pos) {
    const size_t n = layout.DrawLines.size();
    if (drawLine < 0 || static_cast<size_t>(drawLine) >= n) return {};
    size_t line = static_cast<size_t>(drawLine);
    std::vector<Unit> units = unitsOf(doc, layout, line);
    if (units.empty()) return {};
    // The unit holding byte pos (from 1); a position inside a double-byte character is that
    // character.
    size_t u = 0;
    if (!isObject(doc, layout, line)) {
        const size_t byte = pos > 1 ? static_cast<size_t>(pos - 1) : 0;
        while (u + 1 < units.size() && units[u + 1].At <= byte)
            ++u;
    }
    const Kind kind = units[u].K;
    if (kind == Kind::None) return {};

    auto posOf = [&](size_t l, const Unit &unit, bool end) {
        if (isObject(doc, layout, l)) return end ? 1 : 0;
        return static_cast<int>(unit.At + (end ? unit.Length : 0)) + 1;
    };

    // Backwards to the first unit of the run.
    size_t sLine = line, sUnit = u;
    std::vector<Unit> sUnits = units;
    for (;;) {
        if (sUnit > 0 && sUnits[sUnit - 1].K == kind) {
            --sUnit;
            continue;
        }
        if (sUnit > 0 || sLine == 0 || !continues(doc, layout, sLine - 1, sLine)) break;
        std::vector<Unit> before = unitsOf(doc, layout, sLine - 1);
        if (before.empty() || before.back().K != kind) break;
        --sLine;
        sUnits = std::move(before);
        sUnit = sUnits.size() - 1;
    }
    // Forwards to the last.
    size_t eLine = line, eUnit = u;
    std::vector<Unit> eUnits = std::move(units);
    for (;;) {
        if (eUnit + 1 < eUnits.size() && eUnits[eUnit + 1].K == kind) {
            ++eUnit;
            continue;
        }
        if (eUnit + 1 < eUnits.size() || eLine + 1 >= n || !continues(doc, layout, eLine, eLine + 1))
            break;
        std::vector<Unit> after = unitsOf(doc, layout, eLine + 1);
        if (after.empty() || after.front().K != kind) break;
        ++eLine;
        eUnits = std::move(after);
        eUnit = 0;
    }
    return {static_cast<int>(sLine), posOf(sLine, sUnits[sUnit], false), static_cast<int>(eLine),
            posOf(eLine, eUnits[eUnit], true)};
}

} // namespace textview
