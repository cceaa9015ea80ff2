/*
 * Draws rare characters, as a glyph from a font or as a stored picture. DrawRareChar reads the
 * item's code point, asks FontHasCodePoint whether a glyph exists and draws it with the face
 * RareCharFont builds; when it returns false nothing has been painted, and DrawQzPicture is the
 * other way to show the item. Glyph lookups share one process-wide table behind a mutex.
 */
#include "dvrarechar.h"

#include "platform/picture.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QStringList>

#include <mutex>
#include <unordered_map>

namespace textview {

namespace {

// Faces that cover the ideographs of the extension planes (fonts-hanazono).
const QStringList &rareFamilies() {
    static const QStringList families{QStringLiteral("HanaMinB"), QStringLiteral("HanaMinA")};
    return families;
}

QString textOf(char32_t cp) {
    return QString::fromUcs4(&cp, 1);
}

} // namespace

// Both found and not-found answers are kept for the life of the process, so a font added after the
// first lookup of a character does not change its answer. Zero means no code point and never
// enters the table.
bool FontHasCodePoint(char32_t cp) {
    if (cp == 0) return false;
    static std::mutex lock;
    static std::unordered_map<char32_t, bool> known;
    const std::lock_guard<std::mutex> guard(lock);
    if (const auto at = known.find(cp); at != known.end()) return at->second;
    QFont f;
    f.setFamilies(rareFamilies());
    // The font's fallbacks count as well: a glyph found in any of them is drawn.
    const bool has = QFontMetrics(f).inFontUcs4(static_cast<uint>(cp));
    known.emplace(cp, has);
    return has;
}

// setFamilies replaces the whole list, so the body's own families are put back first and the rare
// faces serve only glyphs those lack.
QFont RareCharFont(const QFont &body) {
    QFont f = body;
    QStringList families = body.families();
    if (families.isEmpty()) families.append(body.family());
    families.append(rareFamilies());
    f.setFamilies(families);
    return f;
}

bool DrawRareChar(QPainter &painter, const TLineInfo &item, const QRect &cell, const QFont &body,
                  int baseline, const QColor &colour) {
    const char32_t cp = QzCodePoint(item);
    if (!FontHasCodePoint(cp)) return false;
    const QFont f = RareCharFont(body);
    const QString text = textOf(cp);
    // Measured against the painter's device so that the centring holds at a printer's resolution
    // too. A glyph wider than its cell overhangs both sides: width 20 and advance 24 start it 2
    // pixels left of the cell.
    const int advance = QFontMetrics(f, painter.device()).horizontalAdvance(text);
    painter.save();
    painter.setFont(f);
    painter.setPen(colour);
    painter.drawText(QPoint(cell.left() + (cell.width() - advance) / 2, baseline), text);
    painter.restore();
    return true;
}

void DrawQzPicture(QPainter &painter, const TLineInfo &item, const QRect &cell) {
    const platform::Picture *pic = item.Payload.Picture;
    if (!pic) return;
    if (!(item.ImageIndex & kQzSharp)) {
        pic->draw(painter, cell);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    pic->draw(painter, cell);
    painter.restore();
}

} // namespace textview
