#include "dvqtmeasure.h"

#include "dvlayout.h"
#include "platform/codepage.h"

#include <QGuiApplication>
#include <QPaintDevice>
#include <QRawFont>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace textview {

namespace {

// Two-byte codes are indexed by (lead - 0x80) << 8 | trail: every lead byte takes the next byte.
constexpr int kPairTableSize = 128 * 256;

QFont unhinted(QFont f) {
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Bounds-checked big-endian reads: a table shorter than it claims reads as zeros, never past.
quint16 be16(const QByteArray &t, qsizetype at) {
    if (at < 0 || at + 2 > t.size()) return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(t.constData()) + at;
    return static_cast<quint16>(p[0] << 8 | p[1]);
}

quint32 be32(const QByteArray &t, qsizetype at) {
    return quint32(be16(t, at)) << 16 | be16(t, at + 2);
}

} // namespace

// A face's advance widths in font units, from its hhea, hmtx and head tables. Asking Qt for an
// advance loads the glyph's whole outline, which was most of a first load's time and pulled most
// of a large face's file into memory; the tables hold the same design advances in some 100 KB.
struct TDVQtMeasurer::FaceAdvances {
    std::vector<quint16> units; // one per glyph below numberOfHMetrics; later glyphs take the last
    int unitsPerEm = 0;

    // Null when the face has no usable tables: one missing or shorter than it claims, or a face
    // with variations, whose instances' advances differ from the stored ones.
    static std::shared_ptr<const FaceAdvances> read(const QRawFont &raw) {
        if (!raw.isValid() || !raw.fontTable("fvar").isEmpty()) return nullptr;
        const QByteArray head = raw.fontTable("head");
        const QByteArray hhea = raw.fontTable("hhea");
        if (head.size() < 54 || be32(head, 12) != 0x5F0F3CF5 || hhea.size() < 36) return nullptr;
        const int unitsPerEm = be16(head, 18);
        const int count = be16(hhea, 34);
        // The range the format allows; outside it the face is broken and Qt's path decides.
        if (unitsPerEm < 16 || unitsPerEm > 16384 || count == 0) return nullptr;
        const QByteArray hmtx = raw.fontTable("hmtx");
        if (hmtx.size() < qsizetype(count) * 4) return nullptr;
        auto a = std::make_shared<FaceAdvances>();
        a->unitsPerEm = unitsPerEm;
        a->units.resize(static_cast<size_t>(count));
        for (int g = 0; g < count; ++g)
            a->units[static_cast<size_t>(g)] = be16(hmtx, qsizetype(g) * 4);
        return a;
    }

    // The advance in whole pixels as Qt gives it for the unhinted face: FreeType scales the
    // design advance to 16.16 pixels with the size's 16.16 scale, rounding each step, Qt cuts
    // that to 26.6 and the measurer rounds to whole pixels.
    int pixels(quint32 glyph, int pixelSize) const {
        const qint64 u = units[std::min<size_t>(glyph, units.size() - 1)];
        const qint64 scale = ((qint64(pixelSize) << 22) + unitsPerEm / 2) / unitsPerEm;
        const qint64 linear = (u * scale + 32) / 64;
        return static_cast<int>(((linear >> 10) + 32) >> 6);
    }

    bool operator==(const FaceAdvances &o) const {
        return unitsPerEm == o.unitsPerEm && units == o.units;
    }
};

struct TDVQtMeasurer::FontEntry {
    TFontInfo key;
    QFont font;
    QFontMetrics metrics;
    TDVFontMetrics m;
    // The face itself, unhinted. Running a face's hinting program costs some 25 microseconds a
    // glyph, most of the time of a first load; FreeType's hinting leaves horizontal advances at
    // the rounded unhinted ones, so the figures are those the hinted font draws with. Characters
    // the face lacks still go to QFontMetrics, which knows the fallbacks.
    QRawFont raw;
    // The raw face's advances from its tables; null where only Qt's glyph loads can tell.
    std::shared_ptr<const FaceAdvances> advances;
    int pixelSize = 0;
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
        useTables();
    }

    // Qt's advance of one of the raw face's glyphs, -1 when it has none.
    int loadedAdvance(quint32 glyph) const {
        QPointF a;
        return raw.advancesForGlyphIndexes(&glyph, &a, 1) ? qRound(a.x()) : -1;
    }

private:
    void useTables() {
        // The scaling copies FreeType's for whole pixel sizes only.
        const qreal px = raw.isValid() ? raw.pixelSize() : 0;
        if (px < 1 || px > 32767 || px != std::floor(px)) return;
        auto a = FaceAdvances::read(raw);
        if (!a) return;
        // One glyph load proves the tables give what Qt gives for this face and size: a stretch,
        // an emboldening or a scaled bitmap face would change the widest glyph first.
        const auto widest = static_cast<quint32>(
            std::max_element(a->units.begin(), a->units.end()) - a->units.begin());
        if (a->pixels(widest, int(px)) != loadedAdvance(widest)) return;
        advances = std::move(a);
        pixelSize = int(px);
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
    // Sizes and styles of one face share one copy of its advances.
    if (e->advances)
        for (const auto &o : m_fonts)
            if (o->advances && *o->advances == *e->advances) {
                e->advances = o->advances;
                break;
            }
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
        quint32 glyph = 0;
        int glyphs = 1;
        // The character map alone: no glyph is loaded for the index.
        if (e.raw.isValid() && e.raw.glyphIndexesForChars(&u, 1, &glyph, &glyphs) && glyphs == 1 &&
            glyph != 0)
            advance = e.advances ? e.advances->pixels(glyph, e.pixelSize) : e.loadedAdvance(glyph);
        if (!e.advances || advance < 0) ++m_glyphLoads;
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
    std::vector<const FaceAdvances *> counted;
    for (const auto &e : m_fonts) {
        n += sizeof(FontEntry) + e->pairs.capacity() * sizeof(int16_t);
        const FaceAdvances *a = e->advances.get();
        if (a && std::find(counted.begin(), counted.end(), a) == counted.end()) {
            counted.push_back(a);
            n += sizeof(FaceAdvances) + a->units.capacity() * sizeof(quint16);
        }
    }
    return n;
}

} // namespace textview
