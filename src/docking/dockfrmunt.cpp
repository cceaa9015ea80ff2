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
#include <QStyle>
#include <QToolButton>

using dockrules::TAlign;
using dockrules::TDockPlace;

int TDockHost::VisibleDockClientCount() const {
    int n = 0;
    for (const TDockableForm *f : DockClients())
        if (f->Visible()) ++n;
    return n;
}

// --- The caption bar ------------------------------------------------------------------------

TDockCaption::TDockCaption(TDockableForm *form) : QWidget(form), m_form(form) {
    setObjectName(QStringLiteral("DockCaption"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Mid);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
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
    connect(m_close, &QToolButton::clicked, form, &QWidget::close);
    row->addWidget(m_title, 1);
    row->addWidget(m_close);
}

TDockCaption::~TDockCaption() = default;

void TDockCaption::setTitle(const QString &title) {
    m_title->setText(title);
}

void TDockCaption::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_pressGlobal = event->globalPosition().toPoint();
    event->accept();
}

void TDockCaption::mouseMoveEvent(QMouseEvent *event) {
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    const QPoint at = event->globalPosition().toPoint();
    if (!m_drag) {
        // A click on the caption is not a drag.
        if ((at - m_pressGlobal).manhattanLength() < QApplication::startDragDistance()) return;
        m_drag = std::make_unique<TDockDrag>(m_form, m_pressGlobal);
        grabKeyboard();
    }
    m_drag->MoveTo(at);
}

void TDockCaption::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    if (!m_drag) return;
    // The drop may move the form to another parent; the drag is over before it starts.
    std::unique_ptr<TDockDrag> drag = std::move(m_drag);
    releaseKeyboard();
    drag->DropAt(event->globalPosition().toPoint());
}

void TDockCaption::keyPressEvent(QKeyEvent *event) {
    if (m_drag && event->key() == Qt::Key_Escape) {
        endDrag();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TDockCaption::endDrag() {
    m_drag.reset();
    m_pressed = false;
    releaseKeyboard();
}

// --- The dockable window --------------------------------------------------------------------

TDockableForm::TDockableForm(QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Tool), m_floatParent(mainWindow), m_caption(new TDockCaption(this)) {
    resize(DesignWidth, DesignHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_caption);
    m_client = new QWidget(this);
    column->addWidget(m_client, 1);
}

TDockableForm::~TDockableForm() = default;

void TDockableForm::SetClientWidget(QWidget *client) {
    if (!client || client == m_client) return;
    auto *column = static_cast<QVBoxLayout *>(layout());
    delete m_client;
    m_client = client;
    column->addWidget(client, 1);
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
    if (old && !old->UnDock(this, host)) return false;
    if (!old) m_undockedSize = size();
    reparent([&] { host->InsertClient(this, align, beside); });
    if (old) old->ClientLeft();
    host->DockDrop(this);
    return true;
}

bool TDockableForm::ManualFloat(const QRect &screenRect) {
    TDockHost *old = HostDockSite();
    if (old && !old->UnDock(this, nullptr)) return false;
    reparent([&] {
        setParent(m_floatParent, Qt::Tool);
        setGeometry(screenRect);
    });
    if (old) old->ClientLeft();
    return true;
}

void TDockableForm::setVisible(bool visible) {
    if (m_reparenting) return QWidget::setVisible(visible);
    m_shown = visible;
    QWidget::setVisible(visible);
    if (TDockHost *host = HostDockSite()) host->ClientVisibilityChanged(this);
    if (visible) FormShow();
}

bool TDockableForm::FormDockOver(QObject *source, QPoint clientPos, QRect &previewOnScreen) const {
    if (!qobject_cast<TDockableForm *>(source)) return false;
    const dockrules::TDockZoneHit hit = DockZoneAt(clientPos);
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
        host->setGeometry(BoundsOnScreen());
        ManualDock(host, TAlign::Client);
        dragged->ManualDock(host, TAlign::Client);
        host->show();
        return;
    }
    case dockrules::TDropAction::CreateConjoinHost: {
        auto *host = new TConjoinDockHost(m_floatParent);
        host->setGeometry(BoundsOnScreen());
        ManualDock(host, TAlign::None);
        SetDockSite(false);
        dragged->ManualDock(host, plan.DraggedAlign, this);
        dragged->SetDockSite(false);
        host->show();
        return;
    }
    }
}

void TDockableForm::closeEvent(QCloseEvent *event) {
    if (OnClose) OnClose(this);
    FormClose();
    // The close action is hide: the window lives on with its owner.
    event->accept();
}

void TDockableForm::FormClose() {
    TDockHost *host = HostDockSite();
    const dockrules::TFormCloseSteps steps =
        dockrules::FormCloseSteps(Place(), host ? host->VisibleDockClientCount() : 0);
    if (steps.SetHostCaption)
        if (auto *conjoin = dynamic_cast<TConjoinDockHost *>(host)) conjoin->SetWorkspaceCaption();
    if (steps.HideHost) host->HostWidget()->hide();
    if (steps.PostPanelClosed) {
        auto *panel = static_cast<TDockPanel *>(host);
        QObject *to = FMainWindow ? FMainWindow.data() : panel->Site();
        // Posted: when it arrives this window is hidden and no longer keeps the panel open.
        QCoreApplication::postEvent(to, new FDockPanelClosedEvent(panel));
    }
}

void TDockableForm::FormShow() {
    if (auto *conjoin = dynamic_cast<TConjoinDockHost *>(HostDockSite()))
        conjoin->SetWorkspaceCaption();
}
