#pragma once
// The floating window that holds dockable windows side by side. A drop on a zone other than
// the centre of a floating dockable window makes one; it goes when it is closed with a single
// window left, which then floats at its earlier size.

#include "dockhost.h"

#include <QWidget>

class QSplitter;

class TConjoinDockHost : public QWidget, public TDockHost, public TDockTarget {
    Q_OBJECT

public:
    static constexpr int DesignWidth = 396;
    static constexpr int DesignHeight = 284;

    // parent: the main window it stays above.
    explicit TConjoinDockHost(QWidget *parent = nullptr);

    // Floats the control in place at the size it had before it was docked.
    void FloatClient(TDockableForm *control);
    // The caption is always the workspace text.
    void SetWorkspaceCaption();

    // The handlers. FormGetSiteInfo: only dockable windows dock here.
    static bool FormGetSiteInfo(const QObject *dragged);
    bool FormDockOver(const QObject *source) const { return FormGetSiteInfo(source); }
    void FormDockDrop();
    bool FormUnDock(TDockableForm *client, TDockHost *newTarget);
    void FormClose(QCloseEvent *event);

    // TDockHost
    QWidget *HostWidget() const override { return const_cast<TConjoinDockHost *>(this); }
    dockrules::TDockPlace Place() const override { return dockrules::TDockPlace::ConjoinHost; }
    QList<TDockableForm *> DockClients() const override;
    bool UnDock(TDockableForm *client, TDockHost *newTarget) override {
        return FormUnDock(client, newTarget);
    }
    void InsertClient(TDockableForm *client, dockrules::TAlign align,
                      TDockableForm *beside) override;
    void DockDrop(TDockableForm *) override { FormDockDrop(); }

    // TDockTarget
    QWidget *TargetWidget() const override { return HostWidget(); }
    bool DockOver(TDockableForm *dragged, QPoint globalPos, QRect &preview) override;
    void DockDropAt(TDockableForm *dragged, QPoint globalPos) override;
    int TargetRank() const override { return 20; }

protected:
    void closeEvent(QCloseEvent *event) override { FormClose(event); }

private:
    // The posted close: also for a hidden host, to which Qt would send no close event.
    void closeWindow();
    QSplitter *m_splitter;
};
