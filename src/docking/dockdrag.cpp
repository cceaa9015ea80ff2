#include "dockdrag.h"

#include "dockfrmunt.h"

#include <QApplication>
#include <QRubberBand>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Every live drop target, oldest first. Targets add and remove themselves.
std::vector<TDockTarget *> &targets() {
    static std::vector<TDockTarget *> list;
    return list;
}

// Windows floating above the main window come before what is inside it, and the window the
// platform reports on top before the others.
constexpr int kFloatingBonus = 100;
constexpr int kTopWindowBonus = 50;

} // namespace

TDockTarget::TDockTarget() {
    targets().push_back(this);
}

TDockTarget::~TDockTarget() {
    auto &list = targets();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

QRect TDockTarget::InfluenceRect() const {
    const QWidget *w = TargetWidget();
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

TDockTarget *TDockTarget::TargetAt(QPoint globalPos, const TDockableForm *dragged) {
    const QWidget *top = QApplication::topLevelAt(globalPos);
    TDockTarget *best = nullptr;
    int bestRank = -1;
    for (TDockTarget *t : targets()) {
        if (!t->TakesDrops()) continue;
        const QWidget *w = t->TargetWidget();
        if (!w || !w->isVisible()) continue;
        if (dragged && (w == dragged || dragged->isAncestorOf(w))) continue;
        if (!dockrules::contains(t->InfluenceRect(), globalPos)) continue;
        int rank = t->TargetRank();
        if (w->window()->windowType() == Qt::Tool) rank += kFloatingBonus;
        if (top && w->window() == top) rank += kTopWindowBonus;
        // Ties go to the newer target: a host made later lies above the older ones.
        if (rank >= bestRank) {
            best = t;
            bestRank = rank;
        }
    }
    return best;
}

TDockDrag::TDockDrag(TDockableForm *form, QPoint pressGlobal) : m_form(form) {
    const QSize size = form->UndockedSize();
    const QPoint inForm = pressGlobal - form->mapToGlobal(QPoint(0, 0));
    // A docked form may be wider than it will float; the cursor stays on its floating caption.
    m_grab = QPoint(std::clamp(inForm.x(), 0, std::max(0, size.width() - 1)),
                    std::clamp(inForm.y(), 0, std::max(0, size.height() - 1)));
    // Pressed on a handle outside the form (its tab): the form follows by its caption.
    if (!QRect(QPoint(0, 0), form->size()).contains(inForm))
        m_grab.setY(
            std::min(form->CaptionBar()->geometry().center().y(), std::max(0, size.height() - 1)));
    m_band = std::make_unique<QRubberBand>(QRubberBand::Rectangle);
    m_band->setObjectName(QStringLiteral("DockPreview"));
}

TDockDrag::~TDockDrag() = default;

QRect TDockDrag::floatRect(QPoint globalPos) const {
    return QRect(globalPos - m_grab, m_form ? m_form->UndockedSize() : QSize());
}

TDockTarget *TDockDrag::findTarget(QPoint globalPos, QRect &preview) const {
    TDockTarget *t = TDockTarget::TargetAt(globalPos, m_form);
    if (t) {
        const QWidget *w = t->TargetWidget();
        preview = QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
        if (t->DockOver(m_form, globalPos, preview)) return t;
    }
    preview = floatRect(globalPos);
    return nullptr;
}

void TDockDrag::MoveTo(QPoint globalPos) {
    if (!m_form) return;
    m_target = findTarget(globalPos, m_preview);
    m_band->setGeometry(m_preview);
    m_band->show();
}

void TDockDrag::DropAt(QPoint globalPos) {
    m_band->hide();
    if (!m_form) return;
    QRect preview;
    if (TDockTarget *t = findTarget(globalPos, preview)) {
        t->DockDropAt(m_form, globalPos);
        return;
    }
    if (m_form->Floating())
        m_form->setGeometry(preview);
    else
        m_form->ManualFloat(preview);
}

TDockDragHandle::TDockDragHandle(QWidget *handle) : m_handle(handle) {}

TDockDragHandle::~TDockDragHandle() = default;

void TDockDragHandle::Press(TDockableForm *form, QPoint globalPos) {
    m_form = form;
    m_pressed = form != nullptr;
    m_toggle = false;
    m_pressGlobal = globalPos;
}

void TDockDragHandle::DoubleClick(TDockableForm *form) {
    Cancel();
    m_form = form;
    m_toggle = form != nullptr;
}

bool TDockDragHandle::Move(QPoint globalPos) {
    if (!m_pressed || !m_form) return false;
    if (!m_drag) {
        // A click on the handle is not a drag.
        if ((globalPos - m_pressGlobal).manhattanLength() < QApplication::startDragDistance())
            return false;
        m_drag = std::make_unique<TDockDrag>(m_form, m_pressGlobal);
        m_handle->grabKeyboard();
    }
    m_drag->MoveTo(globalPos);
    return true;
}

bool TDockDragHandle::Release(QPoint globalPos) {
    m_pressed = false;
    if (std::exchange(m_toggle, false)) {
        // At the release: toggled at the second press, the form would change windows with the
        // button down, and the release would land in whatever lies under the pointer then.
        if (m_form) m_form->ToggleFloating();
        return true;
    }
    if (!m_drag) return false;
    // The drop may move the form to another parent, the handle with it; the drag is over
    // before it starts.
    std::unique_ptr<TDockDrag> drag = std::move(m_drag);
    m_handle->releaseKeyboard();
    drag->DropAt(globalPos);
    return true;
}

bool TDockDragHandle::Cancel() {
    m_pressed = false;
    if (!m_drag) return false;
    m_drag.reset();
    m_handle->releaseKeyboard();
    return true;
}
