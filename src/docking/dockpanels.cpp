/*
 * Carries out on screen what the rules in dockrules decide for the panels, their splitters and the
 * site around the central widget. Drops, undocks, posted closes and the show command reach
 * SetDockPanelShown, which asks PanelShownPlan and then sets the splitter, the panel's length and
 * the client's visibility. A splitter drag goes straight to SetPanelLength. No collapsed flag is
 * kept: a panel's fixed width or height is the state, read back through Length().
 */
#include "dockpanels.h"

#include "conjoinhost.h"
#include "dockfrmunt.h"
#include "tabhostunt.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QSplitter>

#include <algorithm>

using dockrules::TPanelEdge;

namespace {

const char *panelName(TPanelEdge edge) {
    switch (edge) {
    case TPanelEdge::Left:
        return "LeftDockPanel";
    case TPanelEdge::Right:
        return "RightDockPanel";
    case TPanelEdge::Top:
        return "TopDockPanel";
    case TPanelEdge::Bottom:
        return "BottomDockPanel";
    }
    return "";
}

const char *splitterName(TPanelEdge edge) {
    switch (edge) {
    case TPanelEdge::Left:
        return "VSplitter";
    case TPanelEdge::Right:
        return "VSplitter1";
    case TPanelEdge::Top:
        return "HSplitter";
    case TPanelEdge::Bottom:
        return "HSplitter1";
    }
    return "";
}

} // namespace

// --- A panel --------------------------------------------------------------------------------

TDockPanel::TDockPanel(TPanelEdge edge, TDockSite *site)
    : QWidget(site), m_edge(edge), m_site(site), m_splitter(new QSplitter(this)) {
    setObjectName(QLatin1String(panelName(edge)));
    // Its windows stand along the edge: one above the other on the left and right.
    m_splitter->setOrientation(dockrules::isVertical(edge) ? Qt::Vertical : Qt::Horizontal);
    m_splitter->setChildrenCollapsible(false);
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_splitter);
}

int TDockPanel::Length() const {
    // The fixed size the site gave, which holds before any layout has run.
    return dockrules::isVertical(m_edge) ? maximumWidth() : maximumHeight();
}

bool TDockPanel::GetSiteInfo(const QObject *dragged) {
    return qobject_cast<const TDockableForm *>(dragged) != nullptr;
}

bool TDockPanel::PanelDockOver(const QObject *source, QRect &previewOnScreen) const {
    if (!GetSiteInfo(source)) return false;
    const QRect r = dockrules::PanelDockPreview(m_edge, size(), m_site->ClientSize());
    previewOnScreen = QRect(mapToGlobal(r.topLeft()), r.size());
    return true;
}

// Expects the newcomer to be in the row already. A count of 1 opens the panel to its quarter; with
// 2 or more it keeps its length, so a width set by dragging the splitter survives a further drop.
void TDockPanel::PanelDockDrop() {
    if (dockrules::PanelExpandsOnDrop(VisibleDockClientCount()))
        m_site->SetDockPanelShown(this, true);
}

// The leaving window still counts here. A count of 1 also passes the guard in PanelShownPlan,
// which refuses to collapse from 2 upwards.
void TDockPanel::PanelUnDock() {
    if (dockrules::PanelCollapsesOnUndock(VisibleDockClientCount()))
        m_site->SetDockPanelShown(this, false);
}

QList<TDockableForm *> TDockPanel::DockClients() const {
    QList<TDockableForm *> clients;
    for (int i = 0; i < m_splitter->count(); ++i)
        if (auto *f = qobject_cast<TDockableForm *>(m_splitter->widget(i))) clients.append(f);
    return clients;
}

bool TDockPanel::UnDock(TDockableForm *, TDockHost *) {
    PanelUnDock();
    return true;
}

void TDockPanel::InsertClient(TDockableForm *client, dockrules::TAlign align,
                              TDockableForm *beside) {
    // A window already in this row is taken out before the index of beside is read. With client at
    // 0 and beside at 1, beside moves to 0; an index read earlier would put the client one place
    // too far along.
    if (m_splitter->indexOf(client) >= 0) client->setParent(this);
    // -1 stands for no neighbour, or one that is not in this row, and QSplitter then appends. With
    // beside at 1, Bottom inserts at 2 and Top at 1.
    int at = beside ? m_splitter->indexOf(beside) : -1;
    // Along the edge the row has one direction: left and top come before the window dropped
    // on, the other alignments after it.
    if (at >= 0 && !dockrules::PairOrder(align).ArrivingFirst) ++at;
    m_splitter->insertWidget(at, client);
}

bool TDockPanel::DockOver(TDockableForm *dragged, QPoint, QRect &preview) {
    return PanelDockOver(dragged, preview);
}

void TDockPanel::DockDropAt(TDockableForm *dragged, QPoint) {
    dragged->ManualDock(this);
}

QRect TDockPanel::InfluenceRect() const {
    return dockrules::PanelInfluenceRect(QRect(mapToGlobal(QPoint(0, 0)), size()));
}

// --- A splitter -----------------------------------------------------------------------------

TDockSplitter::TDockSplitter(TDockPanel *panel, QWidget *parent) : QFrame(parent), m_panel(panel) {
    setObjectName(QLatin1String(splitterName(panel->Edge())));
    setFrameShape(QFrame::NoFrame);
    // A child widget does not fill its background by default, so without this the palette colour
    // set below would not show.
    setAutoFillBackground(true);
    QPalette silver = palette();
    silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    setPalette(silver);
    if (dockrules::isVertical(panel->Edge())) {
        setFixedWidth(dockrules::kSplitterThickness);
        setCursor(Qt::SplitHCursor);
    } else {
        setFixedHeight(dockrules::kSplitterThickness);
        setCursor(Qt::SplitVCursor);
    }
}

void TDockSplitter::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QFrame::mousePressEvent(event);
    // Moves are measured from this point and this length. The press is not passed to the base
    // handler, which would ignore it and let it go on to the parent.
    m_pressed = true;
    m_pressGlobal = event->globalPosition().toPoint();
    m_pressLength = m_panel->Length();
}

void TDockSplitter::mouseMoveEvent(QMouseEvent *event) {
    if (!m_pressed) return QFrame::mouseMoveEvent(event);
    // Screen coordinates are needed because the splitter itself moves as the panel grows. The
    // distance is taken from the press, not from the last move, so after overshooting a limit the
    // splitter meets the mouse again once it is back in range.
    const QPoint d = event->globalPosition().toPoint() - m_pressGlobal;
    int delta = 0;
    switch (m_panel->Edge()) {
    case TPanelEdge::Left:
        delta = d.x();
        break;
    // The right and bottom panels grow against the axis: pressed at length 300 and dragged 40
    // pixels to the left, d.x() is -40 and the new length 340.
    case TPanelEdge::Right:
        delta = -d.x();
        break;
    case TPanelEdge::Top:
        delta = d.y();
        break;
    case TPanelEdge::Bottom:
        delta = -d.y();
        break;
    }
    m_panel->Site()->SetPanelLength(m_panel, m_pressLength + delta);
}

void TDockSplitter::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) m_pressed = false;
    QFrame::mouseReleaseEvent(event);
}

// --- The site -------------------------------------------------------------------------------

TDockSite::TDockSite(QWidget *central, QWidget *parent)
    : QWidget(parent), LeftDockPanel(new TDockPanel(TPanelEdge::Left, this)),
      RightDockPanel(new TDockPanel(TPanelEdge::Right, this)),
      TopDockPanel(new TDockPanel(TPanelEdge::Top, this)),
      BottomDockPanel(new TDockPanel(TPanelEdge::Bottom, this)),
      VSplitter(new TDockSplitter(LeftDockPanel, this)),
      VSplitter1(new TDockSplitter(RightDockPanel, this)),
      HSplitter(new TDockSplitter(TopDockPanel, this)),
      HSplitter1(new TDockSplitter(BottomDockPanel, this)),
      m_central(central ? central : new QWidget) {
    // The header declares the panels before the splitters and members are built in that order,
    // which matters because a splitter reads its panel's edge while it is constructed.
    setObjectName(QStringLiteral("DockSite"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *middle = new QHBoxLayout;
    middle->setSpacing(0);
    middle->addWidget(LeftDockPanel);
    middle->addWidget(VSplitter);
    middle->addWidget(m_central, 1);
    middle->addWidget(VSplitter1);
    middle->addWidget(RightDockPanel);
    column->addWidget(TopDockPanel);
    column->addWidget(HSplitter);
    column->addLayout(middle, 1);
    column->addWidget(HSplitter1);
    column->addWidget(BottomDockPanel);
    CollapseDockPanels();
}

QSize TDockSite::ClientSize() const {
    return m_clientSize ? m_clientSize() : size();
}

TDockPanel *TDockSite::PanelAt(TPanelEdge edge) const {
    switch (edge) {
    case TPanelEdge::Left:
        return LeftDockPanel;
    case TPanelEdge::Right:
        return RightDockPanel;
    case TPanelEdge::Top:
        return TopDockPanel;
    case TPanelEdge::Bottom:
        return BottomDockPanel;
    }
    return nullptr;
}

// Null for a panel of another site. The callers here use the result unchecked, so they must be
// given one of this site's four panels.
TDockSplitter *TDockSite::SplitterOf(const TDockPanel *panel) const {
    for (TDockSplitter *s : {VSplitter, VSplitter1, HSplitter, HSplitter1})
        if (s->Panel() == panel) return s;
    return nullptr;
}

void TDockSite::SetPanelLength(TDockPanel *panel, int length) {
    // Before its first layout the site has a child's default size; the client size it was
    // given is what the panel's quarter is taken from.
    const QSize room = size().expandedTo(ClientSize());
    const int most = dockrules::isVertical(panel->Edge()) ? room.width() : room.height();
    // std::clamp needs a lower bound that does not exceed the upper one, hence the max for a site
    // without room. In a room of 1200, -20 becomes 1 and 1500 becomes 1200.
    length = std::clamp(length, dockrules::kCollapsedPanelSize,
                        std::max(dockrules::kCollapsedPanelSize, most));
    if (dockrules::isVertical(panel->Edge()))
        panel->setFixedWidth(length);
    else
        panel->setFixedHeight(length);
}

// Does not look at the clients, unlike SetDockPanelShown: a visible window does not keep its panel
// open here.
void TDockSite::CollapseDockPanels() {
    for (TDockPanel *panel : {LeftDockPanel, RightDockPanel, TopDockPanel, BottomDockPanel}) {
        SetPanelLength(panel, dockrules::kCollapsedPanelSize);
        SplitterOf(panel)->hide();
    }
}

void TDockSite::SetDockPanelShown(TDockPanel *panel, bool show, TDockableForm *client) {
    if (!panel) return;
    const dockrules::TPanelShown plan = dockrules::PanelShownPlan(
        panel->Edge(), show, panel->VisibleDockClientCount(), client != nullptr, ClientSize());
    if (!plan.Changes) return;
    SplitterOf(panel)->setVisible(plan.SplitterVisible);
    // The splitters keep their places between panel and middle through the layout.
    SetPanelLength(panel, plan.Size);
    // Comes last, when the panel has its new size. ShowClient is false when no client was given,
    // so no null test is needed.
    if (plan.ShowClient) client->show();
}

void TDockSite::ToggleDockWindow(TDockableForm *window) {
    if (!window) return;
    TDockHost *host = window->HostDockSite();
    const auto *panel = dynamic_cast<TDockPanel *>(host);
    QWidget *hostForm = host ? host->HostWidget()->window() : nullptr;
    const dockrules::TToggleStep step = dockrules::ToggleDockWindowStep(
        window->Visible(), window->Place(), hostForm && !hostForm->isHidden(),
        panel && panel->Collapsed());
    switch (step) {
    case dockrules::TToggleStep::Close:
        window->close();
        return;
    case dockrules::TToggleStep::ShowTabHost:
        hostForm->show();
        window->show();
        return;
    case dockrules::TToggleStep::ShowConjoinHost:
        hostForm->show();
        // This step is chosen for a window whose place is ConjoinHost, and the cast relies on the
        // host's top-level window being the TConjoinDockHost itself.
        static_cast<TConjoinDockHost *>(hostForm)->SetWorkspaceCaption();
        window->show();
        return;
    case dockrules::TToggleStep::ExpandPanel:
        SetDockPanelShown(const_cast<TDockPanel *>(panel), true, window);
        return;
    case dockrules::TToggleStep::ShowWindow:
        window->show();
        return;
    }
}

void TDockSite::DockPanelClosed(QWidget *panel) {
    // The pointer is compared, not followed, so a null or unknown one matches nothing. The count
    // is taken when the event arrives: a window shown again in the meantime makes it 1 and the
    // panel stays open.
    for (TDockPanel *p : {LeftDockPanel, RightDockPanel, TopDockPanel, BottomDockPanel})
        if (p == panel && dockrules::PanelCollapsesOnClose(p->VisibleDockClientCount()))
            SetDockPanelShown(p, false);
}

void TDockSite::customEvent(QEvent *event) {
    // The cast rests on the event number alone, so UM_DOCKPANELCLOSED must be used for
    // FDockPanelClosedEvent and nothing else.
    if (static_cast<int>(event->type()) == UM_DOCKPANELCLOSED)
        DockPanelClosed(static_cast<FDockPanelClosedEvent *>(event)->Panel);
    else
        QWidget::customEvent(event);
}
