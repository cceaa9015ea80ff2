/*
 * Answers docking questions from plain values and returns small plans, keeping no state between
 * calls. DockZoneAt turns a point into a zone, PlanDropOnForm turns the zone into an action and an
 * alignment, and PairOrder turns the alignment into an order. The moment of counting matters: the
 * panel's drop and close rules expect the count after the change, the undock rules and
 * FormCloseSteps the count with the leaving or closing window still in it.
 */
#include "dockrules.h"

namespace dockrules {

bool contains(const QRect &r, QPoint p) {
    // QRect's own contains() would do for non-empty rectangles; spelled out so that the
    // half-open rule is visible and an empty rectangle never matches.
    return r.left() <= p.x() && p.x() < r.left() + r.width() && r.top() <= p.y() &&
           p.y() < r.top() + r.height();
}

TDockZoneHit DockZoneAt(QSize client, QPoint p) {
    const int w = client.width(), h = client.height();
    // Integer fifths, with the right and bottom zones running to the real edge to take the
    // remainder. For 503 by 300, w5 is 100 and the right zone spans 400 to 503. The point (450,
    // 10) falls there, as the side zones own the corners, and its preview runs from 251 to 503.
    const int w5 = w / 5, h5 = h / 5;
    const QRect centre = rectLTRB(w5, h5, 4 * w5, 4 * h5);
    const struct {
        TDockZone zone;
        QRect test, preview;
        TAlign align;
    } zones[] = {
        {TDockZone::Left, rectLTRB(0, 0, w5, h), rectLTRB(0, 0, w / 2, h), TAlign::Left},
        {TDockZone::Top, rectLTRB(w5, 0, 4 * w5, h5), rectLTRB(0, 0, w, h / 2), TAlign::Top},
        {TDockZone::Right, rectLTRB(4 * w5, 0, w, h), rectLTRB(w / 2, 0, w, h), TAlign::Right},
        {TDockZone::Bottom, rectLTRB(w5, 4 * h5, 4 * w5, h), rectLTRB(0, h / 2, w, h),
         TAlign::Bottom},
        {TDockZone::Centre, centre, centre, TAlign::Client},
    };
    for (const auto &z : zones)
        if (contains(z.test, p)) return {z.zone, z.preview, z.align};
    // The five zones tile the client area, so a point that gets here lies outside it.
    return {};
}

bool isVertical(TPanelEdge edge) {
    return edge == TPanelEdge::Left || edge == TPanelEdge::Right;
}

int PanelExpandedSize(TPanelEdge edge, QSize mainClient) {
    return isVertical(edge) ? mainClient.width() / 4 : mainClient.height() / 4;
}

QRect PanelDockPreview(TPanelEdge edge, QSize panel, QSize mainClient) {
    const int size = PanelExpandedSize(edge, mainClient);
    switch (edge) {
    case TPanelEdge::Left:
        return rectLTRB(0, 0, size, panel.height());
    // Lies to the left of the panel's own left edge, hence the negative x: with a client width of
    // 1200 it runs from -300 to 0.
    case TPanelEdge::Right:
        return rectLTRB(-size, 0, 0, panel.height());
    case TPanelEdge::Top:
        return rectLTRB(0, 0, panel.width(), size);
    case TPanelEdge::Bottom:
        return rectLTRB(0, -size, panel.width(), 0);
    }
    return {};
}

QRect PanelInfluenceRect(const QRect &panelOnScreen) {
    return panelOnScreen.adjusted(-kPanelInfluence, -kPanelInfluence, kPanelInfluence,
                                  kPanelInfluence);
}

TPanelShown PanelShownPlan(TPanelEdge edge, bool show, int visibleClients, bool clientGiven,
                           QSize mainClient) {
    TPanelShown plan;
    // Another window still shows in the panel: it stays open for that one.
    if (!show && visibleClients > 1) {
        // The other fields keep their defaults, among them a Size of 1, so a caller must test
        // Changes before applying them.
        plan.Changes = false;
        return plan;
    }
    plan.SplitterVisible = show;
    plan.Size = show ? PanelExpandedSize(edge, mainClient) : kCollapsedPanelSize;
    plan.ShowClient = show && clientGiven;
    return plan;
}

bool PanelExpandsOnDrop(int visibleClientsAfter) {
    return visibleClientsAfter == 1;
}

bool PanelCollapsesOnUndock(int visibleClientsBefore) {
    return visibleClientsBefore == 1;
}

// Gives the same pairs as the table in DockZoneAt; a change to one needs the same change in the
// other.
TAlign AlignOfZone(TDockZone zone) {
    switch (zone) {
    case TDockZone::Left:
        return TAlign::Left;
    case TDockZone::Top:
        return TAlign::Top;
    case TDockZone::Right:
        return TAlign::Right;
    case TDockZone::Bottom:
        return TAlign::Bottom;
    case TDockZone::Centre:
        return TAlign::Client;
    case TDockZone::None:
        break;
    }
    return TAlign::None;
}

// The closed window is hidden and no longer counts, so the test is for 0 where the undock rule
// tests for 1.
bool PanelCollapsesOnClose(int visibleClientsAfter) {
    return visibleClientsAfter == 0;
}

TDropPlan PlanDropOnForm(bool draggedIsDockable, bool targetInPanel, TDockZone zone) {
    if (!draggedIsDockable) return {};
    // A window in a panel takes the newcomer into its panel; hosts are only made for floating
    // windows and windows in other hosts.
    if (targetInPanel) return {TDropAction::JoinPanel, AlignOfZone(zone)};
    if (zone == TDockZone::Centre) return {TDropAction::CreateTabHost, TAlign::Client};
    return {TDropAction::CreateConjoinHost, AlignOfZone(zone)};
}

TPairOrder PairOrder(TAlign arrivingAlign) {
    switch (arrivingAlign) {
    case TAlign::Left:
        return {true, true};
    case TAlign::Top:
        return {false, true};
    case TAlign::Bottom:
        return {false, false};
    case TAlign::Right:
    case TAlign::Client:
    case TAlign::None:
        break;
    }
    return {true, false};
}

TFormCloseSteps FormCloseSteps(TDockPlace place, int hostVisibleClients) {
    TFormCloseSteps steps;
    if (place == TDockPlace::ConjoinHost) {
        steps.SetHostCaption = true;
        // The closing window is in the count, so 1 means the host would have nothing left to show.
        steps.HideHost = hostVisibleClients <= 1;
    }
    steps.PostPanelClosed = place == TDockPlace::Panel;
    return steps;
}

// The count includes the leaving window: of two, one would remain. A window docked again in the
// same host leaves both there, so the host stays.
bool ConjoinHostClosesOnUndock(int clientCount, bool newTargetIsThisHost) {
    return clientCount == 2 && !newTargetIsThisHost;
}

TCloseAction HostCloseAction(int clientCount) {
    // A host left empty (its windows went elsewhere) has nothing to keep: it goes too.
    return clientCount <= 1 ? TCloseAction::Free : TCloseAction::Hide;
}

TTabUndock TabHostUndock(int clientCount, TTabTarget newTarget) {
    // An empty plan allows the undock and posts no close: of three tabs two remain, which still
    // need their host.
    if (clientCount != 2 || newTarget == TTabTarget::HostForm) return {};
    // Moving one of two tabs within its own page control would leave the host as it is, with
    // a close already on its way: refused.
    if (newTarget == TTabTarget::PageControl) return {false, false};
    return {true, true};
}

QRect FloatRectAfterHostClose(TDockPlace host, QPoint clientOriginOnScreen,
                              QSize clientUndockedSize, QSize hostSize) {
    return QRect(clientOriginOnScreen, host == TDockPlace::TabHost ? hostSize : clientUndockedSize);
}

TToggleStep ToggleDockWindowStep(bool visible, TDockPlace place, bool hostVisible,
                                 bool panelCollapsed) {
    if (visible) return TToggleStep::Close;
    // hostVisible is not read for a tab host, which is shown in either case. A floating window, an
    // open panel and a side-by-side host already showing fall through to ShowWindow.
    if (place == TDockPlace::TabHost) return TToggleStep::ShowTabHost;
    if (place == TDockPlace::ConjoinHost && !hostVisible) return TToggleStep::ShowConjoinHost;
    if (place == TDockPlace::Panel && panelCollapsed) return TToggleStep::ExpandPanel;
    return TToggleStep::ShowWindow;
}

} // namespace dockrules
