// TDocView: painting the damaged part of the view through an off-screen image.
#include "docview.h"

#include "dvpainter.h"
#include "dvsmooth.h"

#include <QPaintEvent>
#include <QPainter>

namespace textview {

int TDocView::GetFirstLineVisible() const {
    if (DrawLines().empty()) return -1;
    const int i = GetDrawLineNo(DrawLines(), documentY0(), dlnFirstVisible);
    return DrawLines()[static_cast<size_t>(i)].ItemIndex;
}

int TDocView::GetLastLineVisible() const {
    if (DrawLines().empty()) return -1;
    const int i = GetDrawLineNo(DrawLines(), ClientHeight() + documentY0(), dlnLastVisible);
    return DrawLines()[static_cast<size_t>(i)].ItemIndex;
}

TDVPaintInput TDocView::PaintInput() const {
    TDVPaintInput in = PaintInputOf(*m_doc, m_view, m_view.Viewport, *m_measurer, palette());
    // The scroller's extent, and the client area as the widget has it now: a hidden view is
    // resized before its state hears of it.
    in.XSize = XSize();
    in.ClientSize = QSize(ClientWidth(), ClientHeight());
    in.HoverJump = HoverJump;
    in.HoverLit = HoverLit;
    return in;
}

QImage TDocView::PaintToImage(const QRect &region) const {
    if (region.isEmpty()) return QImage();
    const qreal dpr = viewport()->devicePixelRatioF();
    QImage image(region.size() * dpr, QImage::Format_RGB32);
    if (image.isNull()) return image; // too large to allocate: nothing to show
    image.setDevicePixelRatio(dpr);
    QPainter p(&image);
    p.translate(-region.topLeft());
    if (!m_style) {
        PaintStyleMissing(p, region, viewport()->rect(), palette());
        return image;
    }
    PaintDocument(p, PaintInput(), region);
    p.end();
    if (Smooth) SmoothCanvas(image);
    return image;
}

void TDocView::paintEvent(QPaintEvent *e) {
    const QRect r = e->rect() & viewport()->rect();
    if (r.isEmpty()) return;
    // Drawing into an image the size of the damage and copying it in one step never flickers.
    const QImage image = PaintToImage(r);
    if (image.isNull()) return;
    QPainter screen(viewport());
    screen.drawImage(r.topLeft(), image);
}

} // namespace textview
