#pragma once
// The scrolling base of the text view: positions, scroll bars, scrolling keys and the wheel, and
// child controls that move with the document.
//
// The vertical position counts in units of VSmallStep pixels; the horizontal one in pixels. Both
// are full integers, however long the document.

#include <QAbstractScrollArea>

#include <functional>

class QScrollBar;

namespace textview {

class TDVScroller : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TDVScroller(QWidget *parent = nullptr);

    int VPos() const { return m_vPos; }
    int HPos() const { return m_hPos; }
    int VSmallStep() const { return m_vSmallStep; }
    int XSize() const { return m_xSize; }
    int YSize() const { return m_ySize; }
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
    void ScrollTo(int documentY) { SetVPos(m_vSmallStep > 0 ? documentY / m_vSmallStep : 0); }
    int GetVScrollPos() const { return m_vPos; }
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

protected:
    // Changes the unit; the text view keeps the document y at the top while doing so.
    void setVSmallStepRaw(int n) { m_vSmallStep = n; }
    // Both positions to 0 without moving or repainting anything (formatting does this).
    void resetPositionsQuietly();

    void keyPressEvent(QKeyEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void onVAction(int action);
    void onHAction(int action);
    void onVValue(int value);
    void onHValue(int value);
    void setBarQuietly(QScrollBar *bar, int min, int max, int page, int value);

    int m_vPos = 0;
    int m_hPos = 0;
    int m_vSmallStep = 10;
    int m_xSize = 0;
    int m_ySize = 0;
    int m_wheelStep = 2;
    int m_wheelRemainder = 0; // eighths of a degree not yet a whole notch
    bool m_tracking = true;
    bool m_vScrollVisible = true;
    bool m_fixedBackground = false;
    bool m_settingBars = false;
};

} // namespace textview
