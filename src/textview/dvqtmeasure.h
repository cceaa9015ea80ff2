#pragma once
// Qt's fonts behind the measuring seam, for one device (the screen or a printer page).
//
// The collections' Chinese text is not shaped, so a text's extent is the sum of its characters'
// advances. Each font keeps a table of advances for ASCII and for every two-byte CP936 code,
// filled on first use, which makes measuring linear in bytes and asks Qt once per distinct
// character rather than once per character.

#include "dvmeasure.h"

#include <QFont>
#include <QFontMetrics>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QPaintDevice;

namespace textview {

class TDVQtMeasurer : public TDVMeasurer {
public:
    // Both resolutions default to the screen's logical resolution.
    TDVQtMeasurer();
    TDVQtMeasurer(int devicePpiX, int devicePpiY, int screenPpiX, int screenPpiY);
    // Formats for a paint device (a printer, an image) against the screen's resolution.
    explicit TDVQtMeasurer(const QPaintDevice &device);
    ~TDVQtMeasurer() override;

    int ScreenPpiX() const override { return m_screenX; }
    int ScreenPpiY() const override { return m_screenY; }
    int DevicePpiX() const override { return m_deviceX; }
    int DevicePpiY() const override { return m_deviceY; }

    void SelectFont(const TFontInfo &font) override;
    TDVFontMetrics Metrics() const override;
    int Fit(const char *text, int count, int maxExtent, int &fitWidth) override;
    int TextWidth(const char *text, int count) override;
    bool FitsWholeCharacters() const override { return true; }
    // The font measured with.
    QFont PaintFont(const TFontInfo &font) override {
        SelectFont(font);
        return CurrentFont();
    }

    // The current font as the painter draws it.
    const QFont &CurrentFont() const;

    // The QFont for a text style on this device: pixel size from the points and the resolution.
    static QFont MakeFont(const TFontInfo &font, int devicePpiY);
    // The screen's logical resolution (96 when there is no screen).
    static int ScreenLogicalPpiX();
    static int ScreenLogicalPpiY();

    // Bytes held by the advance tables, for the memory figures of the bench.
    size_t MemoryBytes() const;
    // Characters measured by loading their glyphs, the slow path the faces' metrics tables
    // spare: those a face lacks, or every one in a face without usable tables.
    int GlyphLoads() const { return m_glyphLoads; }

private:
    struct FaceAdvances;
    struct FontEntry;
    FontEntry &entryFor(const TFontInfo &font);
    int pairAdvance(FontEntry &e, unsigned char lead, unsigned char trail);

    int m_screenX, m_screenY, m_deviceX, m_deviceY;
    std::vector<std::unique_ptr<FontEntry>> m_fonts;
    FontEntry *m_current = nullptr;
    int m_glyphLoads = 0;
};

} // namespace textview
