#pragma once
// Rare characters drawn from a font. A "[U+XXXX]" reference that a document was built with
// sharp rare characters on stays a missing-character item (its name the reference, its picture
// the store's or none) and carries its code point in ImageIndex; the painters draw it as that
// character from an installed font that has the glyph, at the body style's size and colour, and
// fall back to the picture only when no font has it. An item built with the switch off carries
// nothing and is drawn as it always was.

#include "dvdocument.h"

#include <QColor>
#include <QFont>

class QPainter;
class QRect;

namespace textview {

// ImageIndex of a missing-character item: the code point in the low bits (0: none), and
// kQzSharp on every item of a build with sharp rare characters (its picture, when drawn larger
// than its size, is scaled smoothly).
constexpr int32_t kQzCodePointMask = 0x1FFFFF;
constexpr int32_t kQzSharp = 0x40000000;

// The code point a missing-character item is drawn as from a font, 0 when it has none.
inline char32_t QzCodePoint(const TLineInfo &item) {
    return item.StyleNumber == kindQz ? static_cast<char32_t>(item.ImageIndex & kQzCodePointMask)
                                      : 0;
}

// Whether an installed font has a glyph for cp: the faces for the extension planes first, then
// whatever the font configuration falls back to. Looked up once per code point.
bool FontHasCodePoint(char32_t cp);

// The face a rare character is drawn in: the body font with the faces for rare characters after
// its own family.
QFont RareCharFont(const QFont &body);

// Draws a missing-character item's character from a font, when it carries a code point that a
// font has: centred across its cell, on the given baseline. The cell stands on the baseline of
// the text around it, so the character drawn on that baseline lines up with its neighbours and
// reaches below the cell by its descent. False, drawing nothing, otherwise.
bool DrawRareChar(QPainter &painter, const TLineInfo &item, const QRect &cell, const QFont &body,
                  int baseline, const QColor &colour);

// How far below its cell a rare character drawn from a font may reach: a repaint of a strip
// below a cell redraws the character too.
inline int RareCharOverhang(const QRect &cell) {
    return cell.height() / 3 + 1;
}

// Draws a missing-character item's picture into its cell, smoothly when the item asks for it.
void DrawQzPicture(QPainter &painter, const TLineInfo &item, const QRect &cell);

} // namespace textview
