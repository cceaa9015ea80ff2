// The mouse and the keys on a shown view: link clicks, hover, selecting by dragging with the
// scroll timer, clicked words, and the Ctrl key rules. Real QTest events, offscreen.
#include "viewfixture.h"

#include "platform/codepage.h"
#include "support/testsupport.h"
#include "textview/dvcursor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

using namespace textview;
using testsupport::ansi;
using tvtest::ShownView;

namespace {

// Mouse events are sent to the viewport, so the positions in these tests are viewport coordinates;
// key events go to the view itself.
QWidget *vp(ShownView &s) {
    return s.view.viewport();
}

// Items 0 "see " | 1 link "first" joining | 2 " and " | 3 link "second" | 4 a plain line.
struct Links : ShownView {
    std::vector<int> jumps;
    Links() {
        // An offset of 100 keeps the reported numbers apart from the view's own link indexes: the
        // links have indexes 0 and 1 and are reported as 100 and 101.
        view.FirstJumpNo = 100;
        view.AddFromNewLine("see ", 0);
        view.Add("first", 4);
        view.Add(" and ", 0);
        view.Add("second", 5);
        view.AddFromNewLine("plain text", 0);
        view.Format();
        // The callback holds this, so a Links object must stay where it was built; a copy would
        // still report into the first one's jumps.
        view.OnJump = [this](TDocView *, int id) { jumps.push_back(id); };
    }
};

// Press and release are sent separately, since mouseClick would put both at one point. A jump
// needs the same link under both: item 3 is link index 1, reported as 101, while a press on item 1
// released on item 3 reports nothing.
TEST(Links, JumpOnlyForPressAndReleaseOnTheSameLink) {
    const struct {
        const char *name;
        int pressItem, releaseItem;
        std::vector<int> expected;
    } rows[] = {
        {"press and release on one link", 1, 1, {100}},
        {"the second link reports its own number", 3, 3, {101}},
        {"pressed on one link, released on another", 1, 3, {}},
        {"pressed on a link, released off it", 1, 4, {}},
        {"pressed off a link, released on it", 4, 1, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A new view for each row, so that no pressed link or recorded jump is carried over from
        // the row before.
        Links s;
        QTest::mousePress(vp(s), Qt::LeftButton, {}, s.centreOf(s.drawLineOf(row.pressItem)));
        QTest::mouseRelease(vp(s), Qt::LeftButton, {}, s.centreOf(s.drawLineOf(row.releaseItem)));
        EXPECT_EQ(s.jumps, row.expected);
    }
}

// At 10 pixels a byte the 30 bytes need 300 pixels, more than a line holds, so the link gets two
// draw lines and an entry in Jumps() for each. Both must report the link's one number, 0 here
// because FirstJumpNo is not set.
TEST(Links, LinkBrokenOverTwoLinesIsOneLink) {
    ShownView s(200, 200); // text width 190 minus the bar: 30 bytes wrap
    std::vector<int> jumps;
    s.view.OnJump = [&](TDocView *, int id) { jumps.push_back(id); };
    s.view.AddFromNewLine("xx", 0);
    s.view.AddFromNewLine("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 4);
    s.view.Format();
    ASSERT_EQ(s.view.Jumps().size(), 2u);
    for (const TJumpInfo &j : s.view.Jumps()) {
        const QPoint p = s.centreOf(j.DrawLineIndex);
        QTest::mouseClick(vp(s), Qt::LeftButton, {}, p);
    }
    EXPECT_EQ(jumps, std::vector<int>({0, 0}));
    jumps.clear();
    // Press and release fall on different draw lines, so the view has to compare the links and not
    // the draw lines under the mouse.
    QTest::mousePress(vp(s), Qt::LeftButton, {}, s.centreOf(s.view.Jumps()[0].DrawLineIndex));
    QTest::mouseRelease(vp(s), Qt::LeftButton, {}, s.centreOf(s.view.Jumps()[1].DrawLineIndex));
    EXPECT_EQ(jumps, std::vector<int>({0})) << "its two lines are the same link";
}

TEST(Links, HoverCursorEventsAndColour) {
    for (const bool hoverColour : {false, true}) {
        SCOPED_TRACE(hoverColour ? "with a hover colour" : "hover colour clNone");
        Links s;
        // Set after Links has formatted its text and before the first move, so the view has to
        // find the colour without a new Format.
        if (hoverColour) s.style.HoverColor = 0x00FF00;
        std::vector<int> moves;
        // No link is reported as -1 without FirstJumpNo added, so it arrives as -1 and not as 99.
        s.view.OnDVMouseMove = [&](TDocView *, int id) { moves.push_back(id); };
        const QPoint onLink = s.centreOf(s.drawLineOf(1));
        QTest::mouseMove(vp(s), onLink);
        QTest::mouseMove(vp(s), onLink + QPoint(1, 0));
        EXPECT_EQ(moves, std::vector<int>({100})) << "reported once, with FirstJumpNo added";
        EXPECT_EQ(vp(s)->cursor().shape(), Qt::BitmapCursor) << "the pointing hand";
        // HoverJump holds the index without FirstJumpNo: 0 where the event said 100. HoverLit is
        // separate from it and stays false without a hover colour, although the link is hovered.
        EXPECT_EQ(s.view.HoverJump, 0);
        EXPECT_EQ(s.view.HoverLit, hoverColour);

        QTest::mouseMove(vp(s), s.centreOf(s.drawLineOf(3)));
        EXPECT_EQ(moves, std::vector<int>({100, 101}));
        EXPECT_EQ(s.view.HoverJump, 1);

        QTest::mouseMove(vp(s), s.centreOf(s.drawLineOf(4)));
        EXPECT_EQ(moves, std::vector<int>({100, 101, -1}));
        EXPECT_EQ(vp(s)->cursor().shape(), Qt::IBeamCursor);
        EXPECT_FALSE(s.view.HoverLit);

        // Back onto the link first, so that the leave has a hover to end; the Leave event is then
        // sent by hand and must report -1 as a move off the link does.
        QTest::mouseMove(vp(s), onLink);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(vp(s), &leave);
        EXPECT_EQ(moves, std::vector<int>({100, 101, -1, 100, -1})) << "leaving the view";
        EXPECT_FALSE(s.view.HoverLit);
    }
}

TEST(Selecting, DragSelectsAndReportsOnce) {
    ShownView s;
    s.view.AddFromNewLine("abcdef", 0); // draw line 0 at x 5, y 1
    s.view.AddFromNewLine("ghijkl", 0); // draw line 1 at x 5, y 17
    s.view.Format();
    int selected = 0;
    s.view.OnSelect = [&](TDocView *) { ++selected; };
    QTest::mousePress(vp(s), Qt::LeftButton, {}, QPoint(5 + 32, 5));
    EXPECT_TRUE(s.view.Selecting);
    QTest::mouseMove(vp(s), QPoint(5 + 22, 20));
    EXPECT_EQ(s.view.GetSelText(), "def\r\ngh") << "the moving end follows the mouse";
    EXPECT_EQ(selected, 0);
    // No move is sent to this point, so the release itself must carry the end on from gh to ghij.
    QTest::mouseRelease(vp(s), Qt::LeftButton, {}, QPoint(5 + 42, 20));
    EXPECT_FALSE(s.view.Selecting);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(s.view.GetSelText(), "def\r\nghij");

    s.view.AllowSelection = false;
    QTest::mouseClick(vp(s), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(s.view.GetSelText(), "def\r\nghij") << "a click changes nothing then";
}

TEST(Selecting, ScrollTimerStepsByTheDistanceOutsideTheView) {
    ShownView s(300, 150);
    // 400 lines of 16 pixels are 640 scroll units of 10, so the end of the text does not cut a
    // downward step short; a shortened step would differ from the delta.
    for (int i = 0; i < 400; ++i)
        s.view.AddFromNewLine("line " + std::to_string(i), 0);
    s.view.Format();
    // Starts with the current position because the loop below reads positions[i - 1], which for
    // the first step needs an entry before it.
    std::vector<int> positions{s.view.VPos()};
    s.view.OnVScrolled = [&](TDVScroller *v) { positions.push_back(v->VPos()); };
    const int h = s.view.ClientHeight();
    QTest::mousePress(vp(s), Qt::LeftButton, {}, QPoint(20, 5));

    const struct {
        const char *name;
        // The downward rows come first to make room for the upward ones: two ticks of 10 give at
        // least 20 units, while at position 0 there is nothing to step back to.
        int y, delta;
    } rows[] = {
        {"30 pixels below: 10 units a tick", h + 30, 10},
        {"10 pixels below: 1 unit a tick", h + 10, 1},
        {"10 pixels above: 1 unit back", -10, -1},
        {"30 pixels above: 10 units back", -30, -10},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QTest::mouseMove(vp(s), QPoint(20, row.y));
        EXPECT_EQ(s.view.AutoScrollDelta, row.delta);
        // Taken after the move, so that steps made with the previous row's delta lie before it and
        // are not compared with this one's.
        const size_t from = positions.size();
        // qWaitFor runs the event loop, which the scroll timer needs in order to fire.
        ASSERT_TRUE(QTest::qWaitFor([&] { return positions.size() >= from + 2; }));
        for (size_t i = from; i < positions.size(); ++i)
            EXPECT_EQ(positions[i] - positions[i - 1], row.delta);
    }
    QTest::mouseMove(vp(s), QPoint(20, h + 30));
    // The rows ended by scrolling up, so the view is sent down again. Position 30 is 300 pixels,
    // twice the height of the view: what shows now was out of sight at the press.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.view.VPos() > 30; }));
    int st, e, so, eo;
    s.view.GetSelBounds(st, e, so, eo);
    EXPECT_GT(s.view.DrawLines()[static_cast<size_t>(e)].Top, s.view.VPos() * s.view.VSmallStep())
        << "the selection reaches into the text that scrolled in";

    QTest::mouseMove(vp(s), QPoint(20, h / 2));
    EXPECT_EQ(s.view.AutoScrollDelta, 0) << "inside the view nothing scrolls";
    QTest::mouseRelease(vp(s), Qt::LeftButton, {}, QPoint(20, h / 2));
    EXPECT_TRUE(s.view.SelectionExists());
}

// With no draw lines there is nothing for a position to point at, so the press must not start a
// drag and the events after it must cope without a line.
TEST(Selecting, ClicksOnAnEmptyViewSelectNothing) {
    ShownView s;
    s.view.Format();
    int selected = 0;
    s.view.OnSelect = [&](TDocView *) { ++selected; };
    QTest::mousePress(vp(s), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(s.view.Selecting);
    QTest::mouseMove(vp(s), QPoint(20, 500));
    QTest::mouseRelease(vp(s), Qt::LeftButton, {}, QPoint(20, 500));
    QTest::mouseDClick(vp(s), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(vp(s), Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_FALSE(s.view.SelectionExists());
    EXPECT_EQ(selected, 0);
}

TEST(ClickedWords, DoubleSingleAndRightClicks) {
    ShownView s;
    s.view.AddFromNewLine("hello, world", 0);
    s.view.AddFromNewLine(ansi("如是我闻一时"), 3);
    s.view.Format();
    std::vector<std::string> words;
    std::vector<int> styles;
    s.view.OnDVDblClick = [&](TDocView *, const std::string &w, int st) {
        words.push_back(w);
        styles.push_back(st);
    };
    const QPoint chinese = s.centreOf(1);
    QTest::mouseClick(vp(s), Qt::LeftButton, {}, chinese);
    EXPECT_TRUE(words.empty()) << "a single click is not a double click";
    QTest::mouseDClick(vp(s), Qt::LeftButton, {}, chinese);
    EXPECT_EQ(words, std::vector<std::string>({ansi("如是我闻一时")}))
        << "a Chinese run without delimiters is the whole segment";
    EXPECT_EQ(styles, std::vector<int>({3}));

    words.clear();
    s.view.SingleClick = true;
    // 93 pixels at 10 a byte is byte 9 counted from 0, the r of "world"; the comma and the space
    // keep "hello" out of the word.
    QTest::mouseClick(vp(s), Qt::LeftButton, {}, QPoint(5 + 93, 5));
    EXPECT_EQ(words, std::vector<std::string>({"world"})) << "SingleClick: on the press";

    std::string rightWord;
    QPoint rightAt;
    s.view.OnDVRightClick = [&](TDocView *, const std::string &w, int, int x, int y) {
        rightWord = w;
        rightAt = QPoint(x, y);
    };
    QTest::mouseClick(vp(s), Qt::RightButton, {}, QPoint(5 + 13, 5));
    EXPECT_EQ(rightWord, "hello");
    EXPECT_EQ(rightAt, vp(s)->mapToGlobal(QPoint(5 + 13, 5))) << "in screen coordinates";
}

// Records the keys that reach the owner's key handling.
class KeyOwner : public QWidget {
public:
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent *e) override {
        // QTest::keyClick with ControlModifier also presses the Ctrl key itself, which would
        // otherwise show up in the list before each letter.
        if (e->key() != Qt::Key_Control) keys.push_back(e->key());
    }
};

TEST(Keys, CtrlKeysStayWithTheViewOnlyWhileASelectionExists) {
    KeyOwner owner;
    TDVStyle style;
    // A child of owner, which deletes it. The parent is also where Qt passes a key event that the
    // view ignores, and that is how keys reach KeyOwner.
    auto *view = new TDocView(&owner);
    view->SetStyle(&style);
    view->SetMeasurer(std::make_unique<tvtest::FakeMeasurer>());
    owner.resize(300, 200);
    view->resize(300, 200);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    view->AddFromNewLine("copy me", 0);
    view->Format();

    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(owner.keys, std::vector<int>({Qt::Key_C})) << "no selection: the key goes on";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    owner.keys.clear();
    view->SelectAll();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("copy me"));
    // The clipboard is changed in between, or the text left by Ctrl+C would hide a Ctrl+Insert
    // that copies nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("again"));
    QTest::keyClick(view, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("copy me"));
    QTest::keyClick(view, Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(owner.keys.empty()) << "with a selection no Ctrl key reaches the owner";
    QTest::keyClick(view, Qt::Key_B);
    EXPECT_EQ(owner.keys, std::vector<int>({Qt::Key_B})) << "other keys still go on";
}

TEST(VSmallStep, NewUnitKeepsTheTextAtTheTop) {
    ShownView s(300, 150);
    for (int i = 0; i < 300; ++i)
        s.view.AddFromNewLine("line", 0);
    s.view.Format();
    // Position 50 at 10 pixels a unit is pixel 500. With a unit of 1 pixel the same place is
    // position 500, so VPos must change for the text to stay still.
    s.view.SetVPos(50);
    const int y0 = s.view.VPos() * s.view.VSmallStep();
    const int max10 = s.view.GetVScrollMax();
    s.view.SetVSmallStep(1);
    EXPECT_EQ(s.view.VPos(), y0);
    // Tenfold, but for the page, which is one view height in either unit.
    EXPECT_NEAR(s.view.GetVScrollMax(), 10 * max10, s.view.ClientHeight());
    // A step of 0 would put every position at pixel 0, so the view keeps the step it has.
    s.view.SetVSmallStep(0);
    EXPECT_EQ(s.view.VSmallStep(), 1) << "a step of 0 is ignored";
}

} // namespace
