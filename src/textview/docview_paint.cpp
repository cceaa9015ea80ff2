// TDocView: painting the damaged part of the view through an off-screen image.
#include "docview.h"

#include "dvpainter.h"

#include <QPaintEvent>
#include <QPainter>

namespace textview {

void TDocView::paintEvent(QPaintEvent *e) {
    const QRect r = e->rect();
    if (r.isEmpty()) return;
    QPainter screen(viewport());
    if (!m_style) {
        screen.fillRect(r, colorToQColor(clWindow, palette()));
        QFont f(QStringLiteral("MS Sans Serif"));
        f.setPointSize(8);
        screen.setFont(f);
        screen.setPen(colorToQColor(clWindowText, palette()));
        screen.drawText(QPoint(1, 1 + screen.fontMetrics().ascent()),
                        QStringLiteral("Error: style is not assigned"));
        screen.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
        return;
    }
    // Drawing into an image the size of the damage and copying it in one step never flickers.
    const qreal dpr = viewport()->devicePixelRatioF();
    QImage image(r.size() * dpr, QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    {
        QPainter p(&image);
        p.translate(-r.topLeft());
        TDVPaintInput in;
        in.Items = &Items();
        in.Layout = &m_layout;
        in.Style = m_style;
        auto *qt = dynamic_cast<TDVQtMeasurer *>(m_measurer.get());
        TDVQtMeasurer fallback;
        in.Fonts = qt ? qt : &fallback;
        in.XSize = XSize();
        in.RightMargin = RightMargin;
        in.Palette = palette();
        in.Origin = QPoint(HPos(), VPos() * VSmallStep());
        PaintDocument(p, in, r);
    }
    screen.drawImage(r.topLeft(), image);
}

} // namespace textview
