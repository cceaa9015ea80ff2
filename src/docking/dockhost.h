#pragma once
// The two faces of a dock site. A TDockTarget is something a dragged window can be dropped on
// (a panel, a host, a dockable window); a TDockHost holds docked windows (a panel, a
// side-by-side host, a tab host). The drag asks the targets under the cursor; a dockable window
// finds the host it sits in by walking up its parents.

#include "dockrules.h"

#include <QList>
#include <QPoint>
#include <QRect>

class QWidget;
class TDockableForm;

class TDockTarget {
public:
    TDockTarget();
    virtual ~TDockTarget();
    TDockTarget(const TDockTarget &) = delete;
    TDockTarget &operator=(const TDockTarget &) = delete;

    // The widget whose area takes the drop.
    virtual QWidget *TargetWidget() const = 0;
    // Whether the dragged window may drop here at this screen point; preview comes in as the
    // target's own rectangle on screen and may be replaced.
    virtual bool DockOver(TDockableForm *dragged, QPoint globalPos, QRect &preview) = 0;
    virtual void DockDropAt(TDockableForm *dragged, QPoint globalPos) = 0;
    // The screen area within which a drag counts as over this target.
    virtual QRect InfluenceRect() const;
    // Among targets under the cursor the highest rank wins: windows over hosts over panels.
    virtual int TargetRank() const = 0;
    // False while the target takes no drops (a window inside a side-by-side host).
    virtual bool TakesDrops() const { return true; }

    // The target a drag of dragged at this screen point is over, or null. The dragged window
    // and everything inside it are never targets.
    static TDockTarget *TargetAt(QPoint globalPos, const TDockableForm *dragged);
};

class TDockHost {
public:
    virtual ~TDockHost() = default;

    virtual QWidget *HostWidget() const = 0;
    virtual dockrules::TDockPlace Place() const = 0;
    // The docked windows in layout order.
    virtual QList<TDockableForm *> DockClients() const = 0;
    // Clients whose own visible flag is set, whether or not the host shows.
    int VisibleDockClientCount() const;

    // A client is about to leave for newTarget (null: it floats); the host's undock rules run
    // while the client still counts. False refuses the undock.
    virtual bool UnDock(TDockableForm *client, TDockHost *newTarget) = 0;
    // Puts the client into the host's layout beside another client (or at the end).
    virtual void InsertClient(TDockableForm *client, dockrules::TAlign align,
                              TDockableForm *beside) = 0;
    // After a client has arrived: the host's drop handler.
    virtual void DockDrop(TDockableForm *client) = 0;
    // After a client has gone elsewhere: tidy up what held it.
    virtual void ClientLeft() {}
    // A client was shown or hidden.
    virtual void ClientVisibilityChanged(TDockableForm *) {}
};
