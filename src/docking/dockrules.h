#pragma once
// The rules of docking as pure functions over rectangles and counts: which zone of a dockable
// window a point is in and what preview it gives, what a drop creates and in which order its
// windows stand, when panels and hosts open, collapse and close. The widgets of this library
// ask these and move; the tests check them as tables without a window.
//
// Rectangles are QRect, but every test of a point against a rectangle here is half-open
// (left <= x < right, top <= y < bottom), and rectangles are built from their four edges with
// rectLTRB, so right and bottom mean the first pixel outside.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace dockrules {

// How a window stands in the site it is docked in.
enum class TAlign { None, Top, Bottom, Left, Right, Client };

enum class TDockZone { None, Left, Top, Right, Bottom, Centre };

// The four dock panels of the main window.
enum class TPanelEdge { Left, Right, Top, Bottom };

// Where a dockable window sits now.
enum class TDockPlace { Floating, Panel, ConjoinHost, TabHost };

// The rectangle with these edges; right and bottom lie just outside it.
constexpr QRect rectLTRB(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}
// The half-open test: an empty rectangle (W5 = 0) holds no point.
bool contains(const QRect &r, QPoint p);

struct TDockZoneHit {
    TDockZone Zone = TDockZone::None;
    QRect Preview; // in the window's client coordinates; empty for TDockZone::None
    TAlign Align = TAlign::None;
};

// The zone of a point in a dockable window's client area of this size: the left, top and right
// and bottom fifths, then the centre, the first match wins.
TDockZoneHit DockZoneAt(QSize client, QPoint p);
TAlign AlignOfZone(TDockZone zone);

// --- The main window's panels ---------------------------------------------------------------

constexpr int kCollapsedPanelSize = 1;
constexpr int kSplitterThickness = 3;
// A dock site takes a drag within this many pixels around it, so that a collapsed panel of one
// pixel can still be hit.
constexpr int kPanelInfluence = 10;

bool isVertical(TPanelEdge edge); // left and right panels: their width changes
// Width (left, right) or height (top, bottom) of an expanded panel: a quarter of the main
// window's client size, integer division.
int PanelExpandedSize(TPanelEdge edge, QSize mainClient);
// The preview of a drag over a panel, in the panel's client coordinates: where the expanded
// panel will be.
QRect PanelDockPreview(TPanelEdge edge, QSize panel, QSize mainClient);
// The screen rectangle within which a drag counts as over the panel.
QRect PanelInfluenceRect(const QRect &panelOnScreen);

// The outcome of SetDockPanelShown for a panel holding this many visible dock clients.
struct TPanelShown {
    bool Changes = true; // false: nothing happens at all
    bool SplitterVisible = false;
    int Size = kCollapsedPanelSize; // width or height of the panel
    bool ShowClient = false;
};
TPanelShown PanelShownPlan(TPanelEdge edge, bool show, int visibleClients, bool clientGiven,
                           QSize mainClient);
// A drop expands the panel when its first visible client has just arrived.
bool PanelExpandsOnDrop(int visibleClientsAfter);
// An undock collapses the panel when the leaving window was its only visible client.
bool PanelCollapsesOnUndock(int visibleClientsBefore);
// The posted close of a window in the panel arrives when that window is hidden: the panel
// collapses unless another visible window remains in it.
bool PanelCollapsesOnClose(int visibleClientsAfter);

// --- A drop on a dockable window ------------------------------------------------------------

enum class TDropAction { Ignore, JoinPanel, CreateTabHost, CreateConjoinHost };
struct TDropPlan {
    TDropAction Action = TDropAction::Ignore;
    // Alignment of the dragged window in its new site. The window dropped on keeps no
    // alignment in a side-by-side host and client alignment in a tab host.
    TAlign DraggedAlign = TAlign::None;
};
TDropPlan PlanDropOnForm(bool draggedIsDockable, bool targetInPanel, TDockZone zone);

// How two windows stand in a side-by-side host or a panel when one is docked beside the other
// with this alignment: side by side (horizontal) or one above the other, and whether the
// arriving window comes first (left or top).
struct TPairOrder {
    bool Horizontal = true;
    bool ArrivingFirst = false;
};
TPairOrder PairOrder(TAlign arrivingAlign);

// --- Closing and undocking ------------------------------------------------------------------

enum class TCloseAction { Hide, Free };

// What closing a dockable window does besides hiding it.
struct TFormCloseSteps {
    bool SetHostCaption = false; // side-by-side host: its caption again
    bool HideHost = false;
    bool PostPanelClosed = false; // UM_DOCKPANELCLOSED to the panel's site
};
// hostVisibleClients counts the closing window too.
TFormCloseSteps FormCloseSteps(TDockPlace place, int hostVisibleClients);

// The side-by-side host when a client leaves: it closes itself (posted) when one window would
// remain and the leaving one goes elsewhere.
bool ConjoinHostClosesOnUndock(int clientCount, bool newTargetIsThisHost);
// Closing either host: with one client left it floats that client and goes, an empty one goes
// too; else it hides.
TCloseAction HostCloseAction(int clientCount);

// The tab host when a tab leaves.
enum class TTabTarget { HostForm, PageControl, Elsewhere };
struct TTabUndock {
    bool Allow = true;
    bool PostClose = false;
};
TTabUndock TabHostUndock(int clientCount, TTabTarget newTarget);

// Where the last client of a closing host floats: at its own client origin on screen, with its
// own undocked size (side-by-side host) or the host's size (tab host).
QRect FloatRectAfterHostClose(TDockPlace host, QPoint clientOriginOnScreen,
                              QSize clientUndockedSize, QSize hostSize);

// --- The show/close command -----------------------------------------------------------------

enum class TToggleStep {
    Close,           // the window was visible
    ShowTabHost,     // show the tab host, then the window
    ShowConjoinHost, // show the side-by-side host, set its caption, then the window
    ExpandPanel,     // SetDockPanelShown (panel, show, window)
    ShowWindow,
};
TToggleStep ToggleDockWindowStep(bool visible, TDockPlace place, bool hostVisible,
                                 bool panelCollapsed);

} // namespace dockrules
