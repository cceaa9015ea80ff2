// Back and forward: a followed link records the place it left, the window it leads to carries
// the trail, Alt+Left and Alt+Right and the mouse's side buttons go back and forth across windows.
#include "rvfixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTabBar>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

using rvtest::Reading;

namespace {

std::string lines(int count, const std::string &line) {
    std::string s;
    for (int i = 0; i < count; ++i)
        s += line + "\r\n";
    return s;
}

void sideButton(TFrmRv &w, Qt::MouseButton button) {
    QWidget *vp = w.DocView1->viewport();
    const QPointF at(10, 10);
    QMouseEvent e(QEvent::MouseButtonPress, at, vp->mapToGlobal(at), button, button,
                  Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
}

// Two windows on one tab strip; a link of a leads to b, opened from the event loop as the
// catalog window opens links.
struct Two {
    QTabBar tabs;
    Reading a{400, 100}, b{400, 100};
    Two() {
        for (Reading *r : {&a, &b}) {
            r->w->AttachTabSheet(&tabs);
            r->load(lines(200, "line") + "<LINK file=x.txt>link</LINK>");
        }
        a.w->OnLinkClick = [this](TFrmRv *, const std::string &) {
            QMetaObject::invokeMethod(
                &tabs, [this] { b.w->ActivateWindow(); }, Qt::QueuedConnection);
        };
    }
    void focus(TFrmRv &w) {
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.DocView1->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.DocView1->hasFocus(); }));
    }
};

TEST(History, BackAndForwardAcrossTheWindowsALinkJoined) {
    Two t;
    t.a.w->SetReadPos(3000);
    t.b.w->SetReadPos(7000);
    const int fromA = t.a.w->GetReadPos(), inB = t.b.w->GetReadPos();
    EXPECT_FALSE(t.a.w->GoBack()) << "nothing behind a window that followed nothing";

    t.a.w->DocView1Jump(t.a.w->DocView1, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.b.w->History.Back.empty(); }))
        << "the window the link led to carries the place it left";
    EXPECT_EQ(t.b.w->History.Back, (std::vector<TReadingSpot>{{t.a.w->FFileName, fromA}}));

    // Read on in a; then Alt+Left in b goes back to where the link was.
    t.a.w->SetReadPos(0);
    t.focus(*t.b.w);
    QTest::keyClick(t.b.w->DocView1, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(t.tabs.currentIndex(), t.a.w->TabIndex()) << "back brings the link's window forward";
    EXPECT_EQ(t.a.w->GetReadPos(), fromA) << "at the place the link left";
    EXPECT_EQ(t.a.w->History.Forward, (std::vector<TReadingSpot>{{t.b.w->FFileName, inB}}));
    EXPECT_TRUE(t.a.w->History.Back.empty());

    sideButton(*t.a.w, Qt::ForwardButton);
    EXPECT_EQ(t.tabs.currentIndex(), t.b.w->TabIndex()) << "button 9 goes forward again";
    EXPECT_EQ(t.b.w->GetReadPos(), inB);
    sideButton(*t.b.w, Qt::BackButton);
    EXPECT_EQ(t.tabs.currentIndex(), t.a.w->TabIndex()) << "button 8 goes back";
}

TEST(History, AnActivationAfterTheLinkWasOpenedIsNoArrival) {
    Two t;
    t.a.w->OnLinkClick = [](TFrmRv *, const std::string &) {}; // a link that opens nothing
    t.a.w->DocView1Jump(t.a.w->DocView1, 0);
    QCoreApplication::processEvents();
    t.b.w->ActivateWindow(); // the user picks b's tab later
    EXPECT_TRUE(t.b.w->History.Back.empty());
}

TEST(History, AClosedWindowIsReopenedThroughTheOpener) {
    Two t;
    t.a.w->SetReadPos(5000);
    const int left = t.a.w->GetReadPos();
    t.a.w->SetReadPos(0);
    t.b.w->History.Back = {{"/gone.txt", left}};
    EXPECT_FALSE(t.b.w->GoBack()) << "unassigned, a file no window shows is not reached";
    EXPECT_EQ(t.b.w->History.Back.size(), 1u) << "and the trail stays";
    std::string asked;
    t.b.w->OnOpenFile = [&](TFrmRv *, const std::string &file) -> FReadingWindow * {
        asked = file;
        return t.a.w.get();
    };
    EXPECT_TRUE(t.b.w->GoBack());
    EXPECT_EQ(asked, "/gone.txt");
    EXPECT_EQ(t.a.w->GetReadPos(), left) << "the place found again exactly";
}

} // namespace
