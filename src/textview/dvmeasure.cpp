#include "dvmeasure.h"

#include "dvqtmeasure.h"

namespace textview {

QFont TDVMeasurer::PaintFont(const TFontInfo &font) {
    return TDVQtMeasurer::MakeFont(font, DevicePpiY());
}

bool MyGetTextExtentExPoint(TDVMeasurer &canvas, const char *text, int count, int maxExtent,
                            int &fit, int &fitWidth) {
    fitWidth = 0;
    fit = count > 0 ? canvas.Fit(text, count, maxExtent < 0 ? 0 : maxExtent, fitWidth) : 0;
    if (fit < 0) fit = 0;
    if (fit > count) fit = count;
    if (canvas.FitsWholeCharacters()) return true;
    // Walk whole characters up to the fit; a fit ending between a lead and its trail byte is cut
    // back, and its width measured again.
    int i = 0;
    while (i < fit) {
        const int n = CharLength(text, count, i);
        if (i + n > fit) {
            fit = i;
            fitWidth = canvas.TextWidth(text, fit);
            break;
        }
        i += n;
    }
    return true;
}

int MyStrRScan(const char *text, int count, char byte) {
    for (int i = count - 1; i > 0; --i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (text[i] == byte) return i;
        if (b >= 0x80 || b < 0x14) return kScanBreakAnywhere;
    }
    return kScanNone;
}

} // namespace textview
