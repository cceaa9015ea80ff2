/*
 * Keeps dockable windows as pages of a tab control, with the widget tree as the only record of
 * what is docked: counts, lookups and clean-up walk the pages and look for a dockable window
 * directly inside each. Inserting a client wraps it in a page, and later visibility or title
 * changes are carried over to its tab. Mouse and Escape events on the tab bar go through the event
 * filter to the drag handle. When a client undocks, the rules may post a close, which ends in
 * FormClose.
 */
#include "tabhostunt.h"

#include "dockdrag.h"
#include "dockfrmunt.h"

#include "platform/codepage.h"
#include "uitext/uistrings.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>

TTabDockHost::TTabDockHost(QWidget *parent)
    : QWidget(parent, Qt::Tool), PageControl1(new QTabWidget(this)) {
    setObjectName(QStringLiteral("TabDockHost"));
    resize(DesignWidth, DesignHeight);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(PageControl1);
    setWindowTitle(platform::toQString(UiString(kUiWorkspace)));
    // The event filter uses this handle without a null check, so it must exist before the filter
    // is installed.
    m_tabDrag = std::make_unique<TDockDragHandle>(PageControl1->tabBar());
    PageControl1->tabBar()->installEventFilter(this);
}

// Defined here because unique_ptr needs the complete TDockDragHandle to delete it, and the header
// only forward-declares that class.
TTabDockHost::~TTabDockHost() = default;

TDockableForm *TTabDockHost::clientOfTab(int index) const {
    // tabAt gives -1 when the pointer is beside the tabs, which becomes a null client here. Only
    // direct children of the page count, so a dockable window nested deeper in a client is not
    // taken for the client.
    QWidget *page = index >= 0 ? PageControl1->widget(index) : nullptr;
    return page ? page->findChild<TDockableForm *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool TTabDockHost::eventFilter(QObject *watched, QEvent *event) {
    if (watched != PageControl1->tabBar()) return QWidget::eventFilter(watched, event);
    QTabBar *bar = PageControl1->tabBar();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton)
            m_tabDrag->Press(clientOfTab(bar->tabAt(e->position().toPoint())),
                             e->globalPosition().toPoint());
        return false; // the tab bar still makes the tab current
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        // Returning true keeps the event from the tab bar, so a move or release is swallowed only
        // when the drag handle reports that it used it.
        return (e->buttons() & Qt::LeftButton) && m_tabDrag->Move(e->globalPosition().toPoint());
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        return e->button() == Qt::LeftButton && m_tabDrag->Release(e->globalPosition().toPoint());
    }
    case QEvent::MouseButtonDblClick: {
        auto *e = static_cast<QMouseEvent *>(event);
        TDockableForm *client = clientOfTab(bar->tabAt(e->position().toPoint()));
        if (e->button() != Qt::LeftButton || !client) return false;
        m_tabDrag->DoubleClick(client);
        return true;
    }
    case QEvent::KeyPress:
        return static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && m_tabDrag->Cancel();
    default:
        return false;
    }
}

QWidget *TTabDockHost::HostWidget() const {
    return PageControl1;
}

bool TTabDockHost::PageControl1GetSiteInfo(const QObject *dragged) {
    return qobject_cast<const TDockableForm *>(dragged) != nullptr;
}

// Each tab's page holds one docked window. The page, not the window, is what the page control
// hides when another tab is current, so the window's own show flag stays its own.
QList<TDockableForm *> TTabDockHost::DockClients() const {
    QList<TDockableForm *> clients;
    for (int i = 0; i < PageControl1->count(); ++i)
        if (TDockableForm *f = clientOfTab(i)) clients.append(f);
    return clients;
}

int TTabDockHost::pageOf(const TDockableForm *client) const {
    // A client belongs to a tab when its parent is that tab's page; for a window docked elsewhere
    // or floating the result is -1, which callers must test.
    for (int i = 0; i < PageControl1->count(); ++i)
        if (client->parentWidget() == PageControl1->widget(i)) return i;
    return -1;
}

void TTabDockHost::InsertClient(TDockableForm *client, dockrules::TAlign, TDockableForm *) {
    auto *page = new QWidget;
    auto *fill = new QVBoxLayout(page);
    fill->setContentsMargins(0, 0, 0, 0);
    // Adding the client to the layout reparents it to the page, which is what pageOf and
    // clientOfTab rely on.
    fill->addWidget(client);
    // Tabs stand in docking order.
    const int index = PageControl1->addTab(page, client->windowTitle());
    PageControl1->setTabVisible(index, client->Visible());
    // The page is captured instead of its index, because indexes shift as tabs are removed. As the
    // connection's context object, it also ends the connection when it is deleted.
    connect(client, &QWidget::windowTitleChanged, page, [this, page](const QString &title) {
        PageControl1->setTabText(PageControl1->indexOf(page), title);
    });
}

void TTabDockHost::DockDrop(TDockableForm *client) {
    const int index = pageOf(client);
    if (index >= 0 && client->Visible()) PageControl1->setCurrentIndex(index);
}

void TTabDockHost::ClientLeft() {
    // Goes from the last tab to the first, since removing tab i renumbers only those after it.
    // removeTab does not delete the page, so that is done separately.
    for (int i = PageControl1->count() - 1; i >= 0; --i) {
        QWidget *page = PageControl1->widget(i);
        if (!page->findChild<TDockableForm *>(QString(), Qt::FindDirectChildrenOnly)) {
            PageControl1->removeTab(i);
            page->deleteLater();
        }
    }
}

void TTabDockHost::ClientVisibilityChanged(TDockableForm *client) {
    const int index = pageOf(client);
    if (index < 0) return;
    PageControl1->setTabVisible(index, client->Visible());
    if (client->Visible()) PageControl1->setCurrentIndex(index);
}

bool TTabDockHost::PageControl1UnDock(TDockableForm *client, TDockHost *newTarget) {
    (void)client;
    const dockrules::TTabTarget target =
        newTarget == this ? dockrules::TTabTarget::PageControl : dockrules::TTabTarget::Elsewhere;
    const dockrules::TTabUndock verdict =
        dockrules::TabHostUndock(static_cast<int>(DockClients().size()), target);
    // The close is queued so that it runs from the event loop after this call has returned, not in
    // the middle of the undocking.
    if (verdict.PostClose)
        QMetaObject::invokeMethod(this, &TTabDockHost::closeWindow, Qt::QueuedConnection);
    return verdict.Allow;
}

void TTabDockHost::FormClose(QCloseEvent *event) {
    const QList<TDockableForm *> clients = DockClients();
    // Accepting lets Qt hide the window in both cases; the rule then decides whether the host is
    // kept for its clients or deleted.
    event->accept();
    if (dockrules::HostCloseAction(static_cast<int>(clients.size())) ==
        dockrules::TCloseAction::Hide)
        return;
    if (clients.size() == 1) {
        TDockableForm *last = clients.front();
        // A host is never docked, so its size is its undocked size: the last window takes it.
        last->ManualFloat(dockrules::FloatRectAfterHostClose(dockrules::TDockPlace::TabHost,
                                                             last->mapToGlobal(QPoint(0, 0)),
                                                             last->UndockedSize(), size()));
    }
    // Deferred, because this can run inside the host's own close event.
    deleteLater();
}

bool TTabDockHost::DockOver(TDockableForm *dragged, QPoint, QRect &) {
    return PageControl1DockOver(dragged);
}

void TTabDockHost::DockDropAt(TDockableForm *dragged, QPoint) {
    dragged->ManualDock(this, dockrules::TAlign::Client);
}

void TTabDockHost::closeWindow() {
    // A host closed once before (hidden with several windows) gets no second close event from
    // Qt, yet it must still float its last window and go.
    if (isHidden()) {
        QCloseEvent event;
        FormClose(&event);
        return;
    }
    close();
}
