// The reading window's aids around the text: the zoom request of the wheel, the reading place.
#include "rvfixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <vector>

using rvtest::Reading;

namespace {

std::string lines(int count, const std::string &line) {
    std::string s;
    for (int i = 0; i < count; ++i)
        s += line + "\r\n";
    return s;
}

// A turn of the wheel over the text, by delta eighths of a degree.
void turnWheel(TFrmRv &w, int delta, Qt::KeyboardModifiers modifiers) {
    // The event goes to the viewport because a Qt scroll area receives wheel events there, not on
    // its frame.
    QWidget *vp = w.DocView1->viewport();
    const QPointF at(vp->width() / 2.0, vp->height() / 2.0);
    QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                  Qt::NoScrollPhase, false);
    // sendEvent delivers before it returns, so the event may live on the stack and callers can
    // check the result at once.
    QApplication::sendEvent(vp, &e);
}

TEST(ReadingZoom, CtrlWheelAsksForASizeAndPlainWheelScrolls) {
    Reading r(400, 100);
    r.load(lines(200, "line"));
    std::vector<int> steps;
    r.w->OnZoom = [&](TFrmRv *sender, int step) {
        EXPECT_EQ(sender, r.w.get());
        steps.push_back(step);
    };
    // Starts away from the top, so that a scroll in either direction would change the position and
    // could not hide at the edge.
    r.w->DocView1->SetVPos(20);
    struct Turn {
        const char *fault;
        int delta;
        Qt::KeyboardModifiers modifiers;
        std::vector<int> wantSteps;
        int wantVPos;
    };
    // The turns share one window and depend on their order. A notch is 120, so -240 is two steps
    // down in one call, while 60 is held back until the next 60 makes 120.
    const Turn turns[] = {
        {"Ctrl and a notch away asks for one step larger, and scrolls nothing", 120,
         Qt::ControlModifier, {1}, 20},
        {"towards the user, smaller", -240, Qt::ControlModifier, {-2}, 20},
        {"half notches of a fine wheel add up to one", 60, Qt::ControlModifier, {}, 20},
        {"the second half completes it", 60, Qt::ControlModifier, {1}, 20},
        {"without Ctrl the wheel scrolls as before and asks nothing", -120, Qt::NoModifier, {},
         22},
    };
    for (const Turn &t : turns) {
        // Clears only what was reported; the half notch kept by the window carries over into the
        // next turn.
        steps.clear();
        turnWheel(*r.w, t.delta, t.modifiers);
        EXPECT_EQ(steps, t.wantSteps) << t.fault;
        EXPECT_EQ(r.w->DocView1->VPos(), t.wantVPos) << t.fault;
    }

    r.w->OnZoom = nullptr;
    // One notch moves two steps, from 22 to 24. Without a handler the turn must not be swallowed.
    turnWheel(*r.w, -120, Qt::ControlModifier);
    EXPECT_EQ(r.w->DocView1->VPos(), 24) << "with nobody to ask, Ctrl and the wheel scroll";
}

TEST(ReadingPlace, PercentAndTheLineAtTheTop) {
    Reading r(400, 100);
    r.load(lines(100, "line"));
    const auto &dl = r.w->DocView1->DrawLines();
    ASSERT_GE(dl.size(), 100u);
    int told = 0;
    r.w->OnReadPlace = [&](TFrmRv *) { ++told; };
    const int lineCount = r.w->ReadingPlace().Lines;
    EXPECT_GE(lineCount, 100);

    EXPECT_EQ(r.w->ReadingPlace(), (TReadingPlace{0, 0, 1, lineCount})) << "the top of the text";

    // Line 31 of the text at the top: at a step of one pixel the view's y is its top exactly.
    r.w->DocView1->SetVSmallStep(1);
    const size_t k = 30;
    r.w->DocView1->ScrollTo(dl[k].Top);
    EXPECT_GT(told, 0) << "scrolling tells";
    const TReadingPlace at = r.w->ReadingPlace();
    EXPECT_EQ(at.Line, static_cast<int>(k) + 1) << "the line at the top, counted from 1";
    EXPECT_EQ(at.ReadPos, r.w->GetReadPos());
    // Positions are ten-thousandths, so a hundredth of one is the percentage, cut off and not
    // rounded: 3399 would show as 33.
    EXPECT_EQ(at.Percent, at.ReadPos / 100);

    // Half a line further: that line still reaches below the top.
    r.w->DocView1->SetVPos(r.w->DocView1->VPos() + 1);
    EXPECT_EQ(r.w->ReadingPlace().Line, static_cast<int>(k) + 1);

    r.w->SetReadPos(10000);
    EXPECT_EQ(r.w->ReadingPlace().Percent, 100) << "the end of the text";
    told = 0;
    // This load replaces a text read to its end, so the 0 below also shows that the 100 percent is
    // not carried over.
    r.load(lines(3, "short"));
    EXPECT_GT(told, 0) << "a load tells";
    EXPECT_EQ(r.w->ReadingPlace().Percent, 0) << "a text that does not scroll stands at 0";
}

TEST(ReadingPlace, AnEmptyLayoutIsLineZeroOfZero) {
    // The line is 0 and not 1 here, because with no lines there is none at the top to count.
    EXPECT_EQ(ReadingPlaceOf(textview::TDVLayout(), 0, 0), (TReadingPlace{0, 0, 0, 0}));
    // 12345 is first held to 10000 and then divided, giving 100; without that limit it would show
    // 123.
    EXPECT_EQ(ReadingPlaceOf(textview::TDVLayout(), 0, 12345).Percent, 100)
        << "a stored position out of range is held to the text";
}

} // namespace
