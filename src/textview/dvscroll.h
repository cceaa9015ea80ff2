#pragma once
// The scrolling base of the text view: positions, scroll bars, scrolling keys and the wheel, and
// child controls that move with the document.
//
// The vertical position counts in units of VSmallStep pixels; the horizontal one in pixels. Both
// are full integers, however long the document. Positions, unit and extents are kept in a
// viewport (dvview.h): the scroller's own, or the one of the state a text view shows.

#include "dvview.h"

#include <QAbstractScrollArea>

#include <functional>

class QScrollBar;

namespace textview {

class TDVScroller : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TDVScroller(QWidget *parent = nullptr);

    int VPos() const { return m_vp->VPos; }
    int HPos() const { return m_vp->HPos; }
    int VSmallStep() const { return m_vp->VSmallStep; }
    int XSize() const { return m_vp->XSize; }
    int YSize() const { return m_vp->YSize; }
    int WheelStep() const { return m_wheelStep; }
    void SetWheelStep(int units) { m_wheelStep = units; }
    bool Tracking() const { return m_tracking; }
    void SetTracking(bool on);
    bool VScrollVisible() const { return m_vScrollVisible; }
    void SetVScrollVisible(bool on);
    bool FixedBackground() const { return m_fixedBackground; }
    void SetFixedBackground(bool on) { m_fixedBackground = on; }

    // Sets the vertical extent (in steps) and, unless xSize is -1, the horizontal one (pixels).
    void UpdateScrollBars(int xSize, int ySize);
    // Move to a position, limited to what the bars allow; the pixels on screen are shifted, or
    // the whole view repainted when the background stays put.
    void SetVPos(int p);
    void SetHPos(int p);
    void ScrollTo(int documentY) {
        SetVPos(m_vp->VSmallStep > 0 ? documentY / m_vp->VSmallStep : 0);
    }
    int GetVScrollPos() const { return m_vp->VPos; }
    void SetVScrollPos(int p) { SetVPos(p); }
    // The largest reachable VPos.
    int GetVScrollMax() const;
    // One line-down request; the resulting VPos.
    int AutoScroll();

    // Child controls of the viewport keep their y relative to the view's top in a tag.
    void ScrollChildren(int dx, int dy);
    static void Tag2Y(QWidget *control);
    static int Tag(const QWidget *control);
    static void SetTag(QWidget *control, int tag);

    int ClientWidth() const;
    int ClientHeight() const;

    // Raised after every change of VPos, only when assigned.
    std::function<void(TDVScroller *)> OnVScrolled;
    // The wheel turned with Ctrl held, in whole notches (away from the user positive). The
    // handler gives whether it took the turn; a turn not taken, or with no handler, scrolls.
    std::function<bool(TDVScroller *, int notches)> OnZoomWheel;

protected:
    // Keeps the positions in vp from now on (not owned, outliving the scroller), the bars set
    // from it.
    void useViewport(TDVViewport &vp);
    // Changes the unit; the text view keeps the document y at the top while doing so.
    void setVSmallStepRaw(int n) { m_vp->VSmallStep = n; }
    // Both positions to 0 without moving or repainting anything (formatting does this).
    void resetPositionsQuietly();

    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void onVAction(int action);
    void onHAction(int action);
    void onVValue(int value);
    void onHValue(int value);
    void setBarQuietly(QScrollBar *bar, int min, int max, int page, int value);

    TDVViewport m_ownViewport;
    TDVViewport *m_vp = &m_ownViewport;
    int m_wheelStep = 2;
    int m_wheelRemainder = 0; // eighths of a degree not yet a whole notch
    int m_zoomRemainder = 0;  // the same, turned with Ctrl held
    bool m_tracking = true;
    bool m_vScrollVisible = true;
    bool m_fixedBackground = false;
    bool m_settingBars = false;
};

} // namespace textview
