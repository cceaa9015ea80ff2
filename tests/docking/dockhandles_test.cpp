// The handles of a dockable window as users of docking desktops know them, with real mouse
// events: a double-click on the caption floats a docked window and docks a floating one again;
// a tab of the tab host drags its window as its caption does, and a double-click on it floats
// the window; a floating window is a frameless one with a border of its own that resizes it.
#include "dockfixture.h"

#include <QPointer>
#include <QTabBar>
#include <QTabWidget>

namespace {

class DockHandles : public DockFixture {
protected:
    // What a double-click gives a widget: press, release, double-click, release.
    static void doubleClick(QWidget *w, QPoint at) {
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
        QTest::mouseDClick(w, Qt::LeftButton, {}, at);
        QTest::mouseRelease(w, Qt::LeftButton, {}, at);
    }
    static void doubleClickCaption(TDockableForm *form) {
        doubleClick(form->CaptionBar(), QPoint(10, form->CaptionBar()->height() / 2));
    }
    // Presses on handle at local, moves in steps to target (on screen) and releases there.
    static void drag(QWidget *handle, QPoint local, QPoint target) {
        const QPoint start = handle->mapToGlobal(local);
        QTest::mousePress(handle, Qt::LeftButton, {}, local);
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(handle, handle->mapFromGlobal(start + (target - start) * i / 4));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(target));
    }
    // toc and search as two tabs of a tab host, toc first.
    TTabDockHost *tabbed() {
        showFloating(toc);
        showFloating(search);
        toc->HandleDockClient(search, QPoint(100, 150));
        return hosts<TTabDockHost>().value(0);
    }
    static QPoint tabCentre(TTabDockHost *host, int index) {
        return host->PageControl1->tabBar()->tabRect(index).center();
    }
};

TEST_F(DockHandles, DoubleClickOnTheCaptionFloatsADockedWindowAndDocksItAgain) {
    TDockPanel *panel = main->Site->LeftDockPanel;
    toc->ManualDock(panel);
    toc->show();
    const QPoint origin = toc->mapToGlobal(QPoint(0, 0));

    doubleClickCaption(toc);
    ASSERT_TRUE(QTest::qWaitFor([&] { return toc->Floating(); }));
    EXPECT_EQ(toc->geometry(), QRect(origin, QSize(200, 300)))
        << "never floated before: in place at its undocked size";
    EXPECT_TRUE(toc->isVisible());
    EXPECT_EQ(panel->Length(), 1) << "its only window left";

    // Moved while floating, then docked again by a double-click: the next one floats it there.
    toc->setGeometry(QRect(420, 180, 240, 280));
    doubleClickCaption(toc);
    ASSERT_TRUE(QTest::qWaitFor([&] { return toc->HostDockSite() == panel; }));
    EXPECT_EQ(panel->Length(), main->Site->ClientSize().width() / 4);
    EXPECT_TRUE(toc->isVisible());
    doubleClickCaption(toc);
    ASSERT_TRUE(QTest::qWaitFor([&] { return toc->Floating(); }));
    EXPECT_EQ(toc->geometry(), QRect(420, 180, 240, 280));
}

TEST_F(DockHandles, DoubleClickDocksAFloatingWindowInTheHostItLeftOrElseItsLastPanel) {
    // From the bottom panel into a tab host with two others.
    search->show();
    search->ManualDock(main->Site->BottomDockPanel);
    TDockableForm *third = makeForm("Third", QRect(650, 300, 200, 200));
    showFloating(toc);
    showFloating(third);
    search->ManualFloat(QRect(600, 250, 260, 180));
    toc->HandleDockClient(search, QPoint(100, 150));
    TTabDockHost *host = hosts<TTabDockHost>().value(0);
    ASSERT_TRUE(host);
    third->ManualDock(host, dockrules::TAlign::Client);
    ASSERT_EQ(host->DockClients().size(), 3);

    // A double-click on its tab floats the window; the host keeps the other two.
    doubleClick(host->PageControl1->tabBar(), tabCentre(host, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->Floating(); }));
    EXPECT_EQ(host->DockClients().size(), 2);

    // Back into the host it left, as a tab.
    doubleClickCaption(search);
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->HostDockSite() == host; }));
    EXPECT_EQ(host->DockClients().size(), 3);

    // Once that host is gone, into the panel it was in before.
    QPointer<TTabDockHost> guard = host;
    third->ManualFloat(QRect(10, 10, 200, 200));
    doubleClickCaption(search);
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }));
    ASSERT_TRUE(search->Floating());
    doubleClickCaption(search);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return search->HostDockSite() == main->Site->BottomDockPanel; }));
    EXPECT_TRUE(search->isVisible());
    EXPECT_GT(main->Site->BottomDockPanel->Length(), 1);

    // A window that was never docked has nowhere to go.
    TDockableForm *loose = makeForm("Loose", QRect(40, 40, 150, 150));
    showFloating(loose);
    doubleClickCaption(loose);
    EXPECT_TRUE(loose->Floating());
    EXPECT_TRUE(loose->isVisible());
}

TEST_F(DockHandles, ATabDraggedOntoAPanelDocksItsWindowThere) {
    TTabDockHost *host = tabbed();
    ASSERT_TRUE(host);
    QPointer<TTabDockHost> guard = host;
    TDockPanel *panel = main->Site->LeftDockPanel;
    QTabBar *bar = host->PageControl1->tabBar();

    drag(bar, tabCentre(host, 1), panel->mapToGlobal(QPoint(0, panel->height() / 2)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->HostDockSite() == panel; }));
    EXPECT_EQ(panel->Length(), main->Site->ClientSize().width() / 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); })) << "one window was left";
    EXPECT_TRUE(toc->Floating());
}

TEST_F(DockHandles, ATabDraggedToNowhereFloatsItsWindowUnderThePointer) {
    TTabDockHost *host = tabbed();
    ASSERT_TRUE(host);
    QTabBar *bar = host->PageControl1->tabBar();
    // Over the middle of the main window, clear of the host.
    const QPoint target = main->Site->CentralWidget()->mapToGlobal(QPoint(600, 450));
    ASSERT_FALSE(host->geometry().contains(target));

    drag(bar, tabCentre(host, 0), target);
    ASSERT_TRUE(QTest::qWaitFor([&] { return toc->Floating(); }));
    EXPECT_EQ(toc->size(), QSize(200, 300)) << "its own size from before it was docked";
    EXPECT_TRUE(toc->geometry().contains(target));
    EXPECT_TRUE(toc->CaptionBar()->geometry().translated(toc->pos()).contains(target))
        << "held by its caption";

    // A click on a tab only makes it current.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hosts<TTabDockHost>().isEmpty(); }));
    TTabDockHost *again = tabbed();
    ASSERT_TRUE(again);
    QTest::mouseClick(again->PageControl1->tabBar(), Qt::LeftButton, {}, tabCentre(again, 0));
    EXPECT_EQ(again->PageControl1->currentIndex(), 0);
    EXPECT_EQ(toc->HostDockSite(), again);
    EXPECT_EQ(search->HostDockSite(), again);
}

TEST_F(DockHandles, AFloatingWindowIsFramelessAndItsBorderResizesIt) {
    showFloating(toc);
    EXPECT_TRUE(toc->windowFlags() & Qt::FramelessWindowHint) << "its caption is its only one";
    EXPECT_EQ(toc->windowType(), Qt::Tool);
    // Floated again out of a panel, it is the same kind of window.
    toc->ManualDock(main->Site->LeftDockPanel);
    EXPECT_EQ(toc->CaptionBar()->geometry().topLeft(), QPoint(0, 0)) << "no border while docked";
    ASSERT_TRUE(toc->ManualFloat(QRect(300, 200, 200, 300)));
    EXPECT_TRUE(toc->windowFlags() & Qt::FramelessWindowHint);
    const int b = TDockableForm::FloatingBorder;
    EXPECT_TRUE(QTest::qWaitFor([&] { return toc->CaptionBar()->pos() == QPoint(b, b); }))
        << "inside its border";

    struct Row {
        const char *fault;
        QPoint press; // in the form
        QPoint by;
        QRect want; // from (300, 200, 200, 300)
    };
    const Row rows[] = {
        {"the right border widens", {199, 150}, {40, 0}, {300, 200, 240, 300}},
        {"the left border moves the left edge only", {0, 150}, {-30, 0}, {270, 200, 230, 300}},
        {"the bottom-right corner resizes both ways", {199, 299}, {20, 30}, {300, 200, 220, 330}},
        {"near a corner along an edge counts as the corner",
         {199, 5},
         {10, -10},
         {300, 190, 210, 310}},
        {"shrinking stops at the least size", {199, 150}, {-400, 0}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.fault);
        toc->setGeometry(300, 200, 200, 300);
        const QPoint from = toc->mapToGlobal(row.press);
        QTest::mousePress(toc, Qt::LeftButton, {}, row.press);
        QTest::mouseMove(toc, toc->mapFromGlobal(from + row.by / 2));
        QTest::mouseMove(toc, toc->mapFromGlobal(from + row.by));
        QTest::mouseRelease(toc, Qt::LeftButton, {}, toc->mapFromGlobal(from + row.by));
        if (row.want.isValid()) {
            EXPECT_EQ(toc->geometry(), row.want);
        } else {
            EXPECT_EQ(toc->x(), 300) << "the left edge stays";
            EXPECT_GE(toc->width(), toc->minimumSizeHint().width());
        }
    }
    // Inside the border a press is the window's own.
    toc->setGeometry(300, 200, 200, 300);
    QTest::mousePress(toc, Qt::LeftButton, {}, QPoint(100, 150));
    QTest::mouseMove(toc, QPoint(150, 180));
    QTest::mouseRelease(toc, Qt::LeftButton, {}, QPoint(150, 180));
    EXPECT_EQ(toc->geometry(), QRect(300, 200, 200, 300));
}

} // namespace
