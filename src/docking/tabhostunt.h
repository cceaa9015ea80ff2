#pragma once
// The floating window that holds dockable windows as tabs of its page control. A drop on the
// centre of a floating dockable window makes one; it goes when it is closed with a single
// window left, which then floats in its place at the host's size. A tab is a handle of its
// window as the window's caption is: dragged, it docks or floats the window; double-clicked, it
// floats it.

#include "dockhost.h"

#include <QWidget>

#include <memory>

class QTabWidget;
class TDockDragHandle;

class TTabDockHost : public QWidget, public TDockHost, public TDockTarget {
    Q_OBJECT

public:
    static constexpr int DesignWidth = 438;
    static constexpr int DesignHeight = 305;

    // parent: the main window it stays above.
    explicit TTabDockHost(QWidget *parent = nullptr);
    ~TTabDockHost() override;

    // The dock site: each docked window is one tab, in docking order.
    QTabWidget *const PageControl1;

    static bool PageControl1GetSiteInfo(const QObject *dragged);
    bool PageControl1DockOver(const QObject *source) const {
        return PageControl1GetSiteInfo(source);
    }
    bool PageControl1UnDock(TDockableForm *client, TDockHost *newTarget);
    void FormClose(QCloseEvent *event);

    // TDockHost
    QWidget *HostWidget() const override;
    dockrules::TDockPlace Place() const override { return dockrules::TDockPlace::TabHost; }
    QList<TDockableForm *> DockClients() const override;
    bool UnDock(TDockableForm *client, TDockHost *newTarget) override {
        return PageControl1UnDock(client, newTarget);
    }
    void InsertClient(TDockableForm *client, dockrules::TAlign align,
                      TDockableForm *beside) override;
    void DockDrop(TDockableForm *client) override;
    void ClientLeft() override;
    void ClientVisibilityChanged(TDockableForm *client) override;

    // TDockTarget
    QWidget *TargetWidget() const override { return HostWidget(); }
    bool DockOver(TDockableForm *dragged, QPoint globalPos, QRect &preview) override;
    void DockDropAt(TDockableForm *dragged, QPoint globalPos) override;
    int TargetRank() const override { return 20; }

protected:
    void closeEvent(QCloseEvent *event) override { FormClose(event); }
    // The tab bar's mouse: its tabs drag and float their windows.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The posted close: also for a hidden host, to which Qt would send no close event.
    void closeWindow();
    int pageOf(const TDockableForm *client) const;
    TDockableForm *clientOfTab(int index) const;

    std::unique_ptr<TDockDragHandle> m_tabDrag;
};
