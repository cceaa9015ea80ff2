// The main window's controls, its dock panels, the posted messages and the placement.
#include "main.h"

#include "reader/frmrvunt.h"
#include "reader/tabwindow.h"
#include "reader/uqz.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>

namespace {

// The splitter beside a dock panel is this thick while it shows.
constexpr int kSplitterThickness = 3;

bool isVerticalPanel(const QWidget *panel) {
    return panel->objectName() == QLatin1String("LeftDockPanel") ||
           panel->objectName() == QLatin1String("RightDockPanel");
}

} // namespace

TMainForm::~TMainForm() {
    // The reading windows go before the store and the style they point to, without activating
    // one another on the way.
    disconnect(m_mdiArea, nullptr, this, nullptr);
    for (QMdiSubWindow *sub : m_mdiArea->subWindowList())
        delete sub;
}

QWidget *TMainForm::makeDockPanel(const char *name) {
    auto *panel = new QWidget(this);
    panel->setObjectName(QLatin1String(name));
    return panel;
}

QFrame *TMainForm::makeSplitter(const char *name, bool vertical) {
    auto *s = new QFrame(this);
    s->setObjectName(QLatin1String(name));
    s->setFrameShape(QFrame::NoFrame);
    if (vertical) {
        s->setFixedWidth(kSplitterThickness);
        s->setCursor(Qt::SplitHCursor);
    } else {
        s->setFixedHeight(kSplitterThickness);
        s->setCursor(Qt::SplitVCursor);
    }
    return s;
}

void TMainForm::BuildControls() {
    resize(DesignWidth, DesignHeight);

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    auto *column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    PageControl1 = new QTabBar(client);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setDocumentMode(true);
    PageControl1->setExpanding(false);
    PageControl1->setUsesScrollButtons(true);
    // A click, not every change of the current tab: the windows set it themselves.
    connect(PageControl1, &QTabBar::tabBarClicked, this, &TMainForm::PageControl1Change);

    TopDockPanel = makeDockPanel("TopDockPanel");
    HSplitter = makeSplitter("HSplitter", false);
    LeftDockPanel = makeDockPanel("LeftDockPanel");
    VSplitter = makeSplitter("VSplitter", true);
    m_mdiArea = new QMdiArea(client);
    m_mdiArea->setObjectName(QStringLiteral("MdiArea"));
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [](QMdiSubWindow *sub) {
        if (auto *w = sub ? qobject_cast<TFrmRv *>(sub->widget()) : nullptr) w->FormActivate();
    });
    VSplitter1 = makeSplitter("VSplitter1", true);
    RightDockPanel = makeDockPanel("RightDockPanel");
    HSplitter1 = makeSplitter("HSplitter1", false);
    BottomDockPanel = makeDockPanel("BottomDockPanel");

    auto *middle = new QHBoxLayout;
    middle->setSpacing(0);
    for (QWidget *w :
         {LeftDockPanel, static_cast<QWidget *>(VSplitter), static_cast<QWidget *>(m_mdiArea),
          static_cast<QWidget *>(VSplitter1), RightDockPanel})
        middle->addWidget(w, w == m_mdiArea ? 1 : 0);

    column->addWidget(PageControl1);
    column->addWidget(TopDockPanel);
    column->addWidget(HSplitter);
    column->addLayout(middle, 1);
    column->addWidget(HSplitter1);
    column->addWidget(BottomDockPanel);
    setCentralWidget(client);

    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    BuildReadingCommands();
}

QFrame *TMainForm::splitterOf(QWidget *panel) const {
    if (panel == LeftDockPanel) return VSplitter;
    if (panel == RightDockPanel) return VSplitter1;
    if (panel == TopDockPanel) return HSplitter;
    if (panel == BottomDockPanel) return HSplitter1;
    return nullptr;
}

void TMainForm::CollapseDockPanels() {
    for (QWidget *panel : {LeftDockPanel, RightDockPanel, TopDockPanel, BottomDockPanel})
        SetDockPanelShown(panel, false);
}

void TMainForm::SetDockPanelShown(QWidget *panel, bool show) {
    QFrame *splitter = splitterOf(panel);
    if (!splitter) return;
    splitter->setVisible(show);
    // A collapsed panel keeps one pixel so that it can still take a drop.
    const QWidget *client = centralWidget();
    if (isVerticalPanel(panel))
        panel->setFixedWidth(show ? client->width() / 4 : 1);
    else
        panel->setFixedHeight(show ? client->height() / 4 : 1);
}

void TMainForm::DockPanelClosed(QWidget *panel) {
    SetDockPanelShown(panel, false);
}

void TMainForm::customEvent(QEvent *event) {
    switch (static_cast<int>(event->type())) {
    case UM_LOADQZ:
        LoadQzStore();
        break;
    case UM_DOCKPANELCLOSED:
        DockPanelClosed(static_cast<FDockPanelClosedEvent *>(event)->Panel);
        break;
    case UM_LOADCATALOG:
        LoadCatalogAndCaption();
        break;
    case UM_APPLYPLACEMENT:
        ApplyMainPlacement();
        break;
    case UM_RESTOREWINDOWS:
        RestoreOpenWindows();
        OpenStartFiles();
        break;
    default:
        QMainWindow::customEvent(event);
    }
}

void TMainForm::centreOnScreen() {
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect area = s->availableGeometry();
    const QSize size = frameGeometry().size();
    // Moving a maximized window makes it normal; here only its normal position is meant.
    const Qt::WindowStates state = windowState();
    move(area.x() + (area.width() - size.width()) / 2,
         area.y() + (area.height() - size.height()) / 2);
    if (windowState() != state) setWindowState(state);
}

void TMainForm::ApplyMainPlacement() {
    constexpr Qt::WindowStates kNotNormal =
        Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen;
    const FMyConfig &c = *FConfig;
    if (c.MainWinState == 0) {
        setWindowState(windowState() & ~kNotNormal);
        centreOnScreen();
        return;
    }
    if (c.MainWinState == 1) {
        setWindowState((windowState() & ~kNotNormal) | Qt::WindowMaximized);
        return;
    }
    if (c.MainWinStateLeft == -1 || c.MainWinStateTop == -1 || c.MainWinStateWidth == -1 ||
        c.MainWinStateHeight == -1) {
        centreOnScreen();
        return;
    }
    // Bounds given to a maximized window would not be its normal ones, so it is made normal first.
    setWindowState(windowState() & ~kNotNormal);
    move(c.MainWinStateLeft, c.MainWinStateTop);
    resize(c.MainWinStateWidth, c.MainWinStateHeight);
    if (c.LastMainWinState != 0) setWindowState(windowState() | Qt::WindowMaximized);
}
