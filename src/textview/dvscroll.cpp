/*
 * Keeps a scroll position in a viewport record and makes the scroll bars, the pixels on screen and
 * the child controls follow it. Keys and bar clicks become slider actions, whose targets onVAction
 * and onHAction replace with their own; the resulting value change reaches SetVPos or SetHPos,
 * which the wheel path calls directly. Those two store the position, shift or repaint the view and
 * move the children. While m_settingBars is set, value changes from the bars are ignored, so code
 * that adjusts a bar must also bring the stored position into line.
 */
#include "dvscroll.h"

#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVariant>
#include <QWheelEvent>

#include <algorithm>

namespace textview {

namespace {

// Dynamic property holding a child's y; a control that was never tagged reads as 0.
const char *const kTagProperty = "dvTag";
// Controls far outside the view are parked here: window systems misplace windows whose
// coordinates leave the 16-bit range.
constexpr int kTagLimit = 10000;

} // namespace

TDVScroller::TDVScroller(QWidget *parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar *v = verticalScrollBar();
    QScrollBar *h = horizontalScrollBar();
    v->setSingleStep(1);
    // actionTriggered arrives before the bar commits its new value, which lets the handlers
    // substitute their own target; valueChanged then reports what was committed.
    connect(v, &QAbstractSlider::actionTriggered, this, &TDVScroller::onVAction);
    connect(h, &QAbstractSlider::actionTriggered, this, &TDVScroller::onHAction);
    connect(v, &QAbstractSlider::valueChanged, this, &TDVScroller::onVValue);
    connect(h, &QAbstractSlider::valueChanged, this, &TDVScroller::onHValue);
    UpdateScrollBars(ClientWidth(), ClientHeight() / 10);
}

int TDVScroller::ClientWidth() const {
    return viewport()->width();
}
int TDVScroller::ClientHeight() const {
    return viewport()->height();
}

void TDVScroller::SetTracking(bool on) {
    m_tracking = on;
    verticalScrollBar()->setTracking(on);
    horizontalScrollBar()->setTracking(on);
}

void TDVScroller::SetVScrollVisible(bool on) {
    m_vScrollVisible = on;
    setVerticalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

// Narrowing the range can itself change the value, so the flag covers all three calls; the old
// flag is restored rather than cleared so that nested use stays quiet. An extent smaller than the
// view, say 300 - 400 = -100, becomes an empty range at min. The bar limits value, so callers read
// it back.
void TDVScroller::setBarQuietly(QScrollBar *bar, int min, int max, int page, int value) {
    const bool was = m_settingBars;
    m_settingBars = true;
    bar->setRange(min, std::max(min, max));
    bar->setPageStep(std::max(1, page));
    bar->setValue(value);
    m_settingBars = was;
}

void TDVScroller::useViewport(TDVViewport &vp) {
    m_vp = &vp;
    UpdateScrollBars(vp.XSize, vp.YSize);
}

// Records only the new size; the bar ranges stay as they are until UpdateScrollBars runs.
void TDVScroller::resizeEvent(QResizeEvent *e) {
    m_vp->Size = viewport()->size();
    QAbstractScrollArea::resizeEvent(e);
}

void TDVScroller::UpdateScrollBars(int xSize, int ySize) {
    if (xSize != -1) {
        m_vp->XSize = xSize;
        // The horizontal bar shows only when the extent is wider than the view; the vertical
        // one is always there, disabled when not needed.
        setHorizontalScrollBarPolicy(xSize > ClientWidth() ? Qt::ScrollBarAlwaysOn
                                                           : Qt::ScrollBarAlwaysOff);
        setBarQuietly(horizontalScrollBar(), 0, xSize - ClientWidth(), ClientWidth(), m_vp->HPos);
        m_vp->HPos = horizontalScrollBar()->value();
    }
    // Done after the horizontal part, because showing or hiding that bar can change the viewport's
    // height, which the page and the vertical range below depend on.
    m_vp->YSize = ySize;
    m_vp->Size = viewport()->size();
    // Whole units that fit in the view: height 600 with a unit of 16 gives 37. A unit of 0 gives
    // 0, which setBarQuietly raises to 1.
    const int page = m_vp->VSmallStep > 0 ? ClientHeight() / m_vp->VSmallStep : 0;
    setBarQuietly(verticalScrollBar(), 0, VScrollMaxOf(ySize, ClientHeight(), m_vp->VSmallStep),
                  page, m_vp->VPos);
    verticalScrollBar()->setEnabled(verticalScrollBar()->maximum() > 0);
    if (verticalScrollBar()->value() != m_vp->VPos) {
        // A shorter extent pulled the position back: what is shown is stale.
        m_vp->VPos = verticalScrollBar()->value();
        viewport()->update();
    }
    SetVScrollVisible(m_vScrollVisible);
}

int TDVScroller::GetVScrollMax() const {
    return verticalScrollBar()->maximum();
}

// The stored positions and the bars are zeroed together; the flag keeps valueChanged from starting
// a scroll.
void TDVScroller::resetPositionsQuietly() {
    m_vp->VPos = 0;
    m_vp->HPos = 0;
    const bool was = m_settingBars;
    m_settingBars = true;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    m_settingBars = was;
}

// The bar does the limiting: p is set quietly and the value read back is the new position. When
// the call comes from onVValue the bar already holds p, and only the stored position still
// differs.
void TDVScroller::SetVPos(int p) {
    const int old = m_vp->VPos;
    {
        const bool was = m_settingBars;
        m_settingBars = true;
        verticalScrollBar()->setValue(p);
        m_settingBars = was;
    }
    const int now = verticalScrollBar()->value();
    if (now == old) return;
    m_vp->VPos = now;
    // Positive shift moves the content down. Going from 10 to 13 with a unit of 8 gives -24, so
    // the content rises 24 pixels. The product is taken in 64 bits because a long jump can exceed
    // an int, then limited for the pixel calls.
    const long long shift = static_cast<long long>(old - now) * m_vp->VSmallStep;
    const int dy = static_cast<int>(std::clamp<long long>(shift, INT32_MIN / 2, INT32_MAX / 2));
    // A fixed background must not travel with the text, and after a jump of a full view height no
    // old pixels remain usable.
    if (m_fixedBackground || std::llabs(shift) >= ClientHeight()) {
        viewport()->update();
    } else {
        // Only the uncovered strip is painted; the children are placed from their tags below.
        viewport()->scroll(0, dy, viewport()->rect());
    }
    // Scrolling a widget with a rectangle leaves its children in place, so they are moved here
    // whichever branch ran. The callback comes last and sees the new position and the moved
    // children.
    ScrollChildren(0, dy);
    if (OnVScrolled) OnVScrolled(this);
}

// Works as SetVPos does, but in pixels, so the difference is the shift itself, and no callback is
// raised.
void TDVScroller::SetHPos(int p) {
    const int old = m_vp->HPos;
    {
        const bool was = m_settingBars;
        m_settingBars = true;
        horizontalScrollBar()->setValue(p);
        m_settingBars = was;
    }
    const int now = horizontalScrollBar()->value();
    if (now == old) return;
    m_vp->HPos = now;
    const int dx = old - now;
    if (m_fixedBackground || std::abs(dx) >= ClientWidth())
        viewport()->update();
    else
        viewport()->scroll(dx, 0, viewport()->rect());
    ScrollChildren(dx, 0);
}

// Runs inside the bar's action, before its value is committed. The target set here overrides the
// bar's own step, and the commit then leads through onVValue to SetVPos.
void TDVScroller::onVAction(int action) {
    const int page = m_vp->VSmallStep > 0 ? ClientHeight() / m_vp->VSmallStep : 0;
    int target;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        target = m_vp->VPos + 1;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        target = m_vp->VPos - 1;
        break;
    // One unit of the previous page stays visible; a view shorter than two units still moves.
    case QAbstractSlider::SliderPageStepAdd:
        target = m_vp->VPos + std::max(1, page - 1);
        break;
    case QAbstractSlider::SliderPageStepSub:
        target = m_vp->VPos - std::max(1, page - 1);
        break;
    case QAbstractSlider::SliderToMinimum:
        target = 0;
        break;
    case QAbstractSlider::SliderToMaximum:
        // Deliberately past the end: the clamp below brings it to the bar's maximum.
        target = m_vp->YSize;
        break;
    default:
        return; // thumb moves arrive through valueChanged
    }
    QScrollBar *bar = verticalScrollBar();
    bar->setSliderPosition(std::clamp(target, bar->minimum(), bar->maximum()));
}

// Horizontal steps borrow the vertical unit as a pixel distance: with a unit of 16 a single step
// moves 16 pixels and a page step 160.
void TDVScroller::onHAction(int action) {
    int target;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        target = m_vp->HPos + m_vp->VSmallStep;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        target = m_vp->HPos - m_vp->VSmallStep;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        target = m_vp->HPos + 10 * m_vp->VSmallStep;
        break;
    case QAbstractSlider::SliderPageStepSub:
        target = m_vp->HPos - 10 * m_vp->VSmallStep;
        break;
    case QAbstractSlider::SliderToMinimum:
        target = 0;
        break;
    case QAbstractSlider::SliderToMaximum:
        target = m_vp->XSize;
        break;
    default:
        return;
    }
    QScrollBar *bar = horizontalScrollBar();
    bar->setSliderPosition(std::clamp(target, bar->minimum(), bar->maximum()));
}

// Ignores quiet changes and values already stored, so the bar and SetVPos do not call each other
// in a loop.
void TDVScroller::onVValue(int value) {
    if (!m_settingBars && value != m_vp->VPos) SetVPos(value);
}

void TDVScroller::onHValue(int value) {
    if (!m_settingBars && value != m_vp->HPos) SetHPos(value);
}

// Takes the same path as the Down key, so the position is already updated on return; at the bottom
// it comes back unchanged.
int TDVScroller::AutoScroll() {
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    return m_vp->VPos;
}

void TDVScroller::scrollContentsBy(int, int) {
    // Positions change only through SetVPos and SetHPos, which move the pixels themselves.
}

void TDVScroller::keyPressEvent(QKeyEvent *e) {
    QScrollBar *v = verticalScrollBar();
    QScrollBar *h = horizontalScrollBar();
    switch (e->key()) {
    case Qt::Key_PageUp:
        v->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        v->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_End:
        v->triggerAction(QAbstractSlider::SliderToMaximum);
        break;
    case Qt::Key_Home:
        v->triggerAction(QAbstractSlider::SliderToMinimum);
        break;
    case Qt::Key_Up:
        v->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Down:
        v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_Left:
        h->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Right:
        h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    default:
        e->ignore();
        return;
    }
    e->accept();
}

// Ctrl turns and plain turns collect in separate remainders, so part of a zoom notch never counts
// towards scrolling. Division truncates towards zero in both directions: 50 then 80 make 130, one
// notch with 10 left over, and -130 gives -1 with -10 left.
void TDVScroller::wheelEvent(QWheelEvent *e) {
    if (OnZoomWheel && (e->modifiers() & Qt::ControlModifier)) {
        m_zoomRemainder += e->angleDelta().y();
        const int notches = m_zoomRemainder / 120;
        m_zoomRemainder -= notches * 120;
        e->accept();
        // A positive turn, away from the user, lowers the position. A turn the handler refuses
        // scrolls as a plain one would.
        if (notches != 0 && !OnZoomWheel(this, notches))
            SetVPos(m_vp->VPos - notches * m_wheelStep);
        return;
    }
    if (m_wheelStep == 0) {
        e->ignore();
        return;
    }
    // High-resolution wheels report fractions of a notch: collect them into whole notches.
    m_wheelRemainder += e->angleDelta().y();
    const int notches = m_wheelRemainder / 120;
    m_wheelRemainder -= notches * 120;
    if (notches != 0) SetVPos(m_vp->VPos - notches * m_wheelStep);
    e->accept();
}

int TDVScroller::Tag(const QWidget *control) {
    return control->property(kTagProperty).toInt();
}

void TDVScroller::SetTag(QWidget *control, int tag) {
    control->setProperty(kTagProperty, tag);
}

// Only the placement is limited; the tag keeps the true y, so a parked control returns to its
// exact place.
void TDVScroller::Tag2Y(QWidget *control) {
    control->move(control->x(), std::clamp(Tag(control), -kTagLimit, kTagLimit));
}

// Vertical movement goes through the tag: 12000 is shown at 10000, and after a shift of -3000 the
// control stands at 9000. The x has no tag and is moved by dx directly.
void TDVScroller::ScrollChildren(int dx, int dy) {
    for (QWidget *child : viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        SetTag(child, Tag(child) + dy);
        Tag2Y(child);
        if (dx != 0) child->move(child->x() + dx, child->y());
    }
}

} // namespace textview
