// The find bar: finding as one types with the highlighting and the count, stepping both ways over
// every occurrence with its own keys, the fold box, and its agreement with find next.
#include "rvfixture.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <string>
#include <vector>

using rvtest::Reading;
using testsupport::ansi;

namespace {

struct Bar : Reading {
    Bar() {
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        w->DocView1->setFocus();
    }
    QString count() const { return w->FindBarCount->text(); }
    // The selection as (draw line, start, end).
    std::vector<int> selection() const {
        int a, b, c, d;
        w->DocView1->GetSelBounds(a, b, c, d);
        return {a, c, d};
    }
    int highlighted() const {
        int n = 0;
        for (const auto &it : w->DocView1->Items())
            n += it.StyleNumber == 3;
        return n;
    }
    void open() {
        QTest::keyClick(w->DocView1, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->FindBarShown(); }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->FindBarText->hasFocus(); }));
    }
    // Chinese arrives from the input method as a committed string; ASCII as keys.
    void type(const char *utf8) {
        const QString text = QString::fromUtf8(utf8);
        if (text.at(0).unicode() < 0x80) {
            QTest::keyClicks(w->FindBarText, text);
            return;
        }
        QInputMethodEvent e;
        e.setCommitString(text);
        QApplication::sendEvent(w->FindBarText, &e);
    }
    bool counts(const char *want) {
        return QTest::qWaitFor([&] { return count() == QLatin1String(want); });
    }
};

TEST(FindBar, FindsAsOneTypesCountsAndSteps) {
    Bar b;
    // Draw lines: 0 "经文 a " ... the occurrences of 经: two on the first line, one on the last.
    b.load(ansi("经文 a 经 b\r\nline\r\n经文 end"));
    b.open();
    b.type("经");
    ASSERT_TRUE(b.counts("1 / 3")) << "found and counted as typed, the first hit selected: "
                                   << b.count().toStdString();
    EXPECT_EQ(b.w->FFindText, ansi("经"));
    EXPECT_EQ(b.highlighted(), 3) << "every occurrence highlighted";
    b.type("文");
    ASSERT_TRUE(b.counts("1 / 2")) << "typing on narrows the text: " << b.count().toStdString();
    EXPECT_EQ(b.highlighted(), 2);

    struct Step {
        const char *fault;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *want;
    };
    const Step steps[] = {
        {"Enter goes to the next", Qt::Key_Return, Qt::NoModifier, "2 / 2"},
        {"and wraps round to the first", Qt::Key_Return, Qt::NoModifier, "1 / 2"},
        {"Shift+F3 goes back, wrapping to the last", Qt::Key_F3, Qt::ShiftModifier, "2 / 2"},
        {"F3 in the bar is the bar's next", Qt::Key_F3, Qt::NoModifier, "1 / 2"},
        {"Shift+Enter goes back too", Qt::Key_Return, Qt::ShiftModifier, "2 / 2"},
    };
    for (const Step &s : steps) {
        QTest::keyClick(b.w->FindBarText, s.key, s.modifiers);
        EXPECT_EQ(b.count(), QLatin1String(s.want)) << s.fault;
    }
    EXPECT_EQ(b.w->DocView1->GetSelText(), ansi("经文")) << "the hit is selected";
    EXPECT_TRUE(b.messages.empty()) << "stepping says nothing";

    QTest::keyClick(b.w->FindBarText, Qt::Key_Escape);
    EXPECT_FALSE(b.w->FindBarShown()) << "Esc closes the bar";
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.w->DocView1->hasFocus(); }));
    EXPECT_EQ(b.w->FFindText, ansi("经文")) << "and leaves the highlighting, for F3";

    b.open();
    EXPECT_EQ(b.w->FindBarText->text(), QString::fromUtf8("经文")) << "reopened on the find text";
    b.w->FindBarText->clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.w->FFindText.empty(); }))
        << "an emptied bar removes the highlighting";
    EXPECT_EQ(b.highlighted(), 0);
    EXPECT_TRUE(b.count().isEmpty());
}

TEST(FindBar, EveryOccurrenceOfALineAndFindNextAgree) {
    Bar b;
    b.load("alpha\r\nfoo X bar X\r\nomega X");
    EXPECT_EQ(b.w->Reading().FindAll(b.w->DocView1->Layout(), "X").size(), 3u);
    b.open();
    b.type("X");
    ASSERT_TRUE(b.counts("1 / 3"));
    // The line is a draw line per run after the rebuild; the occurrences are draw lines too.
    const std::vector<int> first = b.selection();
    // F3 in the bar is the bar's: the window's find next would find the first of the line again.
    QTest::keyClick(b.w->FindBarText, Qt::Key_F3);
    EXPECT_EQ(b.count(), QLatin1String("2 / 3")) << "the second occurrence of the same line";
    EXPECT_NE(b.selection(), first);

    // The window's own find next, from elsewhere, moves the selection: the count follows it.
    b.w->Action_FindNext->trigger();
    EXPECT_EQ(b.count(), QLatin1String("3 / 3"));
    b.w->DocView1->Deselect();
    QTest::keyClick(b.w->FindBarText, Qt::Key_Return);
    EXPECT_EQ(b.count(), QLatin1String("1 / 3")) << "with nothing selected, from the top";
}

TEST(FindBar, AMultiByteMatchInsideACharacterIsNoHitAndNothingFoundSaysZero) {
    Bar b;
    b.load("\x81X\r\nnext X");
    EXPECT_EQ(b.w->Reading().FindAll(b.w->DocView1->Layout(), "X").size(), 1u)
        << "an X that is the second byte of a character is no occurrence";
    b.open();
    b.type("absent");
    ASSERT_TRUE(b.counts("0 / 0"));
    QTest::keyClick(b.w->FindBarText, Qt::Key_Return);
    EXPECT_TRUE(b.messages.empty()) << "the bar says it by its count, not by a box";
}

TEST(FindBar, TheFoldBoxFindsTheOtherForms) {
    Bar b;
    b.load(ansi("金刚经 金刚經"));
    b.w->SetFindFold(false);
    b.open();
    EXPECT_FALSE(b.w->FindBarFold->isChecked()) << "the box shows the window's choice";
    b.type("经");
    ASSERT_TRUE(b.counts("1 / 1"));
    b.w->FindBarFold->click();
    EXPECT_TRUE(b.w->FindFold());
    EXPECT_EQ(b.count(), QLatin1String("1 / 2")) << "folded, the traditional form is found too";
    EXPECT_EQ(b.highlighted(), 2) << "and highlighted";
}

} // namespace
