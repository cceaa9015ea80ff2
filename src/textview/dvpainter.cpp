/*
 * Paints a region of a laid-out document through QPainter: the background first, then the draw
 * lines that can touch the region. PaintDocument moves the region into document coordinates, gets
 * a range of draw lines from VisibleLines and passes those that meet the region to DrawDrawLine,
 * which chooses the drawing by the item's StyleNumber. A selection is a pair of draw line numbers
 * with offsets; SelectionParts turns it into runs of text, ObjectSelected into a yes or no for
 * objects. Drawing text also selects fonts into the shared measurer, so its current font may
 * differ afterwards.
 */
#include "dvpainter.h"

#include "dvrarechar.h"
#include "platform/codepage.h"
#include "platform/picture.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace textview {

namespace {

// A null pointer counts as no picture. DrawBack divides by the bitmap's width and height to number
// its tiles, so neither may be zero once this has said yes.
bool hasPicture(const QImage *bitmap) {
    return bitmap && !bitmap->isNull() && bitmap->width() > 0 && bitmap->height() > 0;
}

// Floor division: tiles left of or above the origin have negative numbers.
int floorDiv(int a, int b) {
    // Plain division rounds toward zero and would miss the tile that straddles the origin. With b
    // = 10, -1 gives -((1 + 9) / 10) = -1, -10 gives -1 too, and -11 gives -2. b must be positive.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Rows and columns are numbered from the pattern's origin, the last ones included; dx and dy say
// where in the pattern the painter's (0, 0) lies. With tiles 100 wide and dx = 250, columns 2 to 4
// land at x = -50, 50 and 150.
void tile(QPainter &p, const QImage &bitmap, int firstRow, int lastRow, int firstCol, int lastCol,
          int dx, int dy) {
    const int bw = bitmap.width(), bh = bitmap.height();
    for (int a = firstRow; a <= lastRow; ++a)
        for (int c = firstCol; c <= lastCol; ++c)
            p.drawImage(QPoint(c * bw - dx, a * bh - dy), bitmap);
}

// The image list's selected style: the image blended half and half with the selection colour,
// its transparent pixels left transparent.
QImage blendedWith(const QImage &image, const QColor &colour) {
    // Painting goes to this converted image, so the one in the image list stays unchanged. The
    // format carries the alpha that the composition mode below relies on.
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    QColor half = colour;
    // 128 of 255 is about one half: an opaque channel of 200 under a selection channel of 0 comes
    // out near 100.
    half.setAlpha(128);
    p.fillRect(out.rect(), half);
    return out;
}

void drawText(QPainter &painter, const TDVPaintInput &in, int index, const TDrawLineInfo &dl,
              const TLineInfo &item, QPoint at) {
    const TFontInfo &fi = in.Style->StyleOrBase(item.StyleNumber);
    painter.setFont(in.Fonts->PaintFont(fi));
    // Metrics and TextWidth answer for the measurer's current font, which the painter's setFont
    // does not touch, so the style must be selected before either is called.
    in.Fonts->SelectFont(fi);
    const int ascent = in.Fonts->Metrics().Ascent;
    // The jump number is looked up by item, not by segment, so a link wrapped over several lines
    // lights up as a whole. HoverJump is tested against -1 first because JumpNumberOf also returns
    // -1 for an item without a jump record, and the two would match.
    const bool hover = (item.StyleNumber == 4 || item.StyleNumber == 5) && in.HoverLit &&
                       in.HoverJump != -1 && in.Layout->JumpNumberOf(dl.ItemIndex) == in.HoverJump;
    const QColor colour = colorToQColor(
        hover ? in.Style->HoverColor
              : TextColorOn(*in.Style, item.StyleNumber, in.Palette, in.PictureBackground()),
        in.Palette);
    const std::string_view text = dl.Text(*in.Document);
    const int length = static_cast<int>(text.size());
    int x = at.x();
    const std::vector<TDVTextPart> parts =
        SelectionParts(index, length, in.SelStartNo, in.SelEndNo, in.SelStartOffs, in.SelEndOffs);
    for (size_t k = 0; k < parts.size(); ++k) {
        const TDVTextPart &part = parts[k];
        const std::string_view bytes =
            text.substr(static_cast<size_t>(part.From - 1), static_cast<size_t>(part.Length));
        // Only a selected part and the parts after another need their width.
        const bool measured = part.Selected || k + 1 < parts.size();
        const int w = measured ? in.Fonts->TextWidth(bytes.data(), part.Length) : 0;
        if (part.Selected) {
            painter.fillRect(QRect(x, at.y(), w, dl.Height),
                             colorToQColor(in.Style->SelColor, in.Palette));
            // A lit link keeps its hover colour inside the selection too.
            painter.setPen(hover ? colour : colorToQColor(in.Style->SelTextColor, in.Palette));
        } else {
            painter.setPen(colour);
        }
        // QPainter puts the text's baseline at the given point, so the ascent is added to the
        // segment's top.
        painter.drawText(QPoint(x, at.y() + ascent), platform::toQString(bytes));
        x += w;
    }
}

// A rare character from a font, in the body style's font and colour; selected, on the
// selection's background in its text colour, like the text around it.
bool drawRareChar(QPainter &painter, const TDVPaintInput &in, int index, const TLineInfo &item,
                  const QRect &box, const QRect &cell) {
    // Either false return sends DrawDrawLine on to the item's picture instead.
    if (!FontHasCodePoint(QzCodePoint(item))) return false;
    const TFontInfo &body = in.Style->StyleOrBase(in.Style->Tag);
    const QFont font = in.Fonts->PaintFont(body);
    QColor colour = colorToQColor(body.Color, in.Palette);
    if (ObjectSelected(index, in.SelStartNo, in.SelEndNo, in.SelStartOffs, in.SelEndOffs)) {
        painter.fillRect(box, colorToQColor(in.Style->SelColor, in.Palette));
        colour = colorToQColor(in.Style->SelTextColor, in.Palette);
    }
    return DrawRareChar(painter, item, cell, font, cell.top() + cell.height(), colour);
}

} // namespace

bool TDVPaintInput::PictureBackground() const {
    return hasPicture(BackgroundBitmap) && BackgroundStyle != bsNoBitmap;
}

// Positions are 1-based bytes and eo is exclusive. With length 10 and a selection on this line
// alone from so = 3 to eo = 6, the parts are 1-2 plain, 3-5 selected and 6-10 plain. Draw lines
// strictly between s and e are selected whole, and an empty text yields no parts.
std::vector<TDVTextPart> SelectionParts(int i, int length, int s, int e, int so, int eo) {
    std::vector<TDVTextPart> parts;
    // Runs must arrive in order and without overlap, since joining neighbours only adds lengths;
    // on a single line so must therefore not exceed eo. Clamping lets offsets outside the text,
    // such as 0, pass as its nearest end.
    auto add = [&](int from, int to, bool selected) { // positions from .. to - 1
        from = std::clamp(from, 1, length + 1);
        to = std::clamp(to, 1, length + 1);
        if (to <= from) return;
        // Neighbours of one state are one run: fewer measurements and text calls.
        if (!parts.empty() && parts.back().Selected == selected)
            parts.back().Length += to - from;
        else
            parts.push_back({from, to - from, selected});
    };
    if (s == -1 || e == -1 || i < s || i > e) {
        add(1, length + 1, false);
    } else if ((s < i && i < e) || (i == s && s != e && so <= 1) ||
               (i == e && e != s && eo > length)) {
        add(1, length + 1, true);
    } else if (i == s) {
        add(1, so, false);
        if (i == e && eo <= length) {
            add(so, eo, true);
            add(eo, length + 1, false);
        } else {
            add(so, length + 1, true);
        }
    } else { // i == e, below the start
        add(1, eo, true);
        add(eo, length + 1, false);
    }
    return parts;
}

// An object has only two offsets that matter: 0 before it and 1 after it. A selection that ends at
// 0 or starts at 1 on its line leaves it out; so = 0 with eo = 1 on the same line takes it in.
bool ObjectSelected(int i, int s, int e, int so, int eo) {
    if (s == -1 || e == -1 || i < s || i > e) return false;
    if (i == e && eo <= 0) return false;
    if (i == s && so >= 1) return false;
    return true;
}

// r is in client coordinates, but drawing assumes that the painter's (0, 0) is r's top left
// corner, so the caller must translate first.
void DrawBack(QPainter &painter, const TDVPaintInput &in, const QRect &r, int clientWidth,
              int clientHeight) {
    if (!in.Style) return;
    const QImage *bitmap = in.BackgroundBitmap;
    const QColor colour = colorToQColor(in.Style->Color, in.Palette);
    if (!in.PictureBackground()) {
        painter.fillRect(QRect(0, 0, r.width(), r.height()), colour);
        return;
    }
    // A picture with transparent parts shows the colour through them, never stale pixels.
    if (bitmap->hasAlphaChannel()) painter.fillRect(QRect(0, 0, r.width(), r.height()), colour);
    const int bw = bitmap->width(), bh = bitmap->height();
    const int right = r.left() + r.width(), bottom = r.top() + r.height(); // exclusive
    switch (in.BackgroundStyle) {
    case bsStretched:
        // The picture is scaled to the whole client area and shifted back by r's corner, so
        // regions painted separately fit together.
        painter.drawImage(QRect(-r.left(), -r.top(), clientWidth, clientHeight), *bitmap);
        break;
    case bsTiled:
        // Tiles are anchored to the client area's corner and stay put while the text scrolls; the
        // scrolled style below adds Origin, which anchors them to the document.
        tile(painter, *bitmap, floorDiv(r.top(), bh), floorDiv(bottom, bh), floorDiv(r.left(), bw),
             floorDiv(right, bw), r.left(), r.top());
        break;
    case bsTiledAndScrolled: {
        const int x0 = in.Origin.x(), y0 = in.Origin.y();
        tile(painter, *bitmap, floorDiv(y0 + r.top(), bh), floorDiv(y0 + bottom, bh),
             floorDiv(r.left() + x0, bw), floorDiv(right + x0, bw), x0 + r.left(), y0 + r.top());
        break;
    }
    case bsNoBitmap:
        break;
    }
}

// index numbers draw lines, as the selection does, not items. Style, Layout and Document must be
// set; PaintDocument checks them before calling.
void DrawDrawLine(QPainter &painter, const TDVPaintInput &in, int index, QPoint shift) {
    const auto &lines = in.Layout->DrawLines;
    const auto &items = in.Document->Items();
    if (index < 0 || index >= static_cast<int>(lines.size())) return;
    const TDrawLineInfo &dl = lines[static_cast<size_t>(index)];
    // A layout older than its items (between a deletion and the next formatting) draws nothing.
    if (dl.ItemIndex < 0 || dl.ItemIndex >= static_cast<int>(items.size())) return;
    const TLineInfo &item = items[static_cast<size_t>(dl.ItemIndex)];
    const QRect box(dl.Left + shift.x(), dl.Top + shift.y(), dl.Width, dl.Height);
    const QRect cell(box.topLeft(), QSize(dl.Width - 1, dl.Height - 1));
    switch (item.StyleNumber) {
    case kindQz:
        if (QzCodePoint(item) != 0 && drawRareChar(painter, in, index, item, box, cell)) break;
        // A graphic that failed to load leaves the background.
        DrawQzPicture(painter, item, cell);
        break;
    case kindPicture:
        // A picture's draw line is as wide as the picture: only the row below is allowance.
        if (item.Payload.Picture)
            item.Payload.Picture->draw(painter,
                                       QRect(box.topLeft(), QSize(dl.Width, dl.Height - 1)));
        break;
    case kindHotSpot:
    case kindBullet:
        if (item.Payload.ImageList)
            if (const QImage *img = item.Payload.ImageList->Image(item.ImageIndex)) {
                if (ObjectSelected(index, in.SelStartNo, in.SelEndNo, in.SelStartOffs,
                                   in.SelEndOffs))
                    painter.drawImage(
                        cell, blendedWith(*img, colorToQColor(in.Style->SelColor, in.Palette)));
                else
                    painter.drawImage(cell, *img);
            }
        break;
    case kindBreak: {
        // One screen pixel thick, 5 screen pixels below the line's top, from 5 right of its
        // left to 5 and the right margin left of the extent's end.
        const TScreenAndDevice &sad = in.SaD;
        // The width is kept at 1 or more because scaling can round it to 0 on a device below half
        // the screen's resolution. From 96 to 600 pixels per inch, 1 becomes 6 and 5 becomes 31.
        painter.setPen(QPen(colorToQColor(in.Style->StyleOrBase(0).Color, in.Palette),
                            std::max(1, sad.ScaleY(1))));
        const int y = dl.Top + sad.ScaleY(5) + shift.y();
        painter.drawLine(dl.Left + sad.ScaleX(5) + shift.x(), y,
                         in.XSize - sad.ScaleX(5 + in.RightMargin) + shift.x(), y);
        break;
    }
    case kindCheckPoint:
    case kindControl:
        break; // controls are child widgets and paint themselves
    default:
        drawText(painter, in, index, dl, item, box.topLeft());
        break;
    }
}

TDVLineRange VisibleLines(const std::vector<TDrawLineInfo> &lines, int top, int bottom) {
    const int count = static_cast<int>(lines.size());
    if (count == 0) return {};
    const int first = GetDrawLineNo(lines, top, dlnFirstVisible);
    bool below = false;
    int i = first;
    for (; i < count; ++i) {
        const TDrawLineInfo &dl = lines[static_cast<size_t>(i)];
        // Past the region's bottom, finish the visual line: it ends where Left stops growing.
        if (below && dl.Left <= lines[static_cast<size_t>(i - 1)].Left) break;
        if (dl.Top > bottom) below = true;
    }
    return {first, i};
}

// The background is painted even without a layout, document or fonts. Its translation is undone
// before the lines are drawn, since they are placed by shift in client coordinates.
void PaintDocument(QPainter &painter, const TDVPaintInput &in, const QRect &region) {
    if (!in.Style) {
        painter.fillRect(region, colorToQColor(clWindow, in.Palette));
        return;
    }
    painter.save();
    painter.translate(region.topLeft());
    DrawBack(painter, in, region, in.ClientSize.width(), in.ClientSize.height());
    painter.restore();
    if (!in.Layout || !in.Document || !in.Fonts) return;
    const auto &lines = in.Layout->DrawLines;
    const QPoint shift = -in.Origin;
    const TDVLineRange range =
        VisibleLines(lines, region.top() + in.Origin.y(), region.bottom() + in.Origin.y());
    painter.save();
    painter.setClipRect(region, Qt::IntersectClip);
    painter.setBackgroundMode(Qt::TransparentMode);
    for (int i = range.First; i < range.End; ++i) {
        const TDrawLineInfo &dl = lines[static_cast<size_t>(i)];
        // Only a rule (to the extent's right end) and a rare character drawn from a font (by
        // its descent) reach beyond their boxes.
        QRect box(dl.Left + shift.x(), dl.Top + shift.y(), dl.Width, dl.Height);
        const TLineInfo *item = dl.ItemIndex >= 0 && dl.ItemIndex < in.Document->Count()
                                    ? &in.Document->Item(dl.ItemIndex)
                                    : nullptr;
        if (item && QzCodePoint(*item) != 0) box.setHeight(box.height() + RareCharOverhang(box));
        // The range reaches back two visual lines and past the bottom, so boxes are tested one by
        // one. A rule skips the test because its right end comes from XSize, not from its box.
        if (box.intersects(region) || (item && item->StyleNumber == kindBreak))
            DrawDrawLine(painter, in, i, shift);
    }
    painter.restore();
}

void PaintStyleMissing(QPainter &painter, const QRect &clip, const QRect &client,
                       const QPalette &palette) {
    painter.save();
    painter.fillRect(clip, colorToQColor(clWindow, palette));
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    painter.setFont(f);
    const QColor text = colorToQColor(clWindowText, palette);
    painter.setPen(text);
    painter.drawText(QPoint(1, 1 + painter.fontMetrics().ascent()),
                     QStringLiteral("Error: style is not assigned"));
    painter.setBrush(Qt::NoBrush);
    // The outline falls one pixel beyond the rectangle's width and height, so both are reduced by
    // 1 to keep the right and bottom edges inside the client area.
    painter.drawRect(client.adjusted(0, 0, -1, -1));
    painter.restore();
}

} // namespace textview
