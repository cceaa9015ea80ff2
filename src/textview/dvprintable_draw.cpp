// TPrintableDV: drawing a page onto any canvas, and the page preview.
#include "dvprintable.h"

#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace textview {

namespace {

// A canvas's pixels per inch; a painter without a device draws at the printer's.
int canvasPpi(const QPainter &canvas, bool horizontal, int fallback) {
    const QPaintDevice *d = canvas.device();
    const int v = d ? (horizontal ? d->logicalDpiX() : d->logicalDpiY()) : 0;
    return v > 0 ? v : fallback;
}

} // namespace

const QImage &TPrintableDV::pageBackground() {
    const TScreenAndDevice &sad = ScreenAndDevice();
    const int w = std::max(1, MulDiv(m_pageWidth, sad.ScreenPpiX, sad.DevicePpiX));
    const int h = std::max(1, MulDiv(m_pageHeight, sad.ScreenPpiY, sad.DevicePpiY));
    if (m_backgroundValid && m_background.size() == QSize(w, h)) return m_background;

    m_background = QImage(w, h, QImage::Format_RGB32);
    QPainter p(&m_background);
    // Under a picture with transparent parts lies the view's colour, as on the screen.
    p.fillRect(m_background.rect(), colorToQColor(Style()->Color, QGuiApplication::palette()));
    const QImage &pic = BackgroundBitmap();
    if (BackgroundStyle() == bsStretched) {
        p.drawImage(m_background.rect(), pic);
    } else {
        // Tiled from the text area's corner on every page.
        for (int y = 0; y < h; y += pic.height())
            for (int x = 0; x < w; x += pic.width())
                p.drawImage(x, y, pic);
    }
    p.end();
    m_backgroundValid = true;
    return m_background;
}

void TPrintableDV::DrawPage(int pageNo, QPainter &canvas) {
    checkPage(pageNo);
    if (!canvas.isActive()) return;
    const TScreenAndDevice &sad = ScreenAndDevice();
    const int px = sad.DevicePpiX, py = sad.DevicePpiY;
    const int cx = canvasPpi(canvas, true, px), cy = canvasPpi(canvas, false, py);
    // Printer pixels to the canvas's.
    const auto X = [&](int v) { return MulDiv(v, cx, px); };
    const auto Y = [&](int v) { return MulDiv(v, cy, py); };
    const QPalette pal = QGuiApplication::palette();

    canvas.save();
    // The page's furniture: the background of the text area.
    const TDVPageMargins &m = m_marginsPx;
    const QRect area(QPoint(X(m.Left), Y(m.Top)),
                     QPoint(X(m.Left + m_pageWidth) - 1, Y(m.Top + m_pageHeight) - 1));
    // Tiles that scroll with the text would start at a different place on every page.
    if (m_backgroundStyle == bsTiledAndScrolled) {
        m_backgroundStyle = bsTiled;
        m_backgroundValid = false;
    }
    if (BackgroundStyle() != bsNoBitmap && !BackgroundBitmap().isNull())
        canvas.drawImage(area, pageBackground());
    else
        canvas.fillRect(area, colorToQColor(Style()->Color, pal));

    // The page's draw lines, painted as the screen paints them: in printer pixels, shifted to
    // the page and scaled to the canvas, within the text area.
    TDVPaintInput in;
    in.Document = m_doc;
    in.Layout = &m_layout;
    in.Style = Style();
    in.Fonts = m_fonts;
    in.XSize = m_pageWidth;
    in.RightMargin = RightMargin;
    in.SaD = sad;
    in.Palette = pal;
    // Not drawn from here (the page's background is above), but the text's colours follow it.
    in.BackgroundBitmap = &BackgroundBitmap();
    in.BackgroundStyle = BackgroundStyle();
    const TDVPageInfo &page = Pages[static_cast<size_t>(pageNo - 1)];
    const auto &lines = DrawLines();
    const size_t first = static_cast<size_t>(std::max(0, page.StartDrawLine));
    const size_t end = pageNo < GetPagesCount()
                           ? static_cast<size_t>(Pages[static_cast<size_t>(pageNo)].StartDrawLine)
                           : lines.size();
    canvas.setClipRect(area, Qt::IntersectClip);
    if (cx != px || cy != py) canvas.scale(double(cx) / px, double(cy) / py);
    canvas.setBackgroundMode(Qt::TransparentMode);
    const QPoint shift(m.Left, m.Top - page.StartY);
    if (in.Fonts)
        for (size_t i = first; i < end && i < lines.size(); ++i)
            DrawDrawLine(canvas, in, static_cast<int>(i), shift);
    canvas.restore();
}

void TPrintableDV::MakePreview(int pageNo, QImage &bitmap) {
    checkPage(pageNo);
    const TScreenAndDevice &sad = ScreenAndDevice();
    const TDVPageMargins &m = m_marginsPx;
    const QSize size(
        std::max(1, MulDiv(m_pageWidth + m.Left + m.Right, sad.ScreenPpiX, sad.DevicePpiX)),
        std::max(1, MulDiv(m_pageHeight + m.Top + m.Bottom, sad.ScreenPpiY, sad.DevicePpiY)));
    // A painter cannot draw on indexed or monochrome images.
    if (bitmap.size() != size || bitmap.depth() < 16) bitmap = QImage(size, QImage::Format_RGB32);
    // The image's resolution is what DrawPage scales to.
    bitmap.setDotsPerMeterX(qRound(sad.ScreenPpiX / 0.0254));
    bitmap.setDotsPerMeterY(qRound(sad.ScreenPpiY / 0.0254));
    bitmap.fill(Qt::white);
    QPainter p(&bitmap);
    DrawPage(pageNo, p);
}

} // namespace textview
