#include "dvpainter.h"

#include "platform/codepage.h"
#include "platform/picture.h"

#include <QPainter>

namespace textview {

void PaintDocument(QPainter &painter, const TDVPaintInput &in, const QRect &region) {
    painter.fillRect(region, colorToQColor(in.Style ? in.Style->Color : clWindow, in.Palette));
    if (!in.Style || !in.Layout || !in.Items || !in.Fonts) return;
    const auto &lines = in.Layout->DrawLines;
    const auto &items = *in.Items;
    if (lines.empty()) return;
    const int dx = -in.Origin.x(), dy = -in.Origin.y();
    const int docBottom = region.bottom() + in.Origin.y();
    const size_t count = lines.size();
    size_t i =
        static_cast<size_t>(GetDrawLineNo(lines, region.top() + in.Origin.y(), dlnFirstVisible));
    bool belowRegion = false;
    painter.setBackgroundMode(Qt::TransparentMode);
    for (; i < count; ++i) {
        const TDrawLineInfo &dl = lines[i];
        // Past the region's bottom, finish the visual line: it ends where Left stops growing.
        if (belowRegion && dl.Left <= lines[i - 1].Left) break;
        if (dl.Top > docBottom) belowRegion = true;
        const QRect box(dl.Left + dx, dl.Top + dy, dl.Width, dl.Height);
        if (!box.intersects(region)) continue;
        const TLineInfo &item = items[static_cast<size_t>(dl.ItemIndex)];
        switch (item.StyleNumber) {
        case kindQz:
        case kindPicture:
            if (item.Payload.Picture) item.Payload.Picture->draw(painter, box);
            break;
        case kindHotSpot:
        case kindBullet:
            if (item.Payload.ImageList)
                if (const QImage *img = item.Payload.ImageList->Image(item.ImageIndex))
                    painter.drawImage(box.topLeft(), *img);
            break;
        case kindBreak: {
            painter.setPen(colorToQColor(in.Style->StyleOrBase(0).Color, in.Palette));
            const int y = dl.Top + 5 + dy;
            painter.drawLine(dl.Left + 5 + dx, y, in.XSize - 5 - in.RightMargin + dx, y);
            break;
        }
        case kindCheckPoint:
        case kindControl:
            break;
        default: {
            const TFontInfo &fi = in.Style->StyleOrBase(item.StyleNumber);
            in.Fonts->SelectFont(fi);
            painter.setFont(in.Fonts->CurrentFont());
            painter.setPen(colorToQColor(fi.Color, in.Palette));
            painter.drawText(QPoint(box.left(), box.top() + in.Fonts->Metrics().Ascent),
                             platform::toQString(dl.Text(items)));
            break;
        }
        }
    }
}

} // namespace textview
