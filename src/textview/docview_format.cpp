// TDocView: formatting its document for its canvas: in full, the tail, and again on a resize.
#include "docview.h"

#include <QResizeEvent>
#include <QTimer>

#include <algorithm>

namespace textview {

namespace {

QSize controlSize(QWidget *w) {
    return w ? w->size() : QSize();
}

} // namespace

int TDocView::GetMaxPictureWidth() const {
    return TDVFormatter::GetMaxPictureWidth(Items(), controlSize);
}

TDVPageFormat TDocView::PageFormat() const {
    return TDVPageFormat(m_view.Settings, ClientWidth(), controlSize);
}

void TDocView::Format() {
    Format_(false, 0, *m_measurer, false);
}

void TDocView::FormatTail() {
    Format_(false, 0, *m_measurer, true);
}

void TDocView::Format_(bool resized, int depth, TDVMeasurer &canvas, bool tail) {
    if (VSmallStep() == 0 || !m_style || m_formatting || depth > 1) return;
    m_formatting = true;
    // The selection survives the new layout in item terms.
    int selStartItem = -1, selEndItem = -1, selStartPos = 0, selEndPos = 0;
    if (depth == 0) StoreSelBounds(selStartItem, selEndItem, selStartPos, selEndPos);
    const int oldY = VPos() * VSmallStep();
    const int clientW = ClientWidth(), clientH = ClientHeight();

    const TDVFormatMode mode = resized ? TDVFormatMode::Resized
                               : tail  ? TDVFormatMode::Tail
                                       : TDVFormatMode::Full;
    const bool continuing = tail && m_state.LastFormattedItem >= 0;
    // A new layout takes the selection timer with the old one.
    if (FormatDocument(*m_doc, *m_style, canvas, PageFormat(), m_layout, m_state, mode) &&
        !continuing)
        stopScrollTimer();
    AdjustChildrenCoords();

    resetPositionsQuietly();
    UpdateScrollBars(m_state.ExtentWidth, m_state.DocumentHeight / VSmallStep());

    if (ClientWidth() != clientW || ClientHeight() != clientH) {
        // A scroll bar came or went: the text width may have changed with the client area.
        m_formatting = false;
        ScrollTo(oldY);
        Format_(resized, depth + 1, canvas, false);
        m_formatting = true;
    }
    if (resized) ScrollTo(oldY);
    if (tail) ScrollTo(m_state.DocumentHeight);
    if (depth == 0) RestoreSelBounds(selStartItem, selEndItem, selStartPos, selEndPos);
    m_formatting = false;
    m_state.LastFormattedItem = GetLineCount() - 1;
    viewport()->update();
}

void TDocView::AdjustChildrenCoords() {
    const auto &items = Items();
    for (const TDrawLineInfo &dl : m_layout.DrawLines) {
        if (dl.ItemIndex < 0 || static_cast<size_t>(dl.ItemIndex) >= items.size()) continue;
        const TLineInfo &it = items[static_cast<size_t>(dl.ItemIndex)];
        if (it.StyleNumber != kindControl || !it.Payload.Control) continue;
        QWidget *c = it.Payload.Control;
        c->move(dl.Left - HPos(), c->y());
        SetTag(c, dl.Top - VPos() * VSmallStep());
        Tag2Y(c);
    }
}

void TDocView::resizeEvent(QResizeEvent *e) {
    TDVScroller::resizeEvent(e);
    if (m_formatting) return;
    Format_(true, 0, *m_measurer, false);
    if (OnResized) OnResized(this);
}

} // namespace textview
