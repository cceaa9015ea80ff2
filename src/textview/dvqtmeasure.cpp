#include "dvqtmeasure.h"

#include "dvlayout.h"
#include "platform/codepage.h"

#include <QGuiApplication>
#include <QPaintDevice>
#include <QRawFont>
#include <QScreen>

#include <algorithm>

namespace textview {

namespace {

// Two-byte codes are indexed by (lead - 0x80) << 8 | trail: every lead byte takes the next byte.
constexpr int kPairTableSize = 128 * 256;

QFont unhinted(QFont f) {
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

} // namespace

struct TDVQtMeasurer::FontEntry {
    TFontInfo key;
    QFont font;
    QFontMetrics metrics;
    TDVFontMetrics m;
    // The face's own glyphs, unhinted, asked directly. Running a face's hinting program costs
    // some 25 microseconds a glyph, most of the time of a first load; FreeType's hinting leaves
    // horizontal advances at the rounded unhinted ones, so the figures are those the hinted
    // font draws with. Characters the face lacks still go to QFontMetrics, which knows the
    // fallbacks.
    QRawFont raw;
    int ascii[128];
    std::vector<int16_t> pairs; // -1 until measured

    FontEntry(const TFontInfo &k, const QFont &f)
        : key(k), font(f), metrics(f), raw(QRawFont::fromFont(unhinted(f))),
          pairs(kPairTableSize, -1) {
        m.Ascent = metrics.ascent();
        m.Descent = metrics.descent();
        // Some faces report a negative leading; the layout wants the space above the glyphs.
        m.ExternalLeading = std::max(0, metrics.leading());
        m.Height = metrics.height();
        m.MaxCharWidth = metrics.maxWidth();
        for (int c = 0; c < 128; ++c)
            ascii[c] = metrics.horizontalAdvance(QChar(c));
    }
};

TDVQtMeasurer::TDVQtMeasurer()
    : TDVQtMeasurer(ScreenLogicalPpiX(), ScreenLogicalPpiY(), ScreenLogicalPpiX(),
                    ScreenLogicalPpiY()) {}

TDVQtMeasurer::TDVQtMeasurer(int devicePpiX, int devicePpiY, int screenPpiX, int screenPpiY)
    : m_screenX(screenPpiX > 0 ? screenPpiX : 96), m_screenY(screenPpiY > 0 ? screenPpiY : 96),
      m_deviceX(devicePpiX > 0 ? devicePpiX : 96), m_deviceY(devicePpiY > 0 ? devicePpiY : 96) {}

TDVQtMeasurer::TDVQtMeasurer(const QPaintDevice &device)
    : TDVQtMeasurer(device.logicalDpiX(), device.logicalDpiY(), ScreenLogicalPpiX(),
                    ScreenLogicalPpiY()) {}

TDVQtMeasurer::~TDVQtMeasurer() = default;

int TDVQtMeasurer::ScreenLogicalPpiX() {
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        if (const QScreen *s = QGuiApplication::primaryScreen())
            return qRound(s->logicalDotsPerInchX());
    return 96;
}

int TDVQtMeasurer::ScreenLogicalPpiY() {
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        if (const QScreen *s = QGuiApplication::primaryScreen())
            return qRound(s->logicalDotsPerInchY());
    return 96;
}

QFont TDVQtMeasurer::MakeFont(const TFontInfo &fi, int devicePpiY) {
    QFont f(platform::toQString(fi.FontName));
    f.setPixelSize(std::max(1, MulDiv(fi.Size, devicePpiY, 72)));
    f.setBold(fi.Style & fsBold);
    f.setItalic(fi.Style & fsItalic);
    f.setUnderline(fi.Style & fsUnderline);
    f.setStrikeOut(fi.Style & fsStrikeOut);
    // Advances are summed per character, so the layout must not depend on kerning or shaping.
    f.setKerning(false);
    return f;
}

TDVQtMeasurer::FontEntry &TDVQtMeasurer::entryFor(const TFontInfo &fi) {
    for (auto &e : m_fonts)
        if (e->key.FontName == fi.FontName && e->key.Size == fi.Size && e->key.Style == fi.Style &&
            e->key.CharSet == fi.CharSet)
            return *e;
    auto e = std::make_unique<FontEntry>(fi, MakeFont(fi, m_deviceY));
    m_fonts.push_back(std::move(e));
    return *m_fonts.back();
}

void TDVQtMeasurer::SelectFont(const TFontInfo &font) {
    // Consecutive items mostly share a style: skip the lookup then.
    if (m_current && m_current->key.FontName == font.FontName && m_current->key.Size == font.Size &&
        m_current->key.Style == font.Style && m_current->key.CharSet == font.CharSet)
        return;
    m_current = &entryFor(font);
}

TDVFontMetrics TDVQtMeasurer::Metrics() const {
    return m_current ? m_current->m : TDVFontMetrics{};
}

const QFont &TDVQtMeasurer::CurrentFont() const {
    static const QFont none;
    return m_current ? m_current->font : none;
}

int TDVQtMeasurer::pairAdvance(FontEntry &e, unsigned char lead, unsigned char trail) {
    const int index = ((lead - 0x80) << 8) | trail;
    int16_t &slot = e.pairs[static_cast<size_t>(index)];
    if (slot < 0) {
        const QChar u(static_cast<ushort>(platform::unicodeOfPair(lead, trail)));
        int advance = -1;
        if (e.raw.isValid()) {
            quint32 glyph = 0;
            int glyphs = 1;
            QPointF a;
            if (e.raw.glyphIndexesForChars(&u, 1, &glyph, &glyphs) && glyphs == 1 && glyph != 0 &&
                e.raw.advancesForGlyphIndexes(&glyph, &a, 1))
                advance = qRound(a.x());
        }
        if (advance < 0) advance = e.metrics.horizontalAdvance(u);
        slot = static_cast<int16_t>(std::clamp(advance, 0, 32767));
    }
    return slot;
}

int TDVQtMeasurer::Fit(const char *text, int count, int maxExtent, int &fitWidth) {
    fitWidth = 0;
    if (!m_current) return 0;
    FontEntry &e = *m_current;
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    int i = 0, w = 0;
    while (i < count) {
        int adv, n;
        if (p[i] < 0x80) {
            adv = e.ascii[p[i]];
            n = 1;
        } else if (i + 1 < count) {
            adv = pairAdvance(e, p[i], p[i + 1]);
            n = 2;
        } else {
            // A lone lead byte at the end shows as the replacement character.
            adv = pairAdvance(e, p[i], 0);
            n = 1;
        }
        if (w + adv > maxExtent) break;
        w += adv;
        i += n;
    }
    fitWidth = w;
    return i;
}

int TDVQtMeasurer::TextWidth(const char *text, int count) {
    int w = 0;
    Fit(text, count, INT32_MAX, w);
    return w;
}

size_t TDVQtMeasurer::MemoryBytes() const {
    size_t n = 0;
    for (const auto &e : m_fonts)
        n += sizeof(FontEntry) + e->pairs.capacity() * sizeof(int16_t);
    return n;
}

} // namespace textview
