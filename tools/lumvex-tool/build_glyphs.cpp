#include "build_glyphs.h"

#include "build_gif.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace buildtool {

namespace {

QFont makeFont(const QString &family) {
    QFont font(family);
    font.setPixelSize(GlyphPainter::kPixelSize);
    // Without merging, a face that lacks the character draws nothing instead of borrowing from
    // another; without anti-aliasing, the two-colour picture keeps every stroke.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::NoAntialias));
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// Hex digits 3 pixels wide and 5 high, one row of bits per byte (bit 2 the left column).
constexpr unsigned char kDigits[16][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7},
    {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1},
    {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}, {7, 5, 7, 5, 5}, {6, 5, 6, 5, 6},
    {7, 4, 4, 4, 7}, {6, 5, 5, 5, 6}, {7, 4, 6, 4, 7}, {7, 4, 6, 4, 4}};

} // namespace

GlyphPainter::GlyphPainter() {
    // "宋体" is the reading font's name; the font substitutions map it to an installed Song face.
    const QFont reading = makeFont(QString::fromUtf8("宋体"));
    const QFontMetrics metrics(reading);
    m_cellHeight = std::max(metrics.height(), kPixelSize);
    m_ascent = metrics.ascent();

    m_pending << QString::fromUtf8("宋体") << "HanaMinA"
              << "HanaMinB";
    QStringList all = QFontDatabase::families();
    std::sort(all.begin(), all.end());
    m_pending += all;
}

bool GlyphPainter::loadNextFace() {
    while (!m_pending.isEmpty()) {
        const QString family = m_pending.takeFirst();
        auto face = std::make_unique<Face>();
        face->family = family;
        face->font = makeFont(family);
        face->raw = QRawFont::fromFont(face->font);
        if (!face->raw.isValid()) continue;
        // A family the database resolves to one already opened adds nothing.
        const QString resolved = face->raw.familyName();
        const bool seen = std::any_of(m_faces.begin(), m_faces.end(), [&](const auto &f) {
            return f->raw.familyName() == resolved && f->raw.styleName() == face->raw.styleName();
        });
        if (seen) continue;
        face->family = resolved;
        m_faces.push_back(std::move(face));
        return true;
    }
    return false;
}

const GlyphPainter::Face *GlyphPainter::faceFor(char32_t cp) {
    for (size_t i = 0;; ++i) {
        if (i == m_faces.size() && !loadNextFace()) return nullptr;
        if (m_faces[i]->raw.supportsCharacter(static_cast<uint>(cp))) return m_faces[i].get();
    }
}

GlyphPicture GlyphPainter::draw(char32_t cp) {
    const Face *face = faceFor(cp);
    if (!face) return {drawPlaceholder(cp), QString()};

    const QString text = QString::fromUcs4(&cp, 1);
    const QFontMetrics metrics(face->font);
    const int width = std::max(1, metrics.horizontalAdvance(text));
    QImage image(width, m_cellHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setPen(Qt::black);
        painter.setFont(face->font);
        painter.drawText(QPoint(0, m_ascent), text);
    }
    return {encodeMaskGif(image), face->family};
}

std::string GlyphPainter::drawPlaceholder(char32_t cp) const {
    // A box with the code in two rows: 4 digits as 2 + 2, longer codes as 3 + 3.
    char hex[8];
    const int digits = cp > 0xFFFF ? 6 : 4;
    std::snprintf(hex, sizeof hex, "%0*X", digits, static_cast<unsigned>(cp));
    const int perRow = digits / 2;
    const int width = 4 + perRow * 4 - 1;
    const int height = std::max(m_cellHeight, 15);
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QRgb ink = qRgba(0, 0, 0, 255);
    for (int x = 0; x < width; ++x)
        image.setPixel(x, 0, ink), image.setPixel(x, height - 1, ink);
    for (int y = 0; y < height; ++y)
        image.setPixel(0, y, ink), image.setPixel(width - 1, y, ink);
    const int top = (height - 11) / 2;
    for (int i = 0; i < digits; ++i) {
        const char c = hex[i];
        const int value = c <= '9' ? c - '0' : c - 'A' + 10;
        const int x0 = 2 + (i % perRow) * 4, y0 = top + (i / perRow) * 6;
        for (int dy = 0; dy < 5; ++dy)
            for (int dx = 0; dx < 3; ++dx)
                if (kDigits[value][dy] >> (2 - dx) & 1) image.setPixel(x0 + dx, y0 + dy, ink);
    }
    return encodeMaskGif(image);
}

} // namespace buildtool
