#pragma once
// One drag of a dockable window by its caption: the target under the cursor, the preview
// rectangle it gives, drawn as a rubber band, and the drop. The form stays where it is until
// the drop.

#include <QPoint>
#include <QPointer>
#include <QRect>

#include <memory>

class QRubberBand;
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
