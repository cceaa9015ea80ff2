// TPrintableDV: drawing a page onto any canvas, and the page preview.
#include "ptbldv.h"

#include "dvqtmeasure.h"
#include "dvrarechar.h"
#include "platform/codepage.h"
#include "platform/picture.h"

#include <QFontMetrics>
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

// The painter's font for a text style at the canvas's resolution, made once per style.
class PageFonts {
public:
    explicit PageFonts(int ppiY) : m_ppiY(ppiY) {}
    const QFont &Font(const TFontInfo &fi, int &ascent) {
        for (const Entry &e : m_entries)
            if (e.info == fi) {
                ascent = e.ascent;
                return e.font;
            }
        QFont f = TDVQtMeasurer::MakeFont(fi, m_ppiY);
        const int a = QFontMetrics(f).ascent();
        m_entries.push_back({fi, f, a});
        ascent = a;
        return m_entries.back().font;
    }

private:
    struct Entry {
        TFontInfo info;
        QFont font;
        int ascent;
    };
    int m_ppiY;
    std::vector<Entry> m_entries;
};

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
    // Printer pixels, and screen pixels, to the canvas's.
    const auto X = [&](int v) { return MulDiv(v, cx, px); };
    const auto Y = [&](int v) { return MulDiv(v, cy, py); };
    const auto SX = [&](int v) { return MulDiv(v, cx, sad.ScreenPpiX); };
    const auto SY = [&](int v) { return MulDiv(v, cy, sad.ScreenPpiY); };
    const TDVStyle &style = *Style();
    const QPalette pal = QGuiApplication::palette();

    canvas.save();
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
        canvas.fillRect(area, colorToQColor(style.Color, pal));

    const TDVPageInfo &page = Pages[static_cast<size_t>(pageNo - 1)];
    const auto &lines = DrawLines();
    const TDVDocument &doc = *m_doc;
    const auto &items = doc.Items();
    const size_t first = static_cast<size_t>(std::max(0, page.StartDrawLine));
    const size_t end = pageNo < GetPagesCount()
                           ? static_cast<size_t>(Pages[static_cast<size_t>(pageNo)].StartDrawLine)
                           : lines.size();
    PageFonts fonts(cy);
    canvas.setBackgroundMode(Qt::TransparentMode);
    for (size_t i = first; i < end && i < lines.size(); ++i) {
        const TDrawLineInfo &dl = lines[i];
        // A source changed behind the printing view's back leaves draw lines without items.
        if (dl.ItemIndex < 0 || static_cast<size_t>(dl.ItemIndex) >= items.size()) continue;
        const TLineInfo &item = items[static_cast<size_t>(dl.ItemIndex)];
        const int x = dl.Left + m.Left;
        const int y = dl.Top - page.StartY + m.Top;
        switch (item.StyleNumber) {
        case kindQz: {
            const QRect cell(X(x), Y(y), SX(style.Width), SY(style.Height));
            if (QzCodePoint(item) != 0) {
                const TFontInfo &body = style.StyleOrBase(style.Tag);
                int ascent = 0;
                const QFont &font = fonts.Font(body, ascent);
                // The cell's bottom is the baseline of the text beside it.
                if (DrawRareChar(canvas, item, cell, font, cell.top() + cell.height(),
                                 colorToQColor(body.Color, pal)))
                    break;
            }
            DrawQzPicture(canvas, item, cell);
            break;
        }
        case kindPicture:
            if (const platform::Picture *pic = item.Payload.Picture)
                pic->draw(canvas, QRect(X(x), Y(y), SX(pic->width()), SY(pic->height())));
            break;
        case kindHotSpot:
        case kindBullet:
            if (const TDVImageList *list = item.Payload.ImageList)
                if (const QImage *img = list->Image(item.ImageIndex))
                    canvas.drawImage(QRect(X(x), Y(y), SX(list->Width()), SY(list->Height())),
                                     *img);
            break;
        case kindBreak: {
            // One screen pixel thick, like the rule on the screen.
            canvas.setPen(QPen(colorToQColor(style.StyleOrBase(0).Color, pal), std::max(1, SY(1))));
            const int ry = Y(y + sad.ScaleY(5));
            canvas.drawLine(X(x + sad.ScaleX(5)), ry,
                            X(m_pageWidth + m.Left - sad.ScaleX(RightMargin + 5)), ry);
            break;
        }
        case kindCheckPoint:
        case kindControl:
            break;
        default: {
            const TFontInfo &fi = style.StyleOrBase(item.StyleNumber);
            int ascent = 0;
            canvas.setFont(fonts.Font(fi, ascent));
            canvas.setPen(colorToQColor(fi.Color, pal));
            canvas.drawText(QPoint(X(x), Y(y) + ascent), platform::toQString(dl.Text(doc)));
            break;
        }
        }
    }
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
