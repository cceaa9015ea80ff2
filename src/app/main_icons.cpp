// The pictures of the main window's commands. Each is drawn on a 16-unit grid, strokes on pixel
// centres and fills on whole pixels, so that the 16-pixel picture and the 32-pixel one (the grid
// doubled) both fall on whole pixels and stay sharp.
#include "main_parts.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Every shape below expects a painter already scaled to the 16-unit grid and paints straight over
// what is there, so the order of calls is the order of layers. Each helper sets the pen and brush
// it needs and does not put the old ones back; a caller that strokes something after a helper has
// to set its own.
const QColor kInk(0x30, 0x30, 0x30);
const QColor kBlue(0x2a, 0x6e, 0xbb);
const QColor kLightBlue(0xbf, 0xdc, 0xf5);
const QColor kYellow(0xe8, 0xb8, 0x30);
const QColor kRed(0xc0, 0x30, 0x30);
const QColor kGreen(0x3a, 0x9a, 0x3a);
const QColor kBrown(0x9a, 0x6a, 0x3a);

QPen ink(const QColor &c = kInk, qreal width = 1) {
    return QPen(c, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
}

// A window: white inside, a blue caption two units high, a dark frame.
void window(QPainter &p, int x, int y, int w, int h) {
    p.fillRect(QRect(x, y, w, h), Qt::white);
    // Three units are filled because the frame drawn last covers the top one, which leaves two of
    // blue.
    p.fillRect(QRect(x, y, w, 3), kBlue);
    p.setPen(ink());
    p.setBrush(Qt::NoBrush);
    // Half a unit in and one unit smaller, so the stroke stays inside the given box: x = 1 and w =
    // 14 give a line centred on 1.5 and 14.5, covering 1 to 15.
    p.drawRect(QRectF(x + 0.5, y + 0.5, w - 1, h - 1));
}

// The tree of a catalog: a stem and three branches ending in leaves.
void tree(QPainter &p, int x, int y) {
    p.setPen(ink());
    p.drawLine(QPointF(x + 0.5, y + 0.5), QPointF(x + 0.5, y + 8.5));
    for (int i = 0; i < 3; ++i) {
        // The branches lie 2.5, 5.5 and 8.5 below y, the last one at the foot of the stem. Each
        // leaf is a 3-unit square centred on its branch: with y = 3 the first branch is at 5.5 and
        // its leaf covers 4 to 7. The leaves touch one another, so the differing colour of the
        // middle one is what separates them.
        const qreal by = y + 2.5 + i * 3;
        p.drawLine(QPointF(x + 0.5, by), QPointF(x + 2.5, by));
        p.fillRect(QRect(x + 3, static_cast<int>(by) - 1, 3, 3), i == 1 ? kYellow : kBlue);
    }
}

// A bold letter A in strokes, in a box from (x, y) of w by h.
void letterA(QPainter &p, qreal x, qreal y, qreal w, qreal h, const QColor &c) {
    QPainterPath a;
    a.moveTo(x, y + h);
    a.lineTo(x + w / 2, y);
    a.lineTo(x + w, y + h);
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(a);
    // At 0.62 of the height the centres of the legs are 0.19 w in from the sides. The bar begins
    // at a quarter of the width, still under the 2-unit stroke of the leg, so no gap shows and
    // nothing sticks out.
    p.drawLine(QPointF(x + w / 4, y + h * 0.62), QPointF(x + w * 3 / 4, y + h * 0.62));
}

// A landscape picture in a frame.
void picture(QPainter &p, int x, int y, int w, int h) {
    // Sky, hill, sun and frame go down in this order; the frame comes last to cover the ragged
    // edges of the hill. The hill rises up to 6 units from the bottom and the sun takes units 1 to
    // 4 from the top, whatever the box, so a much lower box would make them collide.
    p.fillRect(QRect(x, y, w, h), kLightBlue);
    QPainterPath hill;
    hill.moveTo(x, y + h);
    hill.lineTo(x, y + h - 3);
    hill.lineTo(x + w / 3.0, y + h - 6);
    hill.lineTo(x + w * 2 / 3.0, y + h - 3);
    hill.lineTo(x + w, y + h - 5);
    hill.lineTo(x + w, y + h);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawPath(hill);
    p.setBrush(kYellow);
    p.drawEllipse(QRectF(x + w - 5, y + 1, 3, 3));
    p.setPen(ink());
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(x + 0.5, y + 0.5, w - 1, h - 1));
}

// x, y and d place the lens; the handle follows from them. On the diagonal the rim lies at about
// 0.85 d, so a handle starting at 0.9 d meets it, and it ends at 1.45 d: for x = 1.5 and d = 8 it
// runs from 8.7 to 13.1, plus the round cap.
void magnifier(QPainter &p, qreal x, qreal y, qreal d) {
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(kLightBlue);
    p.drawEllipse(QRectF(x, y, d, d));
    p.setPen(QPen(kBrown, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(x + d * 0.9, y + d * 0.9), QPointF(x + d * 1.45, y + d * 1.45));
}

// Here (x, y) is the middle of the tail, not a corner. The arrow reaches 6 units to the right and
// 3 up and down, so whole numbers for x and y keep its straight edges on whole pixels.
void arrowRight(QPainter &p, qreal x, qreal y, const QColor &c) {
    QPainterPath a;
    a.moveTo(x, y - 1);
    a.lineTo(x + 3, y - 1);
    a.lineTo(x + 3, y - 3);
    a.lineTo(x + 6, y);
    a.lineTo(x + 3, y + 3);
    a.lineTo(x + 3, y + 1);
    a.lineTo(x, y + 1);
    a.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(a);
}

// The outline is built on whole units and moved by half a unit when drawn, which puts the stroke
// on pixel centres. With the stroke the ribbon takes 8 by 14 units from (x, y).
void ribbon(QPainter &p, int x, int y) {
    QPainterPath r;
    r.moveTo(x, y);
    r.lineTo(x + 7, y);
    r.lineTo(x + 7, y + 13);
    r.lineTo(x + 3.5, y + 9.5);
    r.lineTo(x, y + 13);
    r.closeSubpath();
    p.setPen(ink(kRed.darker(140)));
    p.setBrush(kRed);
    p.drawPath(r.translated(0.5, 0.5));
}

// The disc with its outline covers 1 to 15 and is centred on 8, which is why the white marks put
// on it are 2 units wide and start at 7.
void circleSign(QPainter &p, const QColor &c) {
    p.setPen(ink(c.darker(130)));
    p.setBrush(c);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
}

void draw(QPainter &p, TPicture picture16) {
    // There is no default: a picture added to the enumeration without a case here would give a
    // fully transparent icon, not an empty one.
    switch (picture16) {
    case TPicture::None:
        break;
    case TPicture::Font:
        letterA(p, 3, 2, 10, 10, kInk);
        p.fillRect(QRect(2, 13, 12, 2), kRed);
        break;
    case TPicture::Background:
        picture(p, 1, 2, 14, 12);
        break;
    case TPicture::TocFont:
        tree(p, 1, 3);
        letterA(p, 8, 4, 7, 8, kInk);
        p.fillRect(QRect(7, 13, 9, 2), kRed);
        break;
    case TPicture::TocBackground:
        picture(p, 4, 4, 12, 11);
        // Clears the corner of the landscape that the tree would otherwise be drawn on. The block
        // ends at 7 across and 11 down, exactly where the leaves of a tree at (1, 1) end.
        p.fillRect(QRect(0, 0, 7, 11), Qt::white);
        tree(p, 1, 1);
        break;
    case TPicture::Exit:
        p.fillRect(QRect(2, 1, 8, 14), kBrown);
        p.setPen(ink());
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(2.5, 1.5, 7, 13));
        p.fillRect(QRect(7, 8, 1, 2), kYellow);
        arrowRight(p, 9, 8, kRed);
        break;
    case TPicture::About:
        circleSign(p, kBlue);
        p.fillRect(QRect(7, 4, 2, 2), Qt::white);
        p.fillRect(QRect(7, 7, 2, 5), Qt::white);
        break;
    case TPicture::Help: {
        circleSign(p, kBlue);
        QPainterPath q;
        q.moveTo(5.5, 6);
        // The arc starts at 180 degrees, the point (5.5, 6) already moved to, so no joining line
        // appears. The negative sweep runs clockwise over the top and the right side to the bottom
        // at (8, 8.5), from where the stem goes down to 10, one unit above the dot.
        q.arcTo(QRectF(5.5, 3.5, 5, 5), 180, -270);
        q.lineTo(8, 10);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(q);
        p.fillRect(QRect(7, 11, 2, 2), Qt::white);
        break;
    }
    case TPicture::Cascade:
        // Back to front: each window hides part of the one before it.
        window(p, 0, 0, 10, 8);
        window(p, 3, 3, 10, 8);
        window(p, 6, 6, 10, 9);
        break;
    case TPicture::TileHorizontal:
        window(p, 1, 1, 14, 7);
        window(p, 1, 8, 14, 7);
        break;
    case TPicture::TileVertical:
        window(p, 1, 1, 7, 14);
        window(p, 8, 1, 7, 14);
        break;
    case TPicture::ShowToc:
        window(p, 1, 1, 14, 14);
        tree(p, 3, 5);
        break;
    case TPicture::ShowSearch:
        window(p, 1, 1, 14, 14);
        p.fillRect(QRect(3, 6, 6, 1), kInk);
        p.fillRect(QRect(3, 9, 5, 1), kInk);
        p.fillRect(QRect(3, 12, 6, 1), kInk);
        magnifier(p, 8.5, 5.5, 4.5);
        break;
    case TPicture::AutoScroll: {
        p.fillRect(QRect(3, 1, 10, 14), Qt::white);
        p.setPen(ink());
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(3.5, 1.5, 9, 13));
        QPainterPath v;
        for (int i = 0; i < 2; ++i) {
            // Each moveTo starts a separate chevron in the same path, the second 4 units lower.
            // The empty brush set for the sheet is still in force and keeps them from being
            // filled.
            v.moveTo(5, 4 + i * 4);
            v.lineTo(8, 7 + i * 4);
            v.lineTo(11, 4 + i * 4);
        }
        p.setPen(QPen(kGreen, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.drawPath(v);
        break;
    }
    case TPicture::Open: {
        QPainterPath back;
        back.moveTo(1.5, 13.5);
        back.lineTo(1.5, 3.5);
        back.lineTo(5.5, 3.5);
        back.lineTo(6.5, 4.5);
        back.lineTo(12.5, 4.5);
        back.lineTo(12.5, 13.5);
        back.closeSubpath();
        p.setPen(ink());
        p.setBrush(kYellow.darker(115));
        p.drawPath(back);
        // The front flap shares its bottom edge with the back and is drawn over it; the pen is
        // kept, only the brush changes.
        QPainterPath front;
        front.moveTo(1.5, 13.5);
        front.lineTo(4.5, 7.5);
        front.lineTo(15.5, 7.5);
        front.lineTo(12.5, 13.5);
        front.closeSubpath();
        p.setBrush(kYellow);
        p.drawPath(front);
        break;
    }
    case TPicture::Print:
        p.fillRect(QRect(4, 1, 8, 6), Qt::white);
        p.setPen(ink());
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        // The body hides the lower end of the sheet going in, and the sheet coming out is then
        // laid over the body. fillRect leaves pen and brush alone, so the three frames share the
        // ones set above.
        p.fillRect(QRect(1, 6, 14, 6), QColor(0xa0, 0xa0, 0xa0));
        p.drawRect(QRectF(1.5, 6.5, 13, 5));
        p.fillRect(QRect(11, 8, 2, 1), kGreen);
        p.fillRect(QRect(4, 10, 8, 5), Qt::white);
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
        break;
    case TPicture::Smooth: {
        QPainterPath s;
        s.moveTo(1.5, 11.5);
        s.cubicTo(5, 1, 11, 15, 14.5, 4.5);
        p.setPen(QPen(kBlue, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(s);
        break;
    }
    case TPicture::Find:
        magnifier(p, 1.5, 1.5, 8);
        break;
    case TPicture::FindNext:
        magnifier(p, 1.5, 1.5, 7);
        arrowRight(p, 9, 12, kGreen);
        break;
    case TPicture::BookmarkAdd:
        ribbon(p, 2, 1);
        p.fillRect(QRect(10, 10, 6, 2), kGreen);
        p.fillRect(QRect(12, 8, 2, 6), kGreen);
        break;
    case TPicture::BookmarkGo:
        ribbon(p, 2, 1);
        arrowRight(p, 9, 10, kGreen);
        break;
    }
}

// Where the desktop's theme has a picture meant for the command.
const char *themeName(TPicture picture) {
    switch (picture) {
    case TPicture::Font:
        return "preferences-desktop-font";
    case TPicture::Exit:
        return "application-exit";
    case TPicture::About:
        return "help-about";
    case TPicture::Help:
        return "help-contents";
    case TPicture::Open:
        return "document-open";
    case TPicture::Print:
        return "document-print";
    case TPicture::Find:
        return "edit-find";
    case TPicture::BookmarkAdd:
        return "bookmark-new";
    default:
        return nullptr;
    }
}

} // namespace

// None gives a null icon, so the command shows no picture at all. Otherwise the same drawing is
// made twice, at scale 1 and scale 2, and Qt picks the fitting size.
QIcon DrawnCommandIcon(TPicture picture) {
    QIcon icon;
    if (picture == TPicture::None) return icon;
    for (const int size : {16, 32}) {
        QPixmap pm(size, size);
        // A new pixmap has undefined contents; without this the unpainted parts would show
        // rubbish.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 16.0, size / 16.0);
        draw(p, picture);
        // Painting has to be finished before the pixmap is handed over, and the painter would
        // otherwise live until the end of the loop body.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

// The theme's picture is preferred where a name exists; the drawn one serves as the fallback if
// the theme lacks it, and alone where themeName gives nullptr.
QIcon CommandIcon(TPicture picture) {
    const QIcon drawn = DrawnCommandIcon(picture);
    const char *name = themeName(picture);
    return name ? QIcon::fromTheme(QLatin1String(name), drawn) : drawn;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // This drawing has a grid of 32 units, not 16: the 16-pixel picture is at scale 0.5, the
        // 48-pixel one at 1.5.
        p.scale(size / 32.0, size / 32.0);
        // The cover, then two pages rising from the spine, then lines of text.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x8a, 0x1c, 0x1c));
        p.drawRoundedRect(QRectF(1, 6, 30, 22), 2, 2);
        // One page is described and side mirrors it about the spine at x = 16: the outer edge
        // falls at 2 for -1 and at 30 for 1. The page tops curve up to between 3 and 6, above the
        // cover's edge at 6.
        for (const int side : {-1, 1}) {
            QPainterPath page;
            page.moveTo(16, 26);
            page.cubicTo(16 + side * 5, 23, 16 + side * 10, 23, 16 + side * 14, 25);
            page.lineTo(16 + side * 14, 5);
            page.cubicTo(16 + side * 10, 3, 16 + side * 5, 3, 16, 6);
            page.closeSubpath();
            p.setPen(QPen(QColor(0x60, 0x50, 0x40), 0.8));
            p.setBrush(QColor(0xfb, 0xf6, 0xe8));
            p.drawPath(page);
            p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1.2, Qt::SolidLine, Qt::RoundCap));
            for (int line = 0; line < 4; ++line) {
                // Lines at 9, 13, 17 and 21, between the curved top and bottom of the page.
                const qreal y = 9 + line * 4;
                p.drawLine(QPointF(16 + side * 3.5, y), QPointF(16 + side * 11.5, y));
            }
        }
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}
