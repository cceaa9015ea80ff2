#pragma once
// Draws a formatted document with any QPainter, in the pixels of the device it was laid out for:
// the screen's off-screen image, an image of a screenful without a window, and a printed page or
// its preview, which draw the page's lines through DrawDrawLine under a scale and a clip of their
// own. It reads the layout, the selection and the hover state, and never formats.
//
// Coordinates: a region is given in view coordinates; Origin is the document point at the view's
// top-left corner, so a draw line appears at its Left/Top minus Origin.

#include "dvlayout.h"
#include "dvmeasure.h"

#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

class QImage;
class QPainter;

namespace textview {

enum TBackgroundStyle { bsNoBitmap = 0, bsStretched = 1, bsTiled = 2, bsTiledAndScrolled = 3 };

struct TDVPaintInput {
    const TDVDocument *Document = nullptr;
    const TDVLayout *Layout = nullptr;
    const TDVStyle *Style = nullptr;
    TDVMeasurer *Fonts = nullptr; // the measurer the layout was made with
    int XSize = 0;                // the horizontal extent, for the right end of rules
    int RightMargin = 0;          // screen pixels
    TScreenAndDevice SaD;         // of the layout: sizes given in screen pixels are scaled by it
    QPalette Palette;
    QPoint Origin; // document point at the view's top-left corner: (HPos, Y0)

    // The background; a null or empty bitmap is drawn as the plain colour whatever the style.
    const QImage *BackgroundBitmap = nullptr;
    TBackgroundStyle BackgroundStyle = bsNoBitmap;
    QSize ClientSize; // what a stretched picture fills and tiles start from
    // A picture lies behind the text; otherwise the style's colour does.
    bool PictureBackground() const;

    // The ordered selection bounds (see TDocView::GetSelBounds); -1 draw lines for none.
    int SelStartNo = -1, SelEndNo = -1, SelStartOffs = 0, SelEndOffs = 0;
    int HoverJump = -1;
    bool HoverLit = false;
};

// A run of a text draw line's bytes: positions From to From + Length - 1 (1-based).
struct TDVTextPart {
    int From = 1;
    int Length = 0;
    bool Selected = false;
    bool operator==(const TDVTextPart &) const = default;
};

// The parts of text draw line i of `length` bytes under the ordered bounds (s, e, so, eo), in
// drawing order; empty parts are left out.
std::vector<TDVTextPart> SelectionParts(int i, int length, int s, int e, int so, int eo);

// Whether an object draw line (hot spot, bullet) is drawn as selected. An object's position 0
// lies before it and 1 after it, so a selection that starts after it or ends before it leaves
// it out.
bool ObjectSelected(int i, int s, int e, int so, int eo);

// Draws the background of client rectangle r into a painter whose origin stands for r's top-left
// corner.
void DrawBack(QPainter &painter, const TDVPaintInput &in, const QRect &r, int clientWidth,
              int clientHeight);

// Draws draw line `index` at its document position shifted by `shift` (a view shows it at
// -Origin, a page at its margins less the page's start). The selection and hover state come from
// in; SelStartNo = -1 draws it unselected.
//
// An object stands in its cell, the draw line less the one-pixel allowance to its right and
// below: a picture and a missing character's picture fill it, a rare character drawn from a font
// stands on its bottom, the baseline of the text beside it. Its selection covers the draw line.
void DrawDrawLine(QPainter &painter, const TDVPaintInput &in, int index, QPoint shift);

// The draw lines to walk for the document rows [top, bottom]: from the first-visible line to
// the end of the visual line that crosses bottom; an empty range when there are none.
struct TDVLineRange {
    int First = 0;
    int End = 0; // one past the last
};
TDVLineRange VisibleLines(const std::vector<TDrawLineInfo> &lines, int top, int bottom);

// Paints the background and every draw line that meets region (view coordinates). Without a
// style it fills the region with the window colour.
void PaintDocument(QPainter &painter, const TDVPaintInput &in, const QRect &region);

// What a view without a style shows: the window colour over clip, the error text at (1, 1) and a
// frame around client.
void PaintStyleMissing(QPainter &painter, const QRect &clip, const QRect &client,
                       const QPalette &palette);

} // namespace textview
