#pragma once
// What one view of a document keeps besides the document: the style and settings it is laid out
// and painted with, the layout that formatting makes, and the viewport (the area shown, the
// position and its unit, the selection). Plain data without a widget. The text view keeps its own
// or is given one to show (TDocView); a reader without a window lays out, scrolls and paints
// through the same one, so a window and the command-line tool that share one never disagree.

#include "dvformat.h"
#include "dvlayout.h"
#include "dvpainter.h"
#include "dvstyle.h"

#include <QImage>
#include <QPointer>
#include <QSize>

namespace textview {

// The largest vertical position of a view: its extent in units less a page of them, plus one,
// never below 0. The text view's scroll bar and every reader of positions use this one rule.
int VScrollMaxOf(int extentUnits, int clientHeight, int step);

struct TDVViewport {
    QSize Size;          // the client area, device pixels
    int VSmallStep = 10; // pixels in a unit of VPos
    int VPos = 0;        // units of VSmallStep
    int HPos = 0;        // pixels
    int XSize = 0;       // the horizontal extent, pixels
    int YSize = 0;       // the vertical extent, units of VSmallStep
    // The selection as the mouse and SetSelText leave it, in either order: draw lines (-1 for
    // none) and 1-based byte positions in them (0 before an object, 1 after it).
    int SelStartNo = -1, SelEndNo = -1, SelStartOffs = 0, SelEndOffs = 0;
    bool Smooth = false; // painted through the smoothing filter
    // The document y at the top of the view.
    int Y0() const { return VPos * VSmallStep; }
};

// A selection in drawing order: from byte StartOffs of draw line StartNo to before byte EndOffs
// of draw line EndNo; -1 draw lines for none.
struct TDVSelBounds {
    int StartNo = -1, EndNo = -1, StartOffs = 0, EndOffs = 0;
};
// The viewport's selection ordered, over a layout of drawLines draw lines. A selection that does
// not fit the layout (set by hand, or left over an emptied one) is none.
TDVSelBounds OrderedSelection(const TDVViewport &viewport, int drawLines);

struct TDVViewState {
    QPointer<TDVStyle> Style; // the shared style component, not owned
    TDVViewSettings Settings;
    QImage BackgroundBitmap; // an empty one is drawn as the plain colour whatever the style
    TBackgroundStyle BackgroundStyle = bsNoBitmap;
    TDVLayout Layout;
    TDVFormatState Format;
    TDVViewport Viewport;
};

// What painting reads to show doc through view at viewport (the view's own or another screenful
// of the same layout), with fonts the measurer the layout was made with. No hover.
TDVPaintInput PaintInputOf(const TDVDocument &doc, const TDVViewState &view,
                           const TDVViewport &viewport, TDVMeasurer &fonts,
                           const QPalette &palette);

} // namespace textview
