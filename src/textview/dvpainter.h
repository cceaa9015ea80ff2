#pragma once
// Draws a formatted document with any QPainter: the screen's off-screen image, a printer page or
// a preview. It reads the layout and never formats.

#include "dvlayout.h"
#include "dvqtmeasure.h"

#include <QPalette>
#include <QPoint>
#include <QRect>

class QPainter;

namespace textview {

struct TDVPaintInput {
    const std::vector<TLineInfo> *Items = nullptr;
    const TDVLayout *Layout = nullptr;
    const TDVStyle *Style = nullptr;
    TDVQtMeasurer *Fonts = nullptr; // fonts of the device the layout was made for
    int XSize = 0;                  // the horizontal extent, for the right end of rules
    int RightMargin = 0;
    QPalette Palette;
    QPoint Origin; // document point at the view's top-left corner: (HPos, Y0)
};

// Paints the background colour and every draw line that meets region (view coordinates).
void PaintDocument(QPainter &painter, const TDVPaintInput &in, const QRect &region);

} // namespace textview
