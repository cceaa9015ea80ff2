#pragma once
// The dockable tool window, base of the catalog window and the search results window. It floats
// above the main window (a tool window with the main window as parent), is dragged by its own
// caption bar, and takes drops of other dockable windows on its five zones. Floating, it has no
// frame of the window manager's: its caption bar is its only one, and a thin border of its own
// resizes it.
//
// A derived window sets its caption with setWindowTitle and puts its controls in with
// SetClientWidget; its creator sets OnClose, then docks it with ManualDock (a panel of
// TDockSite) or leaves it floating.

#include "dockhost.h"
#include "dockrules.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QToolButton;
class TDockDragHandle;
class TDockableForm;

// The closing of a docked window, posted to the dock site of its panel; the number is the event
// type.
enum : int { UM_DOCKPANELCLOSED = 1026 };

// UM_DOCKPANELCLOSED carries the panel the closed window sits in.
class FDockPanelClosedEvent : public QEvent {
public:
    explicit FDockPanelClosedEvent(QWidget *panel)
        : QEvent(static_cast<QEvent::Type>(UM_DOCKPANELCLOSED)), Panel(panel) {}
    QPointer<QWidget> Panel;
};

// The caption bar of a dockable window: its title, a close button, and the handle by which it
// is dragged to dock. A double-click on it floats a docked window and docks a floating one
// where it was docked last. While the window floats it is the window's only caption: the
// window manager draws none.
class TDockCaption : public QWidget {
    Q_OBJECT

public:
    explicit TDockCaption(TDockableForm *form);
    ~TDockCaption() override;
    void setTitle(const QString &title);
    bool Dragging() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    TDockableForm *m_form;
    QLabel *m_title;
    QToolButton *m_close;
    std::unique_ptr<TDockDragHandle> m_drag;
};

class TDockableForm : public QWidget, public TDockTarget {
    Q_OBJECT

public:
    static constexpr int DesignWidth = 427;
    static constexpr int DesignHeight = 291;

    // mainWindow is the window it floats above and its parent while floating.
    explicit TDockableForm(QWidget *mainWindow = nullptr);
    ~TDockableForm() override;

    // The main window's close handler, run before FormClose.
    std::function<void(TDockableForm *)> OnClose;

    // The controls of the derived window, below the caption bar. The form takes ownership.
    void SetClientWidget(QWidget *client);
    TDockCaption *CaptionBar() const { return m_caption; }

    // The zone of a point in this window's client coordinates, and its preview there.
    dockrules::TDockZoneHit DockZoneAt(QPoint clientPos) const;
    // Drop of dragged at mousePos (client coordinates): joins a panel, or makes a host.
    virtual void HandleDockClient(TDockableForm *dragged, QPoint mousePos);
    // A drag over this window: accepted for dockable windows; a zone gives the preview (on
    // screen), else previewOnScreen stays as it came.
    bool FormDockOver(QObject *source, QPoint clientPos, QRect &previewOnScreen) const;
    void FormClose();
    void FormShow();

    // Docks into host beside another of its clients, or at its end. False when the site it
    // leaves refuses.
    bool ManualDock(TDockHost *host, dockrules::TAlign align = dockrules::TAlign::None,
                    TDockableForm *beside = nullptr);
    // Floats at this screen rectangle (of its client area).
    bool ManualFloat(const QRect &screenRect);
    // The caption's double-click: a docked window floats where it floated last (in place at
    // its undocked size if it never did); a floating one docks again in the host it left last,
    // or else the main window's panel it was in last. False when there is nowhere to go.
    bool ToggleFloating();

    // The host it is docked in, or null while floating.
    TDockHost *HostDockSite() const;
    dockrules::TDockPlace Place() const;
    bool Floating() const { return HostDockSite() == nullptr; }
    // The size it had before it was docked; its own size while floating.
    QSize UndockedSize() const;
    // Its own show flag, the Visible of a form: set also while its host or panel is hidden.
    bool Visible() const { return m_shown; }
    bool IsDockSite() const { return m_dockSite; }
    void SetDockSite(bool dockSite) { m_dockSite = dockSite; }
    // Its client area on screen.
    QRect BoundsOnScreen() const;
    // Where hosts made from this window live: the main window given at construction.
    QWidget *FloatParent() const { return m_floatParent; }

    void setVisible(bool visible) override;

    // As a drop target.
    QWidget *TargetWidget() const override { return const_cast<TDockableForm *>(this); }
    bool DockOver(TDockableForm *dragged, QPoint globalPos, QRect &preview) override;
    void DockDropAt(TDockableForm *dragged, QPoint globalPos) override;
    int TargetRank() const override { return 30; }
    bool TakesDrops() const override { return m_dockSite; }

    // The width of the border by which a floating window is resized.
    static constexpr int FloatingBorder = 3;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // Moves the form to a new parent without touching its show flag.
    template <typename F> void reparent(F &&move);
    // The border while floating, none while docked.
    void updateFrame();
    // The edges of the floating border at a point of the form; none inside it or while docked.
    Qt::Edges edgesAt(QPoint pos) const;
    // Remembers where it leaves for a later double-click.
    void rememberLeaving(TDockHost *old);

    QPointer<QWidget> m_floatParent;
    TDockCaption *m_caption;
    QWidget *m_client = nullptr;
    bool m_shown = false;
    bool m_dockSite = true;
    bool m_reparenting = false;
    QSize m_undockedSize;
    // Where it was last: the host it left (as its widget, which tells when the host is gone),
    // the panel it left, and the rectangle it floated at.
    QPointer<QWidget> m_lastHost;
    QPointer<QWidget> m_lastPanel;
    QRect m_lastFloating;
    // A resize by the floating border: the edges held and where it started.
    Qt::Edges m_resizeEdges;
    QPoint m_resizePress;
    QRect m_resizeStart;
};
