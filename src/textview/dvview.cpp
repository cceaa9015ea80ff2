/*
 * Works out a view's scroll limit, puts its selection into drawing order and gathers what the
 * painter reads from document, view state and viewport into one input.
 */
#include "dvview.h"

#include <algorithm>
#include <utility>

namespace textview {

int VScrollMaxOf(int extentUnits, int clientHeight, int step) {
    // Whole units only: extent 100, height 305 and step 10 give a page of 30 and a result of 71. A
    // step of 0 counts as no page instead of dividing by zero.
    const int page = step > 0 ? clientHeight / step : 0;
    return std::max(0, extentUnits - page + 1);
}

TDVSelBounds OrderedSelection(const TDVViewport &v, int drawLines) {
    if (v.SelStartNo < 0 || v.SelEndNo < 0 || v.SelStartNo >= drawLines || v.SelEndNo >= drawLines)
        return {};
    // Offsets travel with their lines here; within a single line only the offsets can be reversed,
    // which is handled below.
    if (v.SelStartNo > v.SelEndNo) return {v.SelEndNo, v.SelStartNo, v.SelEndOffs, v.SelStartOffs};
    TDVSelBounds b{v.SelStartNo, v.SelEndNo, v.SelStartOffs, v.SelEndOffs};
    if (b.StartNo == b.EndNo && b.StartOffs > b.EndOffs) std::swap(b.StartOffs, b.EndOffs);
    return b;
}

TDVPaintInput PaintInputOf(const TDVDocument &doc, const TDVViewState &view,
                           const TDVViewport &viewport, TDVMeasurer &fonts,
                           const QPalette &palette) {
    TDVPaintInput in;
    // The input only points at the document, layout, fonts and bitmap, so they must outlive it.
    in.Document = &doc;
    in.Layout = &view.Layout;
    in.Style = view.Style.data();
    in.Fonts = &fonts;
    in.XSize = view.Format.ExtentWidth;
    in.RightMargin = view.Settings.RightMargin;
    in.SaD = view.Format.SaD;
    in.Palette = palette;
    in.Origin = QPoint(viewport.HPos, viewport.Y0());
    in.BackgroundBitmap = &view.BackgroundBitmap;
    in.BackgroundStyle = view.BackgroundStyle;
    in.ClientSize = viewport.Size;
    const TDVSelBounds sel =
        OrderedSelection(viewport, static_cast<int>(view.Layout.DrawLines.size()));
    in.SelStartNo = sel.StartNo;
    in.SelEndNo = sel.EndNo;
    in.SelStartOffs = sel.StartOffs;
    in.SelEndOffs = sel.EndOffs;
    return in;
}

} // namespace textview
