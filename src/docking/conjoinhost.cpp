#include "conjoinhost.h"

#include "dockfrmunt.h"

#include "platform/codepage.h"
#include "uitext/uistrings.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QSplitter>

TConjoinDockHost::TConjoinDockHost(QWidget *parent)
    : QWidget(parent, Qt::Tool), m_splitter(new QSplitter(this)) {
    setObjectName(QStringLiteral("ConjoinDockHost"));
    resize(DesignWidth, DesignHeight);
    m_splitter->setObjectName(QStringLiteral("DockClients"));
    m_splitter->setChildrenCollapsible(false);
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_splitter);
    SetWorkspaceCaption();
}

void TConjoinDockHost::SetWorkspaceCaption() {
    setWindowTitle(platform::toQString(UiString(kUiWorkspace)));
}

bool TConjoinDockHost::FormGetSiteInfo(const QObject *dragged) {
    return qobject_cast<const TDockableForm *>(dragged) != nullptr;
}

QList<TDockableForm *> TConjoinDockHost::DockClients() const {
    QList<TDockableForm *> clients;
    for (int i = 0; i < m_splitter->count(); ++i)
        if (auto *f = qobject_cast<TDockableForm *>(m_splitter->widget(i))) clients.append(f);
    return clients;
}

void TConjoinDockHost::InsertClient(TDockableForm *client, dockrules::TAlign align,
                                    TDockableForm *beside) {
    const dockrules::TPairOrder order = dockrules::PairOrder(align);
    // The second window decides whether the host stands its windows side by side or one
    // above the other; later ones join that row.
    if (m_splitter->count() == 1 && m_splitter->widget(0) != client)
        m_splitter->setOrientation(order.Horizontal ? Qt::Horizontal : Qt::Vertical);
    // Gone from wherever it was first, so that the index below is where it will stand.
    if (m_splitter->indexOf(client) >= 0) client->setParent(this);
    int at = beside ? m_splitter->indexOf(beside) : -1;
    if (at >= 0 && !order.ArrivingFirst) ++at;
    client->SetDockSite(false);
    m_splitter->insertWidget(at, client);
    // Equal shares, as the preview of the drop showed halves.
    m_splitter->setSizes(QList<int>(m_splitter->count(), 1));
}

bool TConjoinDockHost::FormUnDock(TDockableForm *client, TDockHost *newTarget) {
    client->SetDockSite(true);
    if (dockrules::ConjoinHostClosesOnUndock(static_cast<int>(DockClients().size()),
                                             newTarget == this))
        // Posted: by the time it runs the leaving window is gone and one remains.
        QMetaObject::invokeMethod(this, &TConjoinDockHost::closeWindow, Qt::QueuedConnection);
    SetWorkspaceCaption();
    return true;
}

void TConjoinDockHost::FormDockDrop() {
    SetWorkspaceCaption();
}

void TConjoinDockHost::FloatClient(TDockableForm *control) {
    if (!control) return;
    control->ManualFloat(QRect(control->mapToGlobal(QPoint(0, 0)), control->UndockedSize()));
}

void TConjoinDockHost::FormClose(QCloseEvent *event) {
    const QList<TDockableForm *> clients = DockClients();
    event->accept();
    if (dockrules::HostCloseAction(static_cast<int>(clients.size())) ==
        dockrules::TCloseAction::Hide)
        return;
    if (clients.size() == 1) FloatClient(clients.front());
    deleteLater();
}

bool TConjoinDockHost::DockOver(TDockableForm *dragged, QPoint, QRect &) {
    return FormDockOver(dragged);
}

void TConjoinDockHost::DockDropAt(TDockableForm *dragged, QPoint) {
    dragged->ManualDock(this);
}

void TConjoinDockHost::closeWindow() {
    // A host closed once before (hidden with several windows) gets no second close event from
    // Qt, yet it must still float its last window and go.
    if (isHidden()) {
        QCloseEvent event;
        FormClose(&event);
        return;
    }
    close();
}
