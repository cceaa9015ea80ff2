// The main window's controls, its dock panels, the posted messages and the placement.
#include "main.h"

#include "bookmarks.h"
#include "catalog/cataunt.h"
#include "dictionary.h"
#include "docking/dockpanels.h"
#include "reader/frmrvunt.h"
#include "reader/tabwindow.h"
#include "reader/uqz.h"
#include "readinglook.h"
#include "searchcommand.h"
#include "search/searchunt.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>

TMainForm::~TMainForm() {
    // The reading windows go before the store, the style and the catalog nodes they point to,
    // without activating one another on the way.
    disconnect(m_mdiArea, nullptr, this, nullptr);
    for (QMdiSubWindow *sub : m_mdiArea->subWindowList())
        delete sub;
    // The search thread reads the catalog tree, so it ends before the tree goes.
    delete SearchFrm;
    delete FTocWindow;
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

    m_mdiArea = new QMdiArea;
    m_mdiArea->setObjectName(QStringLiteral("MdiArea"));
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [](QMdiSubWindow *sub) {
        if (auto *w = sub ? qobject_cast<TFrmRv *>(sub->widget()) : nullptr) w->FormActivate();
    });
    // The four dock panels with their splitters around the MDI area, below the tab strip.
    m_dockSite = new TDockSite(m_mdiArea, client);
    m_dockSite->SetClientSizeSource([this] { return size(); }); // its ClientWidth and ClientHeight

    column->addWidget(PageControl1);
    column->addWidget(m_dockSite, 1);
    setCentralWidget(client);

    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    // Commands, tool bars and menus (main_commands.cpp, main_menus.cpp).
    BuildActions();
    BuildToolBars();
    BuildMenus();
    BuildViewCommands();
    InstallMenuStyle();
}

void TMainForm::CollapseDockPanels() {
    m_dockSite->CollapseDockPanels();
}

void TMainForm::SetDockPanelShown(QWidget *panel, bool show) {
    for (TDockPanel *p : {m_dockSite->LeftDockPanel, m_dockSite->RightDockPanel,
                          m_dockSite->TopDockPanel, m_dockSite->BottomDockPanel})
        if (p == panel) m_dockSite->SetDockPanelShown(p, show);
}

void TMainForm::DockPanelClosed(QWidget *panel) {
    m_dockSite->DockPanelClosed(panel);
}

void TMainForm::ToggleDockWindow(TDockableForm *window) {
    m_dockSite->ToggleDockWindow(window);
}

void TMainForm::customEvent(QEvent *event) {
    switch (static_cast<int>(event->type())) {
    case UM_LOADQZ:
        LoadQzStore();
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
        showStartProblems();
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
    // The client rectangle, as SaveMainPlacement stored it.
    setGeometry(c.MainWinStateLeft, c.MainWinStateTop, c.MainWinStateWidth, c.MainWinStateHeight);
    if (c.LastMainWinState != 0) setWindowState(windowState() | Qt::WindowMaximized);
}
