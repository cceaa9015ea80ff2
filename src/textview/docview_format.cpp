// TDocView: formatting for the view's own screen and for any other device (the printing view).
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
    const int oldTextWidth = m_textWidth;
    const int clientW = ClientWidth(), clientH = ClientHeight();

    // The margins are screen pixels and the text starts at the scaled left one: on a printer
    // the unscaled ones let every full line run past the text area's right edge.
    const int lm = MulDiv(LeftMargin, canvas.DevicePpiX(), canvas.ScreenPpiX());
    const int rm = MulDiv(RightMargin, canvas.DevicePpiX(), canvas.ScreenPpiX());
    int w = std::max(clientW - lm - rm, GetMaxPictureWidth());
    if (w < MinTextWidth) w = MinTextWidth;
    m_textWidth = (MaxTextWidth > 0 && MaxTextWidth < w) ? MaxTextWidth : w;

    if (!(resized && m_textWidth == oldTextWidth && m_lastFormattedItem >= 0)) {
        // A tail format continues below the layout it extends, unless there is none yet.
        const bool continuing = tail && m_lastFormattedItem >= 0;
        if (!continuing) emptyLayout();
        TDVFormatter f(Items(), *m_style, canvas, m_layout);
        f.TextWidth = m_textWidth;
        f.LineSpace = LineSpace;
        f.LeftMargin = LeftMargin;
        f.DisplayOptions = DisplayOptions;
        f.JumpCounter = m_jumpCounter;
        f.ControlSize = controlSize;
        m_documentHeight = f.FormatItems(continuing ? m_lastFormattedItem + 1 : 0,
                                         continuing ? m_documentHeight : 0);
        m_jumpCounter = f.JumpCounter;
        m_sad = f.SaD;
        AdjustJumpsCoords();
    }
    AdjustChildrenCoords();

    resetPositionsQuietly();
    UpdateScrollBars(w + lm + rm, m_documentHeight / VSmallStep());

    if (ClientWidth() != clientW || ClientHeight() != clientH) {
        // A scroll bar came or went: the text width may have changed with the client area.
        m_formatting = false;
        ScrollTo(oldY);
        Format_(resized, depth + 1, canvas, false);
        m_formatting = true;
    }
    if (resized) ScrollTo(oldY);
    if (tail) ScrollTo(m_documentHeight);
    if (depth == 0) RestoreSelBounds(selStartItem, selEndItem, selStartPos, selEndPos);
    m_formatting = false;
    m_lastFormattedItem = GetLineCount() - 1;
    viewport()->update();
}

void TDocView::AdjustJumpsCoords() {
    for (TJumpInfo &j : m_layout.Jumps) {
        const TDrawLineInfo &dl = m_layout.DrawLines[static_cast<size_t>(j.DrawLineIndex)];
        j.Left = dl.Left;
        j.Top = dl.Top;
    }
}

void TDocView::AdjustChildrenCoords() {
    const auto &items = Items();
    for (const TDrawLineInfo &dl : m_layout.DrawLines) {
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
