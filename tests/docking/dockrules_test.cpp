// The docking rules as tables, without a window.
#include "docking/dockrules.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace dockrules;

namespace {

// Takes edges, not a width and height. Right and bottom are exclusive: ltrb(0, 0, 50, 50) is the
// 50 pixel wide left half of a 100 x 50 client.
QRect ltrb(int l, int t, int r, int b) {
    return rectLTRB(l, t, r, b);
}

// Turns a zone into a word, so that a failed row prints "left" against "top" rather than raw enum
// values.
const char *name(TDockZone z) {
    switch (z) {
    case TDockZone::None:
        return "none";
    case TDockZone::Left:
        return "left";
    case TDockZone::Top:
        return "top";
    case TDockZone::Right:
        return "right";
    case TDockZone::Bottom:
        return "bottom";
    case TDockZone::Centre:
        return "centre";
    }
    return "?";
}

// The client is cut into fifths, W5 and H5, by integer division, and the columns are tested before
// the bands. In 100 x 50 the point (19, 0) is therefore left although it also lies in the top
// fifth, and (80, 49) is right although it lies in the bottom one. From x = 20 to x = 79 the
// height decides: y under 10 is top, y from 40 on is bottom, the rest is centre.
TEST(DockZoneAt, ZonesPreviewsAndAlignments) {
    const struct {
        const char *row;
        QSize client;
        // In client coordinates. The far edges lie outside: x = 100 misses a client 100 wide, and
        // y = 50 one 50 high.
        QPoint p;
        TDockZone zone;
        // An edge zone previews half the client, the centre zone the client less a fifth on each
        // side: 100 x 50 gives (20, 10) to (80, 40). A point without a zone expects a null
        // rectangle.
        QRect preview;
        TAlign align;
    } rows[] = {
        // 100 x 50: W5 = 20, H5 = 10.
        {"left edge", {100, 50}, {0, 25}, TDockZone::Left, ltrb(0, 0, 50, 50), TAlign::Left},
        {"last pixel before W5",
         {100, 50},
         {19, 0},
         TDockZone::Left,
         ltrb(0, 0, 50, 50),
         TAlign::Left},
        {"on W5 in the top band is top, not left",
         {100, 50},
         {20, 9},
         TDockZone::Top,
         ltrb(0, 0, 100, 25),
         TAlign::Top},
        {"on W5 in the middle is centre",
         {100, 50},
         {20, 25},
         TDockZone::Centre,
         ltrb(20, 10, 80, 40),
         TAlign::Client},
        {"on W5 in the bottom band is bottom",
         {100, 50},
         {20, 49},
         TDockZone::Bottom,
         ltrb(0, 25, 100, 50),
         TAlign::Bottom},
        {"last pixel before 4 x W5 is still top",
         {100, 50},
         {79, 0},
         TDockZone::Top,
         ltrb(0, 0, 100, 25),
         TAlign::Top},
        {"on 4 x W5 is right",
         {100, 50},
         {80, 25},
         TDockZone::Right,
         ltrb(50, 0, 100, 50),
         TAlign::Right},
        {"right wins over the bottom band",
         {100, 50},
         {80, 49},
         TDockZone::Right,
         ltrb(50, 0, 100, 50),
         TAlign::Right},
        {"on H5 is centre",
         {100, 50},
         {50, 10},
         TDockZone::Centre,
         ltrb(20, 10, 80, 40),
         TAlign::Client},
        {"last pixel before 4 x H5 is centre",
         {100, 50},
         {50, 39},
         TDockZone::Centre,
         ltrb(20, 10, 80, 40),
         TAlign::Client},
        {"on 4 x H5 is bottom",
         {100, 50},
         {50, 40},
         TDockZone::Bottom,
         ltrb(0, 25, 100, 50),
         TAlign::Bottom},
        {"right of the client", {100, 50}, {100, 25}, TDockZone::None, QRect(), TAlign::None},
        {"left of the client", {100, 50}, {-1, 25}, TDockZone::None, QRect(), TAlign::None},
        {"below the client", {100, 50}, {10, 50}, TDockZone::None, QRect(), TAlign::None},
        // 103 x 51: the fifths and halves truncate (W5 = 20, W / 2 = 51, H / 2 = 25).
        {"odd width: on 4 x W5 = 80, not 82",
         {103, 51},
         {80, 25},
         TDockZone::Right,
         ltrb(51, 0, 103, 51),
         TAlign::Right},
        {"odd height: bottom half starts at H / 2",
         {103, 51},
         {50, 45},
         TDockZone::Bottom,
         ltrb(0, 25, 103, 51),
         TAlign::Bottom},
        // Narrower than 5: W5 = 0 empties the left, top, bottom and centre zones.
        {"narrow client: its first column is right",
         {4, 50},
         {0, 25},
         TDockZone::Right,
         ltrb(2, 0, 4, 50),
         TAlign::Right},
        {"narrow client: its top is right too",
         {4, 50},
         {3, 0},
         TDockZone::Right,
         ltrb(2, 0, 4, 50),
         TAlign::Right},
        // Lower than 5: H5 = 0 empties the top band and the centre.
        {"flat client: the top row is bottom",
         {100, 4},
         {50, 0},
         TDockZone::Bottom,
         ltrb(0, 2, 100, 4),
         TAlign::Bottom},
        {"empty client has no zone", {0, 0}, {0, 0}, TDockZone::None, QRect(), TAlign::None},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.row);
        const TDockZoneHit hit = DockZoneAt(r.client, r.p);
        EXPECT_STREQ(name(hit.Zone), name(r.zone));
        EXPECT_EQ(hit.Preview, r.preview);
        EXPECT_EQ(hit.Align, r.align);
    }
}

// The rows settle three questions in order. A window that can't dock is ignored even in the centre
// zone. A window in a panel sends the newcomer into that panel, so no host is created there. For a
// floating window the zone chooses: centre makes tabs, an edge or no zone at all a side-by-side
// host.
TEST(DockDrop, WhichSiteADropOnAWindowCreates) {
    const struct {
        const char *row;
        bool dockable, inPanel;
        TDockZone zone;
        TDropAction action;
        TAlign align;
    } rows[] = {
        {"a window that is not dockable", false, false, TDockZone::Centre, TDropAction::Ignore,
         TAlign::None},
        {"centre of a floating window: tabs", true, false, TDockZone::Centre,
         TDropAction::CreateTabHost, TAlign::Client},
        {"left of a floating window: side by side", true, false, TDockZone::Left,
         TDropAction::CreateConjoinHost, TAlign::Left},
        {"bottom of a floating window: side by side", true, false, TDockZone::Bottom,
         TDropAction::CreateConjoinHost, TAlign::Bottom},
        {"no zone: side by side without alignment", true, false, TDockZone::None,
         TDropAction::CreateConjoinHost, TAlign::None},
        {"centre of a window in a panel: the panel, no host", true, true, TDockZone::Centre,
         TDropAction::JoinPanel, TAlign::Client},
        {"top of a window in a panel: the panel, aligned top", true, true, TDockZone::Top,
         TDropAction::JoinPanel, TAlign::Top},
        {"no zone of a window in a panel: the panel", true, true, TDockZone::None,
         TDropAction::JoinPanel, TAlign::None},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.row);
        const TDropPlan plan = PlanDropOnForm(r.dockable, r.inPanel, r.zone);
        EXPECT_EQ(plan.Action, r.action);
        EXPECT_EQ(plan.DraggedAlign, r.align);
    }
}

// The arriving window's alignment fixes both the direction of the pair and who comes first. None
// must still give a definite order, as a drop without a zone also makes a side-by-side host; it
// gives the same as Right.
TEST(DockDrop, OrderOfTheTwoWindows) {
    const struct {
        const char *row;
        TAlign arriving;
        bool horizontal, arrivingFirst;
    } rows[] = {
        {"left: newcomer on the left", TAlign::Left, true, true},
        {"right: newcomer on the right", TAlign::Right, true, false},
        {"top: newcomer above", TAlign::Top, false, true},
        {"bottom: newcomer below", TAlign::Bottom, false, false},
        {"no alignment: after the window dropped on", TAlign::None, true, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.row);
        const TPairOrder o = PairOrder(r.arriving);
        EXPECT_EQ(o.Horizontal, r.horizontal);
        EXPECT_EQ(o.ArrivingFirst, r.arrivingFirst);
    }
}

// A collapsed panel is one pixel thick, so its own size can't serve as the preview. The thickness
// becomes a quarter of the client and the length stays the panel's: {1, 400} on the left gives 200
// x 400, relative to the panel's top-left corner.
TEST(DockPanels, PreviewIsWhereTheExpandedPanelWillBe) {
    // 803 x 603: a quarter truncates to 200 x 150.
    const QSize client(803, 603);
    EXPECT_EQ(PanelDockPreview(TPanelEdge::Left, {1, 400}, client), ltrb(0, 0, 200, 400));
    // Right and bottom panels grow towards the middle of the window, so their previews run into
    // negative coordinates: from -200 to 0 here, from -150 to 0 for the bottom.
    EXPECT_EQ(PanelDockPreview(TPanelEdge::Right, {1, 400}, client), ltrb(-200, 0, 0, 400));
    EXPECT_EQ(PanelDockPreview(TPanelEdge::Top, {700, 1}, client), ltrb(0, 0, 700, 150));
    EXPECT_EQ(PanelDockPreview(TPanelEdge::Bottom, {700, 1}, client), ltrb(0, -150, 700, 0));
}

// Showing expands the panel whether 0 or 1 windows are visible in it. Hiding depends on the count:
// 0 or 1 collapses it to one pixel, 2 changes nothing, since another window is still in view.
TEST(DockPanels, ShownAndCollapsedSizes) {
    const QSize client(803, 603);
    const struct {
        const char *row;
        TPanelEdge edge;
        bool show;
        int visible;
        bool client;
        bool changes, splitter;
        int size;
        bool showClient;
    } rows[] = {
        {"left expands to a quarter of the width", TPanelEdge::Left, true, 0, false, true, true,
         200, false},
        {"right expands to a quarter of the width", TPanelEdge::Right, true, 1, false, true, true,
         200, false},
        {"top expands to a quarter of the height", TPanelEdge::Top, true, 0, false, true, true, 150,
         false},
        {"bottom expands and shows the given window", TPanelEdge::Bottom, true, 0, true, true, true,
         150, true},
        {"collapsing the last visible window's panel: 1 pixel", TPanelEdge::Left, false, 1, false,
         true, false, 1, false},
        {"collapsing an empty panel", TPanelEdge::Bottom, false, 0, false, true, false, 1, false},
        {"another visible window keeps the panel open", TPanelEdge::Left, false, 2, false, false,
         false, 1, false},
        {"hiding never shows a given window", TPanelEdge::Top, false, 0, true, true, false, 1,
         false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.row);
        const TPanelShown plan = PanelShownPlan(r.edge, r.show, r.visible, r.client, client);
        EXPECT_EQ(plan.Changes, r.changes);
        // A plan without changes leaves the panel as it is, so its splitter, size and window flag
        // are not compared.
        if (!plan.Changes) continue;
        EXPECT_EQ(plan.SplitterVisible, r.splitter);
        EXPECT_EQ(plan.Size, r.size);
        EXPECT_EQ(plan.ShowClient, r.showClient);
    }
}

// The three events count at different moments. A drop counts after the arrival, so 1 is the
// newcomer itself; an undock counts before the departure, so 1 is the window about to leave; a
// close counts after the window is hidden, so 0 means it was the last. A count taken at another
// moment is off by one.
TEST(DockPanels, DropAndUndockCountVisibleClients) {
    EXPECT_TRUE(PanelExpandsOnDrop(1)) << "first visible window arrived";
    EXPECT_FALSE(PanelExpandsOnDrop(0)) << "an invisible window arrived";
    EXPECT_FALSE(PanelExpandsOnDrop(2)) << "the panel is open already";
    EXPECT_TRUE(PanelCollapsesOnUndock(1)) << "the only visible window leaves";
    EXPECT_FALSE(PanelCollapsesOnUndock(2)) << "another visible window stays";
    EXPECT_FALSE(PanelCollapsesOnUndock(0)) << "an invisible window leaves";
    EXPECT_TRUE(PanelCollapsesOnClose(0)) << "the closed window was the last visible one";
    EXPECT_FALSE(PanelCollapsesOnClose(1)) << "another visible window remains";
}

// The place decides what follows besides hiding the window. Only a side-by-side host has its
// caption set, and it hides with its last visible window. For a panel a message is posted whether
// one or two windows are visible, and whether it collapses is left to the handling of that
// message.
TEST(DockClose, WhatClosingADockableWindowDoes) {
    const struct {
        const char *row;
        TDockPlace place;
        // Counted with the closing window still included: 1 is that window itself, 2 leaves one in
        // view.
        int visible;
        bool caption, hideHost, post;
    } rows[] = {
        {"floating: only hidden", TDockPlace::Floating, 0, false, false, false},
        {"side by side with another visible: host stays", TDockPlace::ConjoinHost, 2, true, false,
         false},
        {"side by side, the last visible: host hides", TDockPlace::ConjoinHost, 1, true, true,
         false},
        {"in a panel: the main window is told", TDockPlace::Panel, 1, false, false, true},
        {"in a panel with others: still told, the panel decides", TDockPlace::Panel, 2, false,
         false, true},
        {"in a tab host: only hidden", TDockPlace::TabHost, 1, false, false, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.row);
        const TFormCloseSteps s = FormCloseSteps(r.place, r.visible);
        EXPECT_EQ(s.SetHostCaption, r.caption);
        EXPECT_EQ(s.HideHost, r.hideHost);
        EXPECT_EQ(s.PostPanelClosed, r.post);
    }
}

// The undock counts include the window that is leaving: two clients minus one would leave a single
// window, so the host closes, while three minus one still leaves a pair. A move within the host
// takes nothing away and closes nothing.
TEST(DockClose, HostsCloseAndUndock) {
    EXPECT_TRUE(ConjoinHostClosesOnUndock(2, false)) << "one would be left alone";
    EXPECT_FALSE(ConjoinHostClosesOnUndock(2, true)) << "moved within the host";
    EXPECT_FALSE(ConjoinHostClosesOnUndock(3, false)) << "two remain";

    EXPECT_EQ(HostCloseAction(1), TCloseAction::Free) << "floats its last window";
    EXPECT_EQ(HostCloseAction(0), TCloseAction::Free) << "nothing left to keep";
    EXPECT_EQ(HostCloseAction(2), TCloseAction::Hide) << "windows kept for the show command";

    const struct {
        const char *row;
        int clients;
        // Where the tab is dropped, which matters with two tabs: the page control refuses, the
        // host form accepts and the host stays, anywhere else accepts and closes the host, as one
        // tab would remain.
        TTabTarget target;
        bool allow, postClose;
    } rows[] = {
        {"one of two tabs to elsewhere: the host closes", 2, TTabTarget::Elsewhere, true, true},
        {"one of two tabs within its own page control: refused", 2, TTabTarget::PageControl, false,
         false},
        {"one of two tabs onto the host form", 2, TTabTarget::HostForm, true, false},
        {"one of three tabs within its page control", 3, TTabTarget::PageControl, true, false},
        {"one of three tabs to elsewhere: two remain", 3, TTabTarget::Elsewhere, true, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.row);
        const TTabUndock u = TabHostUndock(r.clients, r.target);
        EXPECT_EQ(u.Allow, r.allow);
        EXPECT_EQ(u.PostClose, r.postClose);
    }

    // The last window of a tab host takes the host's size, of a side-by-side host its own.
    EXPECT_EQ(FloatRectAfterHostClose(TDockPlace::TabHost, {30, 40}, {427, 291}, {500, 300}),
              QRect(30, 40, 500, 300));
    // (30, 40) is the position in both calls, {427, 291} the window's own size and {500, 300} the
    // host's; the place only selects the size.
    EXPECT_EQ(FloatRectAfterHostClose(TDockPlace::ConjoinHost, {30, 40}, {427, 291}, {500, 300}),
              QRect(30, 40, 427, 291));
}

// Visibility is asked first, and a visible window closes wherever it is. For a hidden one the
// place decides: inside a hidden host or a collapsed panel it would stay out of sight if it alone
// were shown, so the container has to open as well.
TEST(DockToggle, TheShowCloseCommand) {
    const struct {
        const char *row;
        bool visible;
        TDockPlace place;
        // hostVisible decides for a side-by-side host, collapsed for a panel. A tab host takes its
        // own step even when it is visible already.
        bool hostVisible, collapsed;
        TToggleStep step;
    } rows[] = {
        {"visible anywhere: closes", true, TDockPlace::Panel, true, false, TToggleStep::Close},
        {"in a tab host: the host, then the window", false, TDockPlace::TabHost, true, false,
         TToggleStep::ShowTabHost},
        {"in a hidden side-by-side host: the host first", false, TDockPlace::ConjoinHost, false,
         false, TToggleStep::ShowConjoinHost},
        {"in a shown side-by-side host: the window only", false, TDockPlace::ConjoinHost, true,
         false, TToggleStep::ShowWindow},
        {"in a collapsed panel: expands it", false, TDockPlace::Panel, true, true,
         TToggleStep::ExpandPanel},
        {"in an open panel: the window only", false, TDockPlace::Panel, true, false,
         TToggleStep::ShowWindow},
        {"floating: the window", false, TDockPlace::Floating, false, false,
         TToggleStep::ShowWindow},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(ToggleDockWindowStep(r.visible, r.place, r.hostVisible, r.collapsed), r.step);
    }
}

} // namespace
