// Dragging a dockable window by its caption with real mouse events: the preview the rules give
// shows while dragging, and the drop does what they say.
#include "dockfixture.h"

#include <QApplication>
#include <QPointer>
#include <QRubberBand>

namespace {

QRubberBand *previewBand() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("DockPreview")) return qobject_cast<QRubberBand *>(w);
    return nullptr;
}

class DockDragTest : public DockFixture {
protected:
    // Presses on the caption of form, moves in a few steps to target (on screen) and leaves the
    // button down, so the preview can be checked before drop().
    void dragTo(TDockableForm *form, QPoint target) {
        m_caption = form->CaptionBar();
        const QPoint press(10, m_caption->height() / 2);
        const QPoint start = m_caption->mapToGlobal(press);
        QTest::mousePress(m_caption, Qt::LeftButton, {}, press);
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(m_caption, m_caption->mapFromGlobal(start + (target - start) * i / 4));
    }
    void drop(QPoint target) {
        QTest::mouseRelease(m_caption, Qt::LeftButton, {}, m_caption->mapFromGlobal(target));
    }
    QWidget *m_caption = nullptr;
};

TEST_F(DockDragTest, CaptionDraggedOntoTheCollapsedLeftPanelDocksAndExpandsIt) {
    showFloating(toc);
    TDockPanel *panel = main->Site->LeftDockPanel;
    const int quarter = main->Site->ClientSize().width() / 4;
    ASSERT_EQ(panel->Length(), 1);
    const QPoint target = panel->mapToGlobal(QPoint(0, panel->height() / 2));

    dragTo(toc, target);
    // The drag owns its preview, which goes with the drag at the drop.
    QPointer<QRubberBand> band = previewBand();
    ASSERT_NE(band, nullptr);
    EXPECT_TRUE(band->isVisible());
    EXPECT_EQ(band->geometry(),
              QRect(panel->mapToGlobal(QPoint(0, 0)), QSize(quarter, panel->height())))
        << "the preview is the expanded panel";
    EXPECT_TRUE(toc->Floating()) << "nothing moves before the drop";

    drop(target);
    ASSERT_TRUE(QTest::qWaitFor([&] { return toc->HostDockSite() == panel; }));
    EXPECT_EQ(panel->Length(), quarter);
    EXPECT_TRUE(main->Site->VSplitter->isVisible());
    EXPECT_TRUE(toc->isVisible());
    EXPECT_TRUE(!band || !band->isVisible());
}

TEST_F(DockDragTest, CaptionDraggedOntoTheCentreOfAFloatingWindowMakesTabs) {
    showFloating(toc);
    showFloating(search);
    const QPoint target = toc->mapToGlobal(QPoint(100, 150));

    dragTo(search, target);
    ASSERT_NE(previewBand(), nullptr);
    // 200 x 300: the centre zone from (40, 60) to (160, 240).
    EXPECT_EQ(previewBand()->geometry(), QRect(toc->mapToGlobal(QPoint(40, 60)), QSize(120, 180)));

    drop(target);
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->Place() == dockrules::TDockPlace::TabHost; }));
    EXPECT_EQ(toc->HostDockSite(), search->HostDockSite());
}

TEST_F(DockDragTest, CaptionDraggedOutOfAPanelToNowhereFloatsItThereAtItsOwnSize) {
    TDockPanel *panel = main->Site->LeftDockPanel;
    toc->show();
    toc->ManualDock(panel);
    ASSERT_EQ(panel->Length(), main->Site->ClientSize().width() / 4);
    // Over the middle, where no site is.
    const QPoint target = main->Site->CentralWidget()->mapToGlobal(QPoint(300, 200));

    dragTo(toc, target);
    ASSERT_NE(previewBand(), nullptr);
    const QRect preview = previewBand()->geometry();
    EXPECT_EQ(preview.size(), QSize(200, 300)) << "its size from before it was docked";
    EXPECT_TRUE(preview.contains(target));

    drop(target);
    ASSERT_TRUE(QTest::qWaitFor([&] { return toc->Floating(); }));
    EXPECT_EQ(toc->geometry(), preview);
    EXPECT_TRUE(toc->isVisible());
    EXPECT_EQ(panel->Length(), 1) << "its only visible window left";
    EXPECT_FALSE(main->Site->VSplitter->isVisible());
}

} // namespace
