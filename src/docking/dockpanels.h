#pragma once
// The main window's four dock panels around its middle, each with a 3-pixel silver splitter on
// its inner side that is hidden while the panel is collapsed to one pixel.
//
// Embedding: the main window makes one TDockSite around its MDI area and puts the site where
// the MDI area would be (below the tab strip, above the status bar):
//
//     m_dockSite = new TDockSite(m_mdiArea, client);
//     m_dockSite->SetClientSizeSource([this] { return size(); }); // its ClientWidth/Height
//     column->addWidget(m_dockSite, 1);
//
// and then:
//   - construction: CollapseDockPanels(); the dockable windows are docked with
//     ManualDock(m_dockSite->LeftDockPanel) and the like;
//   - the show commands of the catalog and search windows call ToggleDockWindow.
// A dockable window closing in a panel posts UM_DOCKPANELCLOSED to the panel's site, which
// collapses the panel when it arrives; the main window takes no part in it.

#include "dockhost.h"
#include "dockrules.h"

#include <QFrame>
#include <QWidget>

#include <functional>

class QSplitter;
class TDockSite;

// A dock panel on one edge. Its dock clients stand in a row along the edge.
class TDockPanel : public QWidget, public TDockHost, public TDockTarget {
    Q_OBJECT

public:
    TDockPanel(dockrules::TPanelEdge edge, TDockSite *site);

    dockrules::TPanelEdge Edge() const { return m_edge; }
    TDockSite *Site() const { return m_site; }
    // Width (left, right) or height (top, bottom); 1 while collapsed.
    int Length() const;
    bool Collapsed() const { return Length() == dockrules::kCollapsedPanelSize; }

    // The main window's handlers of every panel (the dock-over ones merged into one that knows
    // its edge): site info, the preview of a drag, a drop, an undock.
    static bool GetSiteInfo(const QObject *dragged);
    bool PanelDockOver(const QObject *source, QRect &previewOnScreen) const;
    void PanelDockDrop();
    void PanelUnDock();

    // TDockHost
    QWidget *HostWidget() const override { return const_cast<TDockPanel *>(this); }
    dockrules::TDockPlace Place() const override { return dockrules::TDockPlace::Panel; }
    QList<TDockableForm *> DockClients() const override;
    bool UnDock(TDockableForm *client, TDockHost *newTarget) override;
    void InsertClient(TDockableForm *client, dockrules::TAlign align,
                      TDockableForm *beside) override;
    void DockDrop(TDockableForm *) override { PanelDockDrop(); }

    // TDockTarget
    QWidget *TargetWidget() const override { return HostWidget(); }
    bool DockOver(TDockableForm *dragged, QPoint globalPos, QRect &preview) override;
    void DockDropAt(TDockableForm *dragged, QPoint globalPos) override;
    // A collapsed panel is one pixel: the drag counts around it.
    QRect InfluenceRect() const override;
    int TargetRank() const override { return 10; }

private:
    dockrules::TPanelEdge m_edge;
    TDockSite *m_site;
    QSplitter *m_splitter;
};

// The splitter between a panel and the middle: dragging it resizes the panel.
class TDockSplitter : public QFrame {
    Q_OBJECT

public:
    TDockSplitter(TDockPanel *panel, QWidget *parent);
    TDockPanel *Panel() const { return m_panel; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TDockPanel *m_panel;
    bool m_pressed = false;
    QPoint m_pressGlobal;
    int m_pressLength = 0;
};

class TDockSite : public QWidget {
    Q_OBJECT

public:
    // central: the middle (the MDI area), taken over as a child of the site. Starts collapsed.
    explicit TDockSite(QWidget *central, QWidget *parent = nullptr);

    TDockPanel *const LeftDockPanel;
    TDockPanel *const RightDockPanel;
    TDockPanel *const TopDockPanel;
    TDockPanel *const BottomDockPanel;
    TDockSplitter *const VSplitter;  // beside the left panel
    TDockSplitter *const VSplitter1; // beside the right panel
    TDockSplitter *const HSplitter;  // below the top panel
    TDockSplitter *const HSplitter1; // above the bottom panel
    QWidget *CentralWidget() const { return m_central; }

    // The main window's client size, of which an expanded panel takes a quarter. Without a
    // source it is the site's own size.
    void SetClientSizeSource(std::function<QSize()> source) { m_clientSize = std::move(source); }
    QSize ClientSize() const;

    // All four panels to one pixel, their splitters hidden.
    void CollapseDockPanels();
    // Expands (a quarter of the client size, splitter shown, then client shown when given) or
    // collapses a panel; collapsing does nothing while another visible window is in it.
    void SetDockPanelShown(TDockPanel *panel, bool show, TDockableForm *client = nullptr);
    // The show/close command of a dockable window.
    void ToggleDockWindow(TDockableForm *window);
    // UM_DOCKPANELCLOSED: a window closed in this panel; it collapses unless another visible
    // window remains in it.
    void DockPanelClosed(QWidget *panel);

    TDockPanel *PanelAt(dockrules::TPanelEdge edge) const;
    TDockSplitter *SplitterOf(const TDockPanel *panel) const;
    // Sets the panel's width or height (the splitter's drag uses it too).
    void SetPanelLength(TDockPanel *panel, int length);

protected:
    void customEvent(QEvent *event) override;

private:
    QWidget *m_central;
    std::function<QSize()> m_clientSize;
};
