// The scrolling base: positions through keys, the wheel and the bars, repainting, and children.
#include "textview/dvscroll.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using textview::TDVScroller;

namespace {

// A shown scroller that records what it is asked to paint.
class Probe : public TDVScroller {
public:
    // The constructor waits until the window is exposed, because the tests compare against the
    // real client size and need paint events to arrive.
    Probe() {
        resize(300, 200);
        show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
        OnVScrolled = [this](TDVScroller *) { ++scrolled; };
    }
    void setStep(int n) { setVSmallStepRaw(n); }
    // A document of `units` vertical steps.
    void extent(int units) { UpdateScrollBars(ClientWidth(), units); }
    // Qt counts wheel turns in eighths of a degree, so 120 is one notch and a negative delta moves
    // towards the end. sendEvent delivers before it returns, so the position can be read at once.
    void wheel(int delta) {
        const QPointF at(10, 10);
        QWheelEvent e(at, mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport(), &e);
    }
    int page() const { return ClientHeight() / VSmallStep(); }

    int scrolled = 0;
    QRegion painted;

protected:
    void paintEvent(QPaintEvent *e) override {
        // Regions are united, since one change may arrive as several paint events; a test clears
        // the field before the action it measures.
        painted += e->region();
        QPainter(viewport()).fillRect(e->rect(), Qt::white);
    }
};

TEST(DVScroller, WheelMovesWheelStepUnitsAndStopsAtTheEnd) {
    Probe p;
    p.extent(100);
    p.wheel(-120);
    EXPECT_EQ(p.VPos(), 2) << "one notch down is two units";
    EXPECT_EQ(p.scrolled, 1);
    p.wheel(-60);
    EXPECT_EQ(p.VPos(), 2) << "half a notch waits for the other half";
    p.wheel(-60);
    EXPECT_EQ(p.VPos(), 4);
    p.SetVPos(p.GetVScrollMax());
    // Taken after the jump to the end, so only an event from the wheel turn itself could change
    // the count.
    const int events = p.scrolled;
    p.wheel(-120);
    EXPECT_EQ(p.VPos(), p.GetVScrollMax());
    EXPECT_EQ(p.scrolled, events) << "no event when the position stays";
    p.wheel(120);
    EXPECT_EQ(p.VPos(), p.GetVScrollMax() - 2);
}

TEST(DVScroller, PositionsAreLimitedToTheBar) {
    Probe p;
    p.extent(100);
    // With a page of 20 steps the maximum is 100 - 20 + 1 = 81, which leaves one empty step below
    // the last unit.
    EXPECT_EQ(p.GetVScrollMax(), 100 - p.page() + 1);
    p.SetVPos(1000);
    EXPECT_EQ(p.VPos(), p.GetVScrollMax());
    p.SetVPos(-5);
    EXPECT_EQ(p.VPos(), 0);
    p.extent(3); // shorter than the view
    EXPECT_EQ(p.GetVScrollMax(), 0);
    EXPECT_FALSE(p.verticalScrollBar()->isEnabled());
    EXPECT_TRUE(p.verticalScrollBar()->isVisible()) << "shown disabled, not hidden";
}

TEST(DVScroller, PositionsBeyondSixteenBits) {
    Probe p;
    p.extent(200000);
    p.SetVPos(50000);
    EXPECT_EQ(p.VPos(), 50000);
    // Setting the bar's value goes in through the scroll bar instead of SetVPos, so both ways in
    // are checked above 32767.
    p.verticalScrollBar()->setValue(40000); // the thumb dragged there
    EXPECT_EQ(p.VPos(), 40000) << "a thumb above 32767 does not jump to the top";
}

TEST(DVScroller, Keys) {
    Probe p;
    p.extent(100);
    // The expected values call page() and GetVScrollMax(), so the extent must be set before the
    // table is built. With a page of 20, page down goes from 0 to 19 and page up from 30 to 11.
    const struct {
        const char *name;
        Qt::Key key;
        int from, to;
    } rows[] = {
        {"page down keeps one unit of the previous page", Qt::Key_PageDown, 0, p.page() - 1},
        {"page up goes back by the same", Qt::Key_PageUp, 30, 30 - (p.page() - 1)},
        {"down is one unit", Qt::Key_Down, 5, 6},
        {"up is one unit", Qt::Key_Up, 5, 4},
        {"end goes to the largest position", Qt::Key_End, 0, p.GetVScrollMax()},
        {"home goes to the top", Qt::Key_Home, 40, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        p.SetVPos(row.from);
        QTest::keyClick(&p, row.key);
        EXPECT_EQ(p.VPos(), row.to);
    }
    // The document must be wider than the view, or the right key would have nowhere to go. HPos
    // counts pixels, while VPos counts steps.
    p.UpdateScrollBars(1000, 100);
    QTest::keyClick(&p, Qt::Key_Right);
    EXPECT_EQ(p.HPos(), 10) << "horizontal lines are one vertical step of pixels";
    QTest::keyClick(&p, Qt::Key_Left);
    EXPECT_EQ(p.HPos(), 0);
}

TEST(DVScroller, AutoScrollStepsUntilTheEnd) {
    Probe p;
    // With a step of one pixel the page equals the client height, so the largest position is 5 + 1
    // = 6.
    p.setStep(1);
    p.extent(p.ClientHeight() + 5);
    int last = -1, now = 0, ticks = 0;
    // The positions run 1 to 6, and the seventh call returns 6 again, which ends the loop with six
    // ticks. The limit of 100 stops a scroller that does not settle.
    while ((now = p.AutoScroll()) != last && ticks < 100) {
        last = now;
        ++ticks;
    }
    EXPECT_EQ(now, 6);
    EXPECT_EQ(ticks, 6);
}

TEST(DVScroller, ShiftedPixelsOrAWholeRepaint) {
    Probe p;
    p.extent(100);
    // The first full paint must be over before the region is cleared, or it would be counted as
    // part of the scroll.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.painted.isEmpty(); }));
    p.painted = QRegion();
    p.SetVPos(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.painted.isEmpty(); }));
    EXPECT_EQ(p.painted.boundingRect(), QRect(0, p.ClientHeight() - 10, p.ClientWidth(), 10))
        << "only the uncovered strip is painted";

    p.SetFixedBackground(true);
    p.painted = QRegion();
    p.SetVPos(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.painted.isEmpty(); }));
    EXPECT_EQ(p.painted.boundingRect(), p.viewport()->rect()) << "the background stays put";
}

TEST(DVScroller, ChildrenMoveWithTheDocumentAndAreParkedFarAway) {
    Probe p;
    p.extent(100000);
    auto *child = new QWidget(p.viewport());
    child->setGeometry(7, 0, 20, 20);
    // The tag holds the child's vertical place apart from its real y, and Tag2Y moves the widget
    // there. At position 3 the child stands at 50 - 3 x 10 = 20.
    TDVScroller::SetTag(child, 50);
    TDVScroller::Tag2Y(child);
    EXPECT_EQ(child->y(), 50);
    p.SetVPos(3);
    EXPECT_EQ(child->y(), 20);
    EXPECT_EQ(child->x(), 7);
    // The true place is now 50 - 20000 = -19950, beyond the parking limit, so the widget's y and
    // its tag part ways.
    p.SetVPos(2000);
    EXPECT_EQ(child->y(), -10000) << "parked above the view";
    EXPECT_EQ(TDVScroller::Tag(child), 50 - 20000);
    p.SetVPos(0);
    EXPECT_EQ(child->y(), 50) << "the tag kept the true place";
    p.ScrollChildren(4, 30000);
    EXPECT_EQ(child->y(), 10000) << "parked below the view";
    EXPECT_EQ(child->x(), 11);
}

} // namespace
