/*
 * Maps a cursor id to a QCursor: the link hand is painted pixel by pixel from a character table,
 * while the other ids use Qt's stock shapes.
 */
#include "dvcursor.h"

#include <QImage>
#include <QPixmap>

namespace textview {

namespace {

// A 32 x 32 pointing hand: 'X' black, '.' white, blank transparent. The fingertip is the hot
// spot, at (6, 0).
const char *const kHand[] = {
    "     XX                         ", "    X..X                        ",
    "    X..X                        ", "    X..X                        ",
    "    X..X                        ", "    X..XXX                      ",
    "    X..X..XXX                   ", "    X..X..X..XX                 ",
    "    X..X..X..X.X                ", "XXX X..X..X..X..X               ",
    "X..XX........X..X               ", "X...X...........X               ",
    " X..............X               ", "  X.............X               ",
    "  X.............X               ", "   X...........X                ",
    "   X...........X                ", "    X.........X                 ",
    "    X.........X                 ", "    XXXXXXXXXXX                 ",
};

QCursor makeJumpCursor() {
    QImage image(32, 32, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, and blanks in the table are skipped below, so the
    // fill is what makes them transparent. The 20 table rows leave image rows 20 to 31 untouched
    // as well.
    image.fill(Qt::transparent);
    for (int y = 0; y < static_cast<int>(sizeof kHand / sizeof kHand[0]); ++y)
        for (int x = 0; x < 32 && kHand[y][x]; ++x) {
            // qRgb sets alpha to 255, so drawn pixels are fully opaque over the transparent fill.
            if (kHand[y][x] == 'X') image.setPixel(x, y, qRgb(0, 0, 0));
            if (kHand[y][x] == '.') image.setPixel(x, y, qRgb(255, 255, 255));
        }
    return QCursor(QPixmap::fromImage(image), 6, 0);
}

} // namespace

// The hand is rebuilt on each call, not cached. crDefault has no case of its own and takes the
// default branch.
QCursor cursorForId(int id) {
    switch (id) {
    case crJumpCursor:
        return makeJumpCursor();
    case crIBeam:
        return QCursor(Qt::IBeamCursor);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

} // namespace textview
