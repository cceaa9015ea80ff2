/*
 * Implements a tool window that floats over the main window or sits in a dock host, together with
 * the caption bar that drags it. Mouse events on the caption go to a drag handle; a drop comes
 * back through DockDropAt to HandleDockClient, which joins a panel or builds a new host and moves
 * both windows with ManualDock. ManualDock and ManualFloat share one order: ask the old host,
 * remember the place left, change the parent, redo the border, tell the old host. Where a form is
 * docked is read from its parent chain, while its show flag is kept apart from Qt's visibility.
 * Closing hides the form and may hide its host or post an event to the dock site.
 */
#include "dockfrmunt.h"

#include "conjoinhost.h"
#include "dockdrag.h"
#include "dockpanels.h"
#include "tabhostunt.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

using dockrules::TAlign;
using dockrules::TDockPlace;

// Counts by each form's own show flag, not by isVisible(), so the clients of a hidden host still
// count.
int TDockHost::VisibleDockClientCount() const {
    int n = 0;
    for (const TDockableForm *f : DockClients())
        if (f->Visible()) ++n;
    return n;
}

// --- The caption bar ------------------------------------------------------------------------

TDockCaption::TDockCaption(TDockableForm *form)
    : QWidget(form), m_form(form), m_drag(std::make_unique<TDockDragHandle>(this)) {
    setObjectName(QStringLiteral("DockCaption"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Mid);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Its own, so that the resize cursor of the floating border beside it stays there.
    setCursor(Qt::ArrowCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 1, 1, 1);
    row->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("DockCaptionTitle"));
    // The label must not take the presses that start a drag.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("DockCaptionClose"));
    m_close->setAutoRaise(true);
    m_close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    // Goes through QWidget::close, so the button takes the same path as any other close:
    // closeEvent, OnClose, FormClose, then the hide.
    connect(m_close, &QToolButton::clicked, form, &QWidget::close);
    row->addWidget(m_title, 1);
    row->addWidget(m_close);
}

TDockCaption::~TDockCaption() = default;

void TDockCaption::setTitle(const QString &title) {
    m_title->setText(title);
}

bool TDockCaption::Dragging() const {
    return m_drag->Dragging();
}

void TDockCaption::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Screen coordinates, because the handle compares this point with later moves and the drop
    // targets are looked up on the screen.
    m_drag->Press(m_form, event->globalPosition().toPoint());
    event->accept();
}

void TDockCaption::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton) || !m_drag->Move(event->globalPosition().toPoint()))
        QWidget::mouseMoveEvent(event);
}

void TDockCaption::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // The release may dock or float the form and so give this caption's window a new parent;
    // nothing here touches the form afterwards.
    m_drag->Release(event->globalPosition().toPoint());
}

// Qt delivers the second press of a double-click here instead of to mousePressEvent. The form
// toggles in the release that follows, through m_drag->Release.
void TDockCaption::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    // Not a press: the second click starts no drag.
    m_drag->DoubleClick(m_form);
    event->accept();
}

void TDockCaption::keyPressEvent(QKeyEvent *event) {
    // Esc arrives here during a drag because the handle grabbed the keyboard. Cancel also clears
    // the press, so moving on with the button still down starts no new drag. With no drag running
    // the key goes on to the parent as usual.
    if (event->key() == Qt::Key_Escape && m_drag->Cancel()) return;
    QWidget::keyPressEvent(event);
}

// --- The dockable window --------------------------------------------------------------------

namespace {

// A floating window draws its own caption; one from the window manager would be a second.
constexpr Qt::WindowFlags kFloatingFlags = Qt::Tool | Qt::FramelessWindowHint;
// Along each edge of the floating border, this far from a corner resizes both ways.
constexpr int kCornerReach = 12;

// Expects at least one edge: an empty set would fall through to the vertical cursor, so the caller
// tests for it first.
Qt::CursorShape resizeCursor(Qt::Edges edges) {
    const bool left = edges & Qt::LeftEdge, right = edges & Qt::RightEdge;
    const bool top = edges & Qt::TopEdge, bottom = edges & Qt::BottomEdge;
    if ((left && top) || (right && bottom)) return Qt::SizeFDiagCursor;
    if ((right && top) || (left && bottom)) return Qt::SizeBDiagCursor;
    if (left || right) return Qt::SizeHorCursor;
    return Qt::SizeVerCursor;
}

} // namespace

TDockableForm::TDockableForm(QWidget *mainWindow)
    : QWidget(mainWindow, kFloatingFlags), m_floatParent(mainWindow),
      m_caption(new TDockCaption(this)) {
    resize(DesignWidth, DesignHeight);
    // The border's cursor follows the pointer without a button held.
    setMouseTracking(true);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->addWidget(m_caption);
    m_client = new QWidget(this);
    // A child without a cursor shows its parent's, and the form gets no moves over the child to
    // reset it; the resize cursor would stay on over the controls.
    m_client->setCursor(Qt::ArrowCursor);
    column->addWidget(m_client, 1);
    // Needs the layout made above. The Tool flag makes the form a window from the start, so it
    // begins with the floating border.
    updateFrame();
}

TDockableForm::~TDockableForm() = default;

// Null and the present client are ignored. The previous client is deleted at once, so pointers to
// it or its children must not be used after this call.
void TDockableForm::SetClientWidget(QWidget *client) {
    if (!client || client == m_client) return;
    auto *column = static_cast<QVBoxLayout *>(layout());
    delete m_client;
    m_client = client;
    // Its own cursor: the resize cursor of the floating border is the form's.
    if (!client->testAttribute(Qt::WA_SetCursor)) client->setCursor(Qt::ArrowCursor);
    column->addWidget(client, 1);
}

// Has to run after each change between docked and floating, since the margins are not derived from
// the parent by themselves. Docking also ends a resize in progress.
void TDockableForm::updateFrame() {
    const int border = Floating() ? FloatingBorder : 0;
    layout()->setContentsMargins(border, border, border, border);
    if (!border) {
        m_resizeEdges = {};
        unsetCursor();
    }
}

Qt::Edges TDockableForm::edgesAt(QPoint pos) const {
    Qt::Edges edges;
    if (!Floating()) return edges;
    if (pos.x() < FloatingBorder) edges |= Qt::LeftEdge;
    if (pos.x() >= width() - FloatingBorder) edges |= Qt::RightEdge;
    if (pos.y() < FloatingBorder) edges |= Qt::TopEdge;
    if (pos.y() >= height() - FloatingBorder) edges |= Qt::BottomEdge;
    // Widens the corners along the border. In a form 427 by 291, the point (1, 8) is on the left
    // edge by x < 3 and gains the top edge by y < 12, so it resizes both ways; (1, 100) stays left
    // alone.
    if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
        if (pos.y() < kCornerReach) edges |= Qt::TopEdge;
        if (pos.y() >= height() - kCornerReach) edges |= Qt::BottomEdge;
    }
    if (edges & (Qt::TopEdge | Qt::BottomEdge)) {
        if (pos.x() < kCornerReach) edges |= Qt::LeftEdge;
        if (pos.x() >= width() - kCornerReach) edges |= Qt::RightEdge;
    }
    return edges;
}

void TDockableForm::paintEvent(QPaintEvent *event) {
    QWidget::paintEvent(event);
    if (!Floating()) return;
    // Without the window manager's frame the window needs an edge of its own.
    QPainter p(this);
    p.setPen(palette().color(QPalette::Dark));
    // drawRect with a one-pixel pen covers one pixel more than the given size each way; without
    // the adjustment the right and bottom lines would fall outside the form.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TDockableForm::mousePressEvent(QMouseEvent *event) {
    const Qt::Edges edges =
        event->button() == Qt::LeftButton ? edgesAt(event->position().toPoint()) : Qt::Edges();
    if (!edges) return QWidget::mousePressEvent(event);
    m_resizeEdges = edges;
    // The press and the starting geometry stay fixed for the whole resize, so each move is worked
    // out from them and rounding or clamping does not add up.
    m_resizePress = event->globalPosition().toPoint();
    m_resizeStart = geometry();
    event->accept();
}

void TDockableForm::mouseMoveEvent(QMouseEvent *event) {
    if (!m_resizeEdges) {
        const Qt::Edges edges = edgesAt(event->position().toPoint());
        if (edges)
            setCursor(resizeCursor(edges));
        else
            unsetCursor();
        return QWidget::mouseMoveEvent(event);
    }
    // Measured on the screen: dragging the left or top edge moves the form itself, and a position
    // within it would shift along.
    const QPoint d = event->globalPosition().toPoint() - m_resizePress;
    // At least 48 by 24, so that the 12-pixel corner reaches of opposite edges cannot overlap and
    // hold both edges at once.
    const QSize least = minimumSizeHint().expandedTo(QSize(4 * kCornerReach, 2 * kCornerReach));
    // QRect::right() is left + width - 1, hence the ones below. With left 100, width 427 and a
    // least width of 48, right is 526; dragging the left edge 400 to the right asks for 500 but
    // stops at 479, which leaves exactly 48.
    QRect r = m_resizeStart;
    // The edge held moves; the opposite one stays, however far the pointer goes.
    if (m_resizeEdges & Qt::LeftEdge)
        r.setLeft(std::min(r.left() + d.x(), r.right() + 1 - least.width()));
    if (m_resizeEdges & Qt::RightEdge)
        r.setRight(std::max(r.right() + d.x(), r.left() - 1 + least.width()));
    if (m_resizeEdges & Qt::TopEdge)
        r.setTop(std::min(r.top() + d.y(), r.bottom() + 1 - least.height()));
    if (m_resizeEdges & Qt::BottomEdge)
        r.setBottom(std::max(r.bottom() + d.y(), r.top() - 1 + least.height()));
    setGeometry(r);
    event->accept();
}

void TDockableForm::mouseReleaseEvent(QMouseEvent *event) {
    if (!m_resizeEdges || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_resizeEdges = {};
    event->accept();
}

void TDockableForm::changeEvent(QEvent *event) {
    if (event->type() == QEvent::WindowTitleChange) m_caption->setTitle(windowTitle());
    QWidget::changeEvent(event);
}

dockrules::TDockZoneHit TDockableForm::DockZoneAt(QPoint clientPos) const {
    return dockrules::DockZoneAt(size(), clientPos);
}

QRect TDockableForm::BoundsOnScreen() const {
    return QRect(mapToGlobal(QPoint(0, 0)), size());
}

TDockHost *TDockableForm::HostDockSite() const {
    // A floating form still has the main window as parent, so the walk must not start for it. In
    // the loop the host test comes before the window test, because a host can itself be a window.
    if (isWindow()) return nullptr;
    for (QWidget *p = parentWidget(); p; p = p->parentWidget()) {
        if (auto *host = dynamic_cast<TDockHost *>(p)) return host;
        if (p->isWindow()) break;
    }
    return nullptr;
}

TDockPlace TDockableForm::Place() const {
    const TDockHost *host = HostDockSite();
    return host ? host->Place() : TDockPlace::Floating;
}

QSize TDockableForm::UndockedSize() const {
    return Floating() || !m_undockedSize.isValid() ? size() : m_undockedSize;
}

template <typename F> void TDockableForm::reparent(F &&move) {
    // Qt hides a widget that changes its parent; that is not the form being closed.
    m_reparenting = true;
    move();
    m_reparenting = false;
    QWidget::setVisible(m_shown);
}

bool TDockableForm::ManualDock(TDockHost *host, TAlign align, TDockableForm *beside) {
    if (!host) return false;
    TDockHost *old = HostDockSite();
    // The old host is asked before anything changes; if it refuses, the form stays as it was.
    if (old && !old->UnDock(this, host)) return false;
    // Taken just when leaving the floating state, and before the host lays the form out. A move
    // from host to host keeps the earlier size instead of storing a docked one.
    if (!old) m_undockedSize = size();
    rememberLeaving(old);
    reparent([&] { host->InsertClient(this, align, beside); });
    updateFrame();
    // Told after the move, when the form is no longer among the old host's children.
    if (old) old->ClientLeft();
    host->DockDrop(this);
    return true;
}

bool TDockableForm::ManualFloat(const QRect &screenRect) {
    TDockHost *old = HostDockSite();
    if (old && !old->UnDock(this, nullptr)) return false;
    rememberLeaving(old);
    reparent([&] {
        // Placed before it becomes a window again: a form that had a native window gets its
        // new one at once, where the form then stands. Made at its docked place and moved
        // before it is mapped, it is not always told where the window manager put it.
        if (old) setGeometry(screenRect);
        // The flags must be passed again: setParent without them would clear the window type and
        // leave the form as a child inside the main window.
        setParent(m_floatParent, kFloatingFlags);
        setGeometry(screenRect);
    });
    updateFrame();
    if (old) old->ClientLeft();
    return true;
}

// Must run before the parent changes, as it reads the present geometry and visibility.
void TDockableForm::rememberLeaving(TDockHost *old) {
    if (!old) {
        // A window that never showed floating has no place of its own yet.
        if (isVisible()) m_lastFloating = geometry();
        return;
    }
    m_lastHost = dynamic_cast<QWidget *>(old);
    // The panel is kept besides the last host as a fallback. A form that went from a panel to a
    // tab host and then floated returns to the tab host, or to the panel if the tab host is gone.
    if (old->Place() == TDockPlace::Panel) m_lastPanel = m_lastHost;
}

bool TDockableForm::ToggleFloating() {
    if (!Floating()) {
        const QRect at = m_lastFloating.isValid()
                             ? m_lastFloating
                             : QRect(mapToGlobal(QPoint(0, 0)), UndockedSize());
        return ManualFloat(at);
    }
    // A host that is gone or hidden (closed with windows in it) takes nobody back.
    for (QWidget *w : {m_lastHost.data(), m_lastPanel.data()})
        if (auto *host = dynamic_cast<TDockHost *>(w); host && w->window()->isVisible())
            return ManualDock(host);
    // Reached when the form was never docked, or when both remembered places are gone or hidden;
    // it then stays floating.
    return false;
}

void TDockableForm::setVisible(bool visible) {
    if (m_reparenting) return QWidget::setVisible(visible);
    // Set before the host is told, so that a host counting Visible() clients sees the new state.
    m_shown = visible;
    QWidget::setVisible(visible);
    if (TDockHost *host = HostDockSite()) host->ClientVisibilityChanged(this);
    if (visible) FormShow();
}

bool TDockableForm::FormDockOver(QObject *source, QPoint clientPos, QRect &previewOnScreen) const {
    if (!qobject_cast<TDockableForm *>(source)) return false;
    const dockrules::TDockZoneHit hit = DockZoneAt(clientPos);
    // Outside the zones the drag is still accepted and the preview stays as passed in; TDockDrag
    // fills it with the whole target beforehand.
    if (hit.Zone != dockrules::TDockZone::None)
        previewOnScreen = QRect(mapToGlobal(hit.Preview.topLeft()), hit.Preview.size());
    return true;
}

bool TDockableForm::DockOver(TDockableForm *dragged, QPoint globalPos, QRect &preview) {
    return FormDockOver(dragged, mapFromGlobal(globalPos), preview);
}

void TDockableForm::DockDropAt(TDockableForm *dragged, QPoint globalPos) {
    HandleDockClient(dragged, mapFromGlobal(globalPos));
}

void TDockableForm::HandleDockClient(TDockableForm *dragged, QPoint mousePos) {
    if (dragged == this) return;
    const dockrules::TDockZoneHit hit = DockZoneAt(mousePos);
    const dockrules::TDropPlan plan =
        dockrules::PlanDropOnForm(dragged != nullptr, Place() == TDockPlace::Panel, hit.Zone);
    switch (plan.Action) {
    case dockrules::TDropAction::Ignore:
        return;
    case dockrules::TDropAction::JoinPanel:
        dragged->ManualDock(HostDockSite(), plan.DraggedAlign, this);
        return;
    case dockrules::TDropAction::CreateTabHost: {
        auto *host = new TTabDockHost(m_floatParent);
        // The bounds are read while this form is still in its old place; docking it first would
        // lose them. The host is shown last, with both forms already inside.
        host->setGeometry(BoundsOnScreen());
        ManualDock(host, TAlign::Client);
        dragged->ManualDock(host, TAlign::Client);
        host->show();
        return;
    }
    case dockrules::TDropAction::CreateConjoinHost: {
        auto *host = new TConjoinDockHost(m_floatParent);
        host->setGeometry(BoundsOnScreen());
        // This form goes in first, because the dragged one is then placed beside it.
        ManualDock(host, TAlign::None);
        // Stops the form from taking drops itself. Form and host share a window and so the same
        // bonuses, and the form's rank of 30 would beat the host's 20 for drops over it.
        SetDockSite(false);
        dragged->ManualDock(host, plan.DraggedAlign, this);
        dragged->SetDockSite(false);
        host->show();
        return;
    }
    }
}

void TDockableForm::closeEvent(QCloseEvent *event) {
    // Runs while the form is still shown and docked, so the handler can still ask for its host; Qt
    // hides the form after the event is accepted.
    if (OnClose) OnClose(this);
    FormClose();
    // The close action is hide: the window lives on with its owner.
    event->accept();
}

void TDockableForm::FormClose() {
    TDockHost *host = HostDockSite();
    // A shown form still counts itself here, as the hide comes later: the last visible client of a
    // host gives 1, a floating form 0.
    const dockrules::TFormCloseSteps steps =
        dockrules::FormCloseSteps(Place(), host ? host->VisibleDockClientCount() : 0);
    if (steps.SetHostCaption)
        if (auto *conjoin = dynamic_cast<TConjoinDockHost *>(host)) conjoin->SetWorkspaceCaption();
    // The host is used without a test, so the rules may ask for this step just for a docked form.
    if (steps.HideHost) host->HostWidget()->hide();
    if (steps.PostPanelClosed) {
        // The cast is unchecked and relies on the rules setting this step for a form in a panel.
        // Qt owns the posted event, and its QPointer reads null if the panel is destroyed before
        // delivery.
        auto *panel = static_cast<TDockPanel *>(host);
        // Posted: when it arrives this window is hidden and no longer keeps the panel open.
        QCoreApplication::postEvent(panel->Site(), new FDockPanelClosedEvent(panel));
    }
}

// Called by setVisible on each show outside a reparent; a floating form has no host, the cast
// gives null and nothing happens.
void TDockableForm::FormShow() {
    if (auto *conjoin = dynamic_cast<TConjoinDockHost *>(HostDockSite()))
        conjoin->SetWorkspaceCaption();
}
