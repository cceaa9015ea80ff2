#pragma once
// One drag of a dockable window by its caption: the target under the cursor, the preview
// rectangle it gives, drawn as a rubber band, and the drop. The form stays where it is until
// the drop.

#include <QPoint>
#include <QPointer>
#include <QRect>

#include <memory>

class QRubberBand;
class QWidget;
class TDockTarget;
class TDockableForm;

class TDockDrag {
public:
    TDockDrag(TDockableForm *form, QPoint pressGlobal);
    ~TDockDrag();
    TDockDrag(const TDockDrag &) = delete;
    TDockDrag &operator=(const TDockDrag &) = delete;

    void MoveTo(QPoint globalPos);
    // Docks where the target says, or floats the form at the preview when there is none.
    void DropAt(QPoint globalPos);

    // The preview on screen for the last move, and its target (null: the form would float).
    QRect Preview() const { return m_preview; }
    TDockTarget *Target() const { return m_target; }

private:
    QRect floatRect(QPoint globalPos) const;
    // The accepting target at this point and its preview.
    TDockTarget *findTarget(QPoint globalPos, QRect &preview) const;

    QPointer<TDockableForm> m_form;
    QPoint m_grab; // the pressed point within the floating form
    std::unique_ptr<QRubberBand> m_band;
    TDockTarget *m_target = nullptr;
    QRect m_preview;
};

// What a handle of a dockable window (its caption, its tab in a tab host) does with the mouse: a
// press, then a move past the drag distance starts a drag of the form, the release drops it and
// Esc ends it where it stands; a double-click floats or docks the form (ToggleFloating). The
// handle takes the keyboard while a drag runs, for the Esc.
class TDockDragHandle {
public:
    explicit TDockDragHandle(QWidget *handle);
    ~TDockDragHandle();
    TDockDragHandle(const TDockDragHandle &) = delete;
    TDockDragHandle &operator=(const TDockDragHandle &) = delete;

    void Press(TDockableForm *form, QPoint globalPos);
    // True when the move belongs to a drag (started now or before).
    bool Move(QPoint globalPos);
    // The second press of a double-click: no drag, the form toggles at the release.
    void DoubleClick(TDockableForm *form);
    // True when a drag ended in this drop, or a double-click in the toggle.
    bool Release(QPoint globalPos);
    // True when a drag was running.
    bool Cancel();
    bool Dragging() const { return m_drag != nullptr; }

private:
    QWidget *m_handle;
    QPointer<TDockableForm> m_form;
    bool m_pressed = false;
    bool m_toggle = false;
    QPoint m_pressGlobal;
    std::unique_ptr<TDockDrag> m_drag;
};
