// TDocView: the mouse and the keys: selecting with the scroll timer, links, clicked words.
#include "docview.h"

#include "dvcursor.h"
#include "dvword.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace textview {

namespace {

constexpr int kScrollTimerMs = 100;

} // namespace

bool TDocView::setUpInteraction() {
    // Hover needs moves without a button. Every paint covers its whole region with the
    // background first, so the system's erase before a paint would only be drawn over.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    return true;
}

void TDocView::showJumpCursor(bool jump) {
    if (jump == m_jumpCursorShown) return;
    m_jumpCursorShown = jump;
    viewport()->setCursor(
        cursorForId(jump ? (m_style ? m_style->JumpCursor : crJumpCursor) : crIBeam));
}

void TDocView::leftButtonDown(int x, int y) {
    LastMouseX = x;
    LastMouseY = y;
    const int j = JumpAt(x, y);
    PressedJump = j == -1 ? -1 : Jumps()[static_cast<size_t>(j)].JumpNumber;
    if (AllowSelection) {
        int d, p;
        FindItemForSel(x + HPos(), y + documentY0(), d, p);
        SelStartNo = SelEndNo = d;
        SelStartOffs = SelEndOffs = p;
        Selecting = d != -1;
        m_lastSelX = x;
        m_lastSelY = y;
        viewport()->update();
        if (!m_scrollTimer) {
            m_scrollTimer = new QTimer(this);
            m_scrollTimer->setInterval(kScrollTimerMs);
            connect(m_scrollTimer, &QTimer::timeout, this, [this] { scrollTimerTick(); });
            m_scrollTimer->start();
        }
    }
    std::string word;
    int style;
    if (SingleClick && OnDVDblClick && FindClickedWord(word, style))
        OnDVDblClick(this, word, style);
}

void TDocView::mouseMoved(int x, int y) {
    const int h = ClientHeight();
    // The later tests win: further outside scrolls faster.
    AutoScrollDelta = 0;
    if (y < 0) AutoScrollDelta = -1;
    if (y < -20) AutoScrollDelta = -10;
    if (y > h) AutoScrollDelta = 1;
    if (y > h + 20) AutoScrollDelta = 10;

    if (Selecting) {
        m_lastSelX = x;
        m_lastSelY = y;
        int d, p;
        // A point above the view selects towards the text above it.
        FindItemForSel(x + HPos(), std::min(y, h) + documentY0(), d, p);
        if (d != -1) {
            SelEndNo = d;
            SelEndOffs = p;
        }
        viewport()->update();
    }

    const int j = JumpAt(x, std::max(y, 0));
    if (j != -1) {
        const int number = Jumps()[static_cast<size_t>(j)].JumpNumber;
        showJumpCursor(true);
        if (OnDVMouseMove && number != HoverJump) OnDVMouseMove(this, number + FirstJumpNo);
        if (HoverLit && HoverJump != -1 && number != HoverJump) {
            HoverLit = false;
            InvalidateJumpRect(HoverJump);
        }
        HoverJump = number;
        if (m_style && m_style->HoverColor != clNone && !HoverLit) {
            HoverLit = true;
            InvalidateJumpRect(HoverJump);
        }
        return;
    }
    showJumpCursor(false);
    if (HoverLit && HoverJump != -1) {
        HoverLit = false;
        InvalidateJumpRect(HoverJump);
    }
    // Without a listener the number stays, as nobody needs to hear that it went.
    if (OnDVMouseMove && HoverJump != -1) {
        HoverJump = -1;
        OnDVMouseMove(this, -1);
    }
    if (Selecting) viewport()->update();
}

void TDocView::mouseLeft() {
    if (HoverLit && HoverJump != -1) {
        HoverLit = false;
        InvalidateJumpRect(HoverJump);
    }
    if (OnDVMouseMove && HoverJump != -1) {
        HoverJump = -1;
        OnDVMouseMove(this, -1);
    }
}

void TDocView::scrollTimerTick() {
    if (AutoScrollDelta == 0) return;
    SetVScrollPos(VPos() + AutoScrollDelta);
    // Extends the selection into the text that scrolled in.
    mouseMoved(m_lastSelX, m_lastSelY);
}

void TDocView::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton)
        leftButtonDown(e->position().toPoint().x(), e->position().toPoint().y());
    e->accept();
}

void TDocView::mouseMoveEvent(QMouseEvent *e) {
    const QPoint p = e->position().toPoint();
    mouseMoved(p.x(), p.y());
    e->accept();
}

void TDocView::mouseReleaseEvent(QMouseEvent *e) {
    const QPoint pt = e->position().toPoint();
    const int x = pt.x(), y = pt.y();
    delete m_scrollTimer;
    m_scrollTimer = nullptr;
    LastMouseX = x;
    LastMouseY = y;
    e->accept();
    // A handler may clear, refill or close the view: nothing of it is read after the last one.
    QPointer<TDocView> alive(this);
    if (e->button() == Qt::LeftButton && Selecting) {
        int d, p;
        FindItemForSel(x + HPos(), std::min(y, ClientHeight()) + documentY0(), d, p);
        if (d != -1) {
            SelEndNo = d;
            SelEndOffs = p;
        }
        Selecting = false;
        viewport()->update();
        if (OnSelect) OnSelect(this);
        if (!alive) return;
    }
    if (e->button() == Qt::RightButton && OnDVRightClick) {
        std::string word;
        int style;
        if (FindClickedWord(word, style)) {
            const QPoint screen = viewport()->mapToGlobal(QPoint(x, std::max(y, 0)));
            OnDVRightClick(this, word, style, screen.x(), screen.y());
            if (!alive) return;
        }
    }
    if (e->button() == Qt::LeftButton && PressedJump != -1) {
        const int pressed = PressedJump;
        PressedJump = -1;
        if (!OnJump) return;
        const int y0 = documentY0(), cy = std::max(y, 0);
        for (const TJumpInfo &j : Jumps())
            if (j.JumpNumber == pressed && j.Left - HPos() <= x && x <= j.Left + j.Width - HPos() &&
                j.Top - y0 <= cy && cy <= j.Top + j.Height - y0) {
                OnJump(this, pressed + FirstJumpNo);
                return;
            }
    }
}

void TDocView::mouseDoubleClickEvent(QMouseEvent *e) {
    // The second press of a double click is a press as well, as the first one was.
    mousePressEvent(e);
    if (e->button() != Qt::LeftButton) return;
    if (SelectWordOnDblClick && AllowSelection) {
        const QPoint pt = e->position().toPoint();
        int d, p;
        FindItemForSel(pt.x() + HPos(), pt.y() + documentY0(), d, p);
        if (const TDVWordSpan w = WordAt(*m_doc, m_layout, d, p)) {
            SetSelText(w.StartLine, w.EndLine, w.StartPos, w.EndPos);
            // The release that follows ends no drag: it must not move the end back to the point.
            Selecting = false;
            QPointer<TDocView> alive(this);
            if (OnSelect) OnSelect(this);
            if (!alive) return;
        }
    }
    std::string word;
    int style;
    if (!SingleClick && OnDVDblClick && FindClickedWord(word, style))
        OnDVDblClick(this, word, style);
}

void TDocView::keyPressEvent(QKeyEvent *e) {
    TDVScroller::keyPressEvent(e);
    if (!SelectionExists() || !(e->modifiers() & Qt::ControlModifier)) return;
    // With a selection, Ctrl keys stay with the view: the owner's key handling never sees them.
    if (e->key() == Qt::Key_C || e->key() == Qt::Key_Insert) CopyText();
    e->accept();
}

bool TDocView::viewportEvent(QEvent *e) {
    if (e->type() == QEvent::Leave) mouseLeft();
    return TDVScroller::viewportEvent(e);
}

} // namespace textview
