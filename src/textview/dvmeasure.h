#pragma once
// The measuring seam: all the formatter knows about fonts and devices. The screen and the printer
// plug in Qt's metrics (TDVQtMeasurer); tests plug in exact made-up ones.
//
// Text is CP936 bytes throughout; counts and fits are byte counts.

#include "dvstyle.h"

#include <QFont>

namespace textview {

struct TDVFontMetrics {
    int Ascent = 0;
    int Descent = 0;
    int ExternalLeading = 0;
    int Height = 0;
    int MaxCharWidth = 0;
};

class TDVMeasurer {
public:
    virtual ~TDVMeasurer() = default;

    // Logical pixels per inch of the screen and of the device being formatted for.
    virtual int ScreenPpiX() const = 0;
    virtual int ScreenPpiY() const = 0;
    virtual int DevicePpiX() const = 0;
    virtual int DevicePpiY() const = 0;

    // Makes the style's font current (name, size in points at the device's resolution, style
    // bits, character set; the colour plays no part in measuring).
    virtual void SelectFont(const TFontInfo &font) = 0;
    virtual TDVFontMetrics Metrics() const = 0;
    // The number of leading bytes of text[0, count) whose extent is at most maxExtent, in whole
    // characters, and their width. Stops scanning where the extent is exceeded.
    virtual int Fit(const char *text, int count, int maxExtent, int &fitWidth) = 0;
    virtual int TextWidth(const char *text, int count) = 0;
    // True when Fit never ends inside a two-byte character, so callers need not check it.
    virtual bool FitsWholeCharacters() const { return false; }
    // The font a painter draws the style with on this device; the style is selected afterwards.
    // By default Qt's font for the style at the device's resolution, so a layout made with
    // other metrics (the tests' exact ones) still paints.
    virtual QFont PaintFont(const TFontInfo &font);
};

// Measures count bytes against maxExtent: fit bytes and their width. A fit that a measurer lets
// end inside a two-byte character is cut back to the character's start, so callers can rely on
// it never doing so. Always true: the seam's measurers cannot fail.
bool MyGetTextExtentExPoint(TDVMeasurer &canvas, const char *text, int count, int maxExtent,
                            int &fit, int &fitWidth);

// Results of MyStrRScan besides a position.
constexpr int kScanNone = -1;
constexpr int kScanBreakAnywhere = -2;

// Scans text[1, count) backwards for the byte: its index, or kScanBreakAnywhere when a byte of
// a two-byte character (from 0x80) or a control byte below 0x14 comes first, or kScanNone. The
// first byte is never examined.
int MyStrRScan(const char *text, int count, char byte);

// Bytes of the character starting at text[i] (a lead byte takes the next byte with it).
inline int CharLength(const char *text, int count, int i) {
    return static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < count ? 2 : 1;
}

} // namespace textview
