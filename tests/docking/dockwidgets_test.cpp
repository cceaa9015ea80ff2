// The dockable windows, the hosts and the panels, driven through the layer's own operations.
#include "dockfixture.h"

#include "platform/codepage.h"
#include "uitext/uistrings.h"

#include <QSplitter>
#include <QTabWidget>

namespace {

// Looks the host title up in the UI string table rather than spelling it out, so a change of
// wording doesn't break the tests.
QString workspace() {
    return platform::toQString(UiString(kUiWorkspace));
}

// Tab texts from left to right, so one comparison checks both which windows are in the host and
// their order.
QStringList tabTexts(const TTabDockHost *host) {
    QStringList texts;
    for (int i = 0; i < host->PageControl1->count(); ++i)
        texts << host->PageControl1->tabText(i);
    return texts;
}

QStringList names(const QList<TDockableForm *> &forms) {
    QStringList list;
    for (const TDockableForm *f : forms)
        list << f->objectName();
    return list;
}

// The catalog is 200 x 300, so W5 = 40 and H5 = 60, and (100, 150) lies in the centre zone.
TEST_F(DockFixture, DropOnTheCentreMakesATabHostAtTheWindowsPlace) {
    showFloating(toc);
    showFloating(search);
    // Read before the drop: afterwards the catalog lies inside the host, and its own bounds no
    // longer tell where it floated.
    const QRect tocBounds = toc->BoundsOnScreen();
    toc->HandleDockClient(search, QPoint(100, 150));

    ASSERT_EQ(hosts<TTabDockHost>().size(), 1);
    TTabDockHost *host = hosts<TTabDockHost>().front();
    EXPECT_EQ(toc->HostDockSite(), host);
    EXPECT_EQ(search->HostDockSite(), host);
    EXPECT_EQ(tabTexts(host), QStringList({"Catalog", "Search"})) << "the window dropped on first";
    EXPECT_EQ(host->geometry(), tocBounds);
    EXPECT_EQ(host->windowTitle(), workspace());
    EXPECT_TRUE(host->isVisible());
    EXPECT_TRUE(toc->IsDockSite()) << "a window in a tab host stays a dock site";
    EXPECT_TRUE(hosts<TConjoinDockHost>().isEmpty());
}

// At x = 39 the drop is on the last left pixel; x = 40 at this height would be the centre and make
// tabs.
TEST_F(DockFixture, DropOnTheLeftFifthMakesASideBySideHostWithTheNewcomerLeft) {
    showFloating(toc);
    showFloating(search);
    toc->HandleDockClient(search, QPoint(39, 150)); // W5 = 40

    ASSERT_EQ(hosts<TConjoinDockHost>().size(), 1);
    TConjoinDockHost *host = hosts<TConjoinDockHost>().front();
    EXPECT_EQ(names(host->DockClients()), QStringList({"Search", "Catalog"}));
    EXPECT_EQ(host->findChild<QSplitter *>()->orientation(), Qt::Horizontal);
    // Unlike a window in a tab host, these two stop being dock sites until they leave.
    EXPECT_FALSE(toc->IsDockSite());
    EXPECT_FALSE(search->IsDockSite());
    EXPECT_EQ(host->windowTitle(), workspace());
    EXPECT_TRUE(hosts<TTabDockHost>().isEmpty());
}

TEST_F(DockFixture, DropOnAWindowInAPanelJoinsThePanelWithoutAHost) {
    showFloating(search);
    toc->show();
    toc->ManualDock(main->Site->LeftDockPanel);
    ASSERT_EQ(toc->HostDockSite(), main->Site->LeftDockPanel);
    // The middle is computed from the docked width, which need not be 200; it keeps x clear of the
    // left and right fifths, which would win over the top band.
    toc->HandleDockClient(search, QPoint(toc->width() / 2, 0)); // the top band

    EXPECT_EQ(search->HostDockSite(), main->Site->LeftDockPanel);
    EXPECT_EQ(names(main->Site->LeftDockPanel->DockClients()), QStringList({"Search", "Catalog"}));
    EXPECT_TRUE(hosts<TTabDockHost>().isEmpty());
    EXPECT_TRUE(hosts<TConjoinDockHost>().isEmpty());
}

TEST_F(DockFixture, OneOfTwoTabsLeavingClosesTheTabHostAndTheOtherTakesItsSize) {
    showFloating(toc);
    showFloating(search);
    toc->HandleDockClient(search, QPoint(100, 150));
    QPointer<TTabDockHost> host = hosts<TTabDockHost>().front();
    // Differs from the catalog's 200 x 300, so that the final size shows whose was taken.
    host->resize(500, 320);

    // Moving a tab within a page control of two tabs is refused.
    EXPECT_FALSE(search->ManualDock(host));
    EXPECT_EQ(tabTexts(host), QStringList({"Catalog", "Search"}));

    ASSERT_TRUE(search->ManualFloat(QRect(50, 60, 260, 180)));
    EXPECT_TRUE(search->Floating());
    // Taken between the floating and the wait, while the closing host still holds the catalog; the
    // wait runs the event loop in which the host goes.
    const QPoint tocOrigin = toc->mapToGlobal(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.isNull(); }));
    EXPECT_TRUE(toc->Floating());
    EXPECT_EQ(toc->geometry(), QRect(tocOrigin, QSize(500, 320)));
    EXPECT_TRUE(toc->isVisible());
}

TEST_F(DockFixture, OneOfTwoSideBySideLeavingClosesTheHostAndTheOtherTakesItsEarlierSize) {
    showFloating(toc);
    showFloating(search);
    toc->HandleDockClient(search, QPoint(199, 150)); // the right zone
    QPointer<TConjoinDockHost> host = hosts<TConjoinDockHost>().front();
    EXPECT_EQ(names(host->DockClients()), QStringList({"Catalog", "Search"}));
    host->resize(700, 400);

    ASSERT_TRUE(search->ManualFloat(QRect(50, 60, 260, 180)));
    EXPECT_TRUE(search->IsDockSite()) << "a dock site again once out of the host";
    const QPoint tocOrigin = toc->mapToGlobal(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.isNull(); }));
    EXPECT_TRUE(toc->Floating());
    // Neither the host's 700 x 400 nor the catalog's share of it, but its size from before it was
    // docked.
    EXPECT_EQ(toc->geometry(), QRect(tocOrigin, QSize(200, 300)));
}

TEST_F(DockFixture, ClosingWindowsOfASideBySideHostHidesItWithTheLast) {
    showFloating(toc);
    showFloating(search);
    toc->HandleDockClient(search, QPoint(100, 299)); // the bottom band
    TConjoinDockHost *host = hosts<TConjoinDockHost>().front();
    EXPECT_EQ(host->findChild<QSplitter *>()->orientation(), Qt::Vertical);

    search->close();
    EXPECT_TRUE(host->isVisible()) << "the catalog still shows in it";
    EXPECT_FALSE(search->Visible());
    toc->close();
    EXPECT_FALSE(host->isVisible());

    // Showing a window of the hidden host shows the host again.
    main->Site->ToggleDockWindow(toc);
    // The host comes back with the catalog alone; the search window, closed on its own, stays
    // hidden.
    EXPECT_TRUE(host->isVisible());
    EXPECT_TRUE(toc->isVisible());
    EXPECT_FALSE(search->Visible());

    // A host closed with two windows is only hidden; closed with one it floats it and goes.
    QPointer<TConjoinDockHost> guard = host;
    search->show();
    host->close();
    EXPECT_FALSE(guard.isNull());
    // Leaves one window in the hidden host, which then closes for good and floats the catalog.
    search->ManualFloat(QRect(10, 10, 100, 100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }));
    EXPECT_TRUE(toc->Floating());
}

// Closing a docked window reaches the panel through a posted message, so each close waits for
// PanelClosed.Count, which adds up over the test, before the length is checked. Docking, undocking
// and the show command take effect at once and need no wait.
TEST_F(DockFixture, PanelsExpandAndCollapseWithTheirWindows) {
    TDockSite *site = main->Site;
    const int quarterWidth = site->ClientSize().width() / 4;
    const int quarterHeight = site->ClientSize().height() / 4;
    EXPECT_EQ(site->LeftDockPanel->width(), 1);
    EXPECT_FALSE(site->VSplitter->isVisible());

    // The catalog's start: shown, docked left, which expands the panel.
    toc->show();
    // The order matters: a panel expands for the arrival of a visible window, so docking before
    // showing would not expand it.
    toc->ManualDock(site->LeftDockPanel);
    EXPECT_EQ(site->LeftDockPanel->Length(), quarterWidth);
    EXPECT_TRUE(site->VSplitter->isVisible());
    EXPECT_EQ(site->VSplitter->width(), 3);

    // The search window's start: docked at the bottom while invisible, then closed.
    search->ManualDock(site->BottomDockPanel);
    search->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->PanelClosed.Count == 1; }));
    EXPECT_EQ(site->BottomDockPanel->Length(), 1);
    EXPECT_FALSE(site->HSplitter1->isVisible());

    // Closing the only visible window of the left panel collapses it once the message arrives.
    toc->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->PanelClosed.Count == 2; }));
    EXPECT_EQ(site->LeftDockPanel->Length(), 1);
    EXPECT_FALSE(site->VSplitter->isVisible());

    // The show command expands it again and shows the window.
    site->ToggleDockWindow(toc);
    EXPECT_EQ(site->LeftDockPanel->Length(), quarterWidth);
    EXPECT_TRUE(site->VSplitter->isVisible());
    EXPECT_TRUE(toc->isVisible());
    site->ToggleDockWindow(search);
    EXPECT_EQ(site->BottomDockPanel->Length(), quarterHeight);
    EXPECT_TRUE(search->isVisible());

    // With two visible windows in one panel, closing one keeps it open.
    search->ManualDock(site->LeftDockPanel);
    // The move takes the last visible window out of the bottom panel, which collapses on the
    // undocking itself, without a wait.
    EXPECT_EQ(site->BottomDockPanel->Length(), 1) << "its only visible window left";
    search->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->PanelClosed.Count == 3; }));
    EXPECT_EQ(site->LeftDockPanel->Length(), quarterWidth);

    // The catalog is still open in the left panel at this point, and the panel collapses all the
    // same.
    site->CollapseDockPanels();
    for (TDockPanel *p :
         {site->LeftDockPanel, site->RightDockPanel, site->TopDockPanel, site->BottomDockPanel}) {
        SCOPED_TRACE(p->objectName().toStdString());
        EXPECT_EQ(p->Length(), 1);
        EXPECT_FALSE(site->SplitterOf(p)->isVisible());
    }
}

TEST_F(DockFixture, PanelPreviewShowsTheExpandedPanel) {
    TDockSite *site = main->Site;
    const QSize client = site->ClientSize();
    QRect preview;
    // The preview is in screen coordinates. The right panel grows to the left, so the rectangle
    // ends where the collapsed panel now begins.
    ASSERT_TRUE(site->RightDockPanel->PanelDockOver(toc, preview));
    const QPoint origin = site->RightDockPanel->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(preview, QRect(origin.x() - client.width() / 4, origin.y(), client.width() / 4,
                             site->RightDockPanel->height()));
    // A plain widget is no dockable form, so the panel refuses it; only the refusal is checked,
    // not the rectangle.
    QWidget notDockable;
    EXPECT_FALSE(site->RightDockPanel->PanelDockOver(&notDockable, preview));
}

} // namespace
