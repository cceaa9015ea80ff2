// The main window's commands: the action list, the tool bars, and what each command does to the
// active reading window, the catalog window, the bars and the MDI area.
#include "main.h"

#include "about.h"
#include "catalog/cataunt.h"
#include "main_parts.h"
#include "readinglook.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "reader/readingwindow.h"
#include "reader/uqz.h"
#include "search/searchunt.h"
#include "uitext/uistrings.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QSlider>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

namespace {

constexpr int kSpeedStart = 45; // track bar position at start: speed value 6
// Serves both as the upper end of the track bar and as the mirror point in speedValue, so another
// value here also moves the speed at start.
constexpr int kSpeedMax = 50;

// Position 1 is the fastest: the reading window takes the value as tens of milliseconds a tick.
int speedValue(int position) {
    // Mirrors the track bar: its range of 1 to 50 becomes 50 to 1, so position 45 gives 6 and
    // position 50 gives 1. The result must not become 0, because Action_AutoScrollExecute passes 0
    // to SetAutoScroll as a call with a meaning of its own.
    return kSpeedMax + 1 - position;
}

} // namespace

// Must run before BuildToolBars, which puts these actions on the bars and reads their pointers.
// The form is the parent of each action and so deletes them.
void TMainForm::BuildActions() {
    auto make = [this](const char *name, TPicture picture, void (TMainForm::*run)(),
                       const QKeySequence &key = {}) {
        auto *a = new QAction(this);
        a->setObjectName(QLatin1String(name));
        if (picture != TPicture::None) a->setIcon(CommandIcon(picture));
        a->setShortcut(key);
        // The keys work wherever the focus is in the main window, also in a reading window.
        a->setShortcutContext(Qt::WindowShortcut);
        // The inner lambda drops the checked flag that triggered sends, since the commands take no
        // argument. It holds run by value because make has long returned when the action fires.
        if (run) connect(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
        // A short-cut with window context works only once its action belongs to a widget. Attached
        // to the form, Ctrl+P or F3 work without a button on either bar.
        addAction(a);
        return a;
    };
    using T = TMainForm;
    Action_ChangeFont = make("Action_ChangeFont", TPicture::Font, &T::Action_ChangeFontExecute);
    Action_Bk = make("Action_Bk", TPicture::Background, &T::Action_BkExecute);
    Action_TocFont = make("Action_TocFont", TPicture::TocFont, &T::Action_TocFontExecute);
    Action_TocBk = make("Action_TocBk", TPicture::TocBackground, &T::Action_TocBkExecute);
    // No command is given to make here: QWidget::close returns bool and does not fit the member
    // pointer type. The separate connection leads to closeEvent, so leaving by this action also
    // saves the settings.
    Action_Close = make("Action_Close", TPicture::Exit, nullptr);
    connect(Action_Close, &QAction::triggered, this, &QWidget::close);
    Action_About = make("Action_About", TPicture::About, &T::Action_AboutExecute);
    Action_WindowCascade =
        make("Action_WindowCascade", TPicture::Cascade, &T::Action_WindowCascadeExecute);
    Action_WindowHorizon =
        make("Action_WindowHorizon", TPicture::TileHorizontal, &T::Action_WindowHorizonExecute);
    Action_WindowVertically =
        make("Action_WindowVertically", TPicture::TileVertical, &T::Action_WindowVerticallyExecute);
    Action_ToolBar = make("Action_ToolBar", TPicture::None, &T::Action_ToolBarExecute);
    Action_SearchBar = make("Action_SearchBar", TPicture::None, &T::Action_SearchBarExecute);
    Action_ShowToc = make("Action_ShowToc", TPicture::ShowToc, &T::Action_ShowTocExecute);
    Action_ShowSearchFrm =
        make("Action_ShowSearchFrm", TPicture::ShowSearch, &T::Action_ShowSearchFrmExecute);
    Action_AutoScroll = make("Action_AutoScroll", TPicture::AutoScroll,
                             &T::Action_AutoScrollExecute, QKeySequence(Qt::Key_F5));
    Action_OpenToc = make("Action_OpenToc", TPicture::Open, &T::Action_OpenTocExecute,
                          QKeySequence(Qt::CTRL | Qt::Key_O));
    Action_Print = make("Action_Print", TPicture::Print, &T::Action_PrintExecute,
                        QKeySequence(Qt::CTRL | Qt::Key_P));
    Action_Smooth =
        make("Action_Smooth", TPicture::Smooth, &T::Action_SmoothExecute, QKeySequence(Qt::Key_F6));
    Action_FindText = make("Action_FindText", TPicture::Find, &T::Action_FindTextExecute,
                           QKeySequence(Qt::CTRL | Qt::Key_F));
    Action_FindNext = make("Action_FindNext", TPicture::FindNext, &T::Action_FindNextExecute,
                           QKeySequence(Qt::Key_F3));
    N11 = make("N11", TPicture::Help, &T::N11Click);

    // Qt flips the mark of a checkable action before triggered reaches the command, so commands
    // such as Action_SmoothExecute set it again from the real state. setChecked does not emit
    // triggered, so neither that nor the marks set below run a command.
    for (QAction *a : {Action_ToolBar, Action_SearchBar, Action_ShowToc, Action_ShowSearchFrm,
                       Action_AutoScroll, Action_Smooth})
        a->setCheckable(true);
    // The bars show at start, and so does the catalog window.
    Action_ToolBar->setChecked(true);
    Action_SearchBar->setChecked(true);
    Action_ShowToc->setChecked(true);

    // Each slot gets a pair of actions that end in the same SetBookmark and GotoBookmark as the
    // bookmark keys. Their texts are empty at this point.
    for (int n = 0; n < FMyConfig::BookmarkCount; ++n) {
        const QString digit = QString::number(n);
        N01_BookMark[n] = new QAction(CommandIcon(TPicture::BookmarkAdd), QString(), this);
        N01_BookMark[n]->setObjectName(QStringLiteral("N01_BookMark") + digit);
        N01_BookMark[n]->setData(n); // the item's Tag: its slot
        connect(N01_BookMark[n], &QAction::triggered, this, [this, n] { SetBookmark(n); });
        N_BookMark[n] = new QAction(CommandIcon(TPicture::BookmarkGo), QString(), this);
        N_BookMark[n]->setObjectName(QStringLiteral("N_BookMark") + digit);
        N_BookMark[n]->setData(n);
        connect(N_BookMark[n], &QAction::triggered, this, [this, n] { GotoBookmark(n); });
    }

    // The commands reach modal dialogs and the desktop through these function members, so
    // assigning another function replaces the dialog or opener without touching the commands.
    RunDialog = [](QDialog &dialog) { return dialog.exec(); };
    RunOpenTocDialog = [this](const std::string &fileName) {
        // Qt takes the pattern from the parentheses, so the dialog offers only files named
        // toc.xml.
        const QString filter =
            platform::toQString(UiString(kUiCatalogFilter)) + QStringLiteral(" (toc.xml)");
        // A cancelled dialog gives an empty name, which Action_OpenTocExecute takes as no choice.
        return platform::fromQString(
            QFileDialog::getOpenFileName(this, QString(), platform::toQString(fileName), filter));
    };
    OpenUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
}

void TMainForm::BuildToolBars() {
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(32, 32));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setMinimumSize(300, 52);
    const std::pair<const char *, QAction *> buttons[] = {
        {"ToolButton1", Action_Bk},     {"ToolButton2", Action_ChangeFont},
        {"ToolButton3", Action_TocBk},  {"ToolButton4", Action_TocFont},
        {"Tb_ShowToc", Action_ShowToc}, {"Tb_ShowSearch", Action_ShowSearchFrm},
        {"Tb_Smooth", Action_Smooth},
    };
    for (const auto &[name, action] : buttons) {
        ToolBar1->addAction(action);
        // The bar makes its own button for an action, and that button can be reached only after
        // addAction.
        if (QWidget *b = ToolBar1->widgetForAction(action)) {
            b->setObjectName(QLatin1String(name));
            b->setMinimumSize(55, 52);
        }
    }
    // Hidden through its menu item or its own toggle, the item follows.
    connect(ToolBar1, &QToolBar::visibilityChanged, this,
            [this](bool) { Action_ToolBar->setChecked(ToolBar1->isVisibleTo(this)); });
    // The break after this bar starts a new row, so the band added below stands under it and not
    // beside it.
    addToolBar(ToolBar1);
    addToolBarBreak();

    // The search bar goes in front of this band (insertToolBar), on the same row.
    ToolBar2 = new QToolBar(this);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setIconSize(QSize(16, 16));
    Tb_AutoScrollStep = new QSlider(Qt::Horizontal, ToolBar2);
    Tb_AutoScrollStep->setObjectName(QStringLiteral("Tb_AutoScrollStep"));
    Tb_AutoScrollStep->setRange(1, kSpeedMax);
    // Set before valueChanged is connected, so the start position does not run
    // Tb_AutoScrollStepChange.
    Tb_AutoScrollStep->setValue(kSpeedStart);
    Tb_AutoScrollStep->setSingleStep(1);
    // Qt's default page step is 10; with 1, a click beside the handle also moves by a single speed
    // value.
    Tb_AutoScrollStep->setPageStep(1);
    Tb_AutoScrollStep->setTickInterval(1);
    Tb_AutoScrollStep->setFixedWidth(150);
    Tb_AutoScrollStep->setTickPosition(QSlider::TicksBelow);
    connect(Tb_AutoScrollStep, &QSlider::valueChanged, this, &TMainForm::Tb_AutoScrollStepChange);
    ToolBar2->addWidget(Tb_AutoScrollStep);
    ToolBar2->addAction(Action_AutoScroll);
    if (QWidget *b = ToolBar2->widgetForAction(Action_AutoScroll))
        b->setObjectName(QStringLiteral("Tb_AutoScroll"));
    addToolBar(ToolBar2);

    // PageControl1MouseUp: a mouse button released over the tab strip with Ctrl held closes the
    // window of the tab active at that moment (so Ctrl+click on a tab closes its window).
    new TEventHook(PageControl1, [this](QObject *, QEvent *e) {
        // The mouse button itself is not checked, so a right button released with Ctrl closes the
        // active tab's window too. The hook returns false on every path, leaving the release to
        // the tab strip as well.
        if (e->type() != QEvent::MouseButtonRelease) return false;
        if (!(static_cast<QMouseEvent *>(e)->modifiers() & Qt::ControlModifier)) return false;
        if (FReadingWindow *w = ActiveReadingWindow()) w->Frame()->close();
        return false;
    });
}

// The catalog window keeps the list of open reading windows, and the current tab picks one from
// it. The result can be null, for instance before there is a catalog window, so callers test it
// before use.
FReadingWindow *TMainForm::ActiveReadingWindow() const {
    return FTocWindow ? FTocWindow->OpenWindows().ByTab(*PageControl1, PageControl1->currentIndex())
                      : nullptr;
}

// --- reading commands ---

void TMainForm::Action_AutoScrollExecute() {
    FReadingWindow *w = ActiveReadingWindow();
    if (!w) {
        // The button shows what the active window does; with none, nothing runs.
        Action_AutoScroll->setChecked(false);
        return;
    }
    // The call with 0 comes first and its answer decides the button, so the mark shows what the
    // window does and not what the click assumed.
    const bool runs = w->SetAutoScroll(0);
    Action_AutoScroll->setChecked(runs);
    // The speed is handed over after the state has been settled, whatever that state is. At the
    // start position of 45 the window gets 6.
    w->SetAutoScroll(speedValue(Tb_AutoScrollStep->value()));
}

void TMainForm::Tb_AutoScrollStepChange(int position) {
    // Moving the track bar while nothing scrolls sends nothing; the next Action_AutoScrollExecute
    // reads the position then.
    if (!Action_AutoScroll->isChecked()) return;
    if (FReadingWindow *w = ActiveReadingWindow()) w->SetAutoScroll(speedValue(position));
}

void TMainForm::Action_SmoothExecute() {
    FReadingWindow *w = ActiveReadingWindow();
    if (!w) {
        // The click has already set the mark, so it is taken back when there is no window to act
        // on.
        Action_Smooth->setChecked(false);
        return;
    }
    // Here the window answers and the button follows; in TocSelect the button decides and the
    // window follows.
    Action_Smooth->setChecked(w->SetSmooth(0));
}

void TMainForm::TocSelect(FReadingWindow *window) {
    // Carries the button's state over to the window being selected: 2 when checked, 1 when not.
    // The 0 of Action_SmoothExecute is not used, as the window has to match the button. The action
    // is tested because it is null until BuildActions has run.
    if (window && Action_Smooth) window->SetSmooth(Action_Smooth->isChecked() ? 2 : 1);
}

void TMainForm::TocUnSelect(FReadingWindow *) {
    // Only the mark is cleared, the window itself gets no call. From then on
    // Tb_AutoScrollStepChange sends no speed until the action is checked again.
    if (Action_AutoScroll) Action_AutoScroll->setChecked(false);
}

void TMainForm::Action_PrintExecute() {
    if (FReadingWindow *w = ActiveReadingWindow()) w->PrintDocument();
}

void TMainForm::Action_FindTextExecute() {
    if (FReadingWindow *w = ActiveReadingWindow()) w->Action1_FindTxtExecute();
}

void TMainForm::Action_FindNextExecute() {
    if (FReadingWindow *w = ActiveReadingWindow()) w->Action_FindNextExecute();
}

// --- the tab strip ---

void TMainForm::CloseAllReadingWindows() {
    // Each close removes the window's tab; a window that refuses would loop forever.
    for (int left = PageControl1->count(); left > 0 && PageControl1->count() > 0; --left) {
        // Takes the first tab each time, because the others move up as tabs go. The count taken at
        // the start limits the number of rounds.
        FReadingWindow *w =
            FTocWindow ? FTocWindow->OpenWindows().ByTab(*PageControl1, 0) : nullptr;
        // A tab without a reading window in the list ends the loop, and the tabs after it stay.
        if (!w) break;
        QWidget *frame = w->Frame();
        // The close may destroy the window, so afterwards w is only compared as an address and not
        // read through.
        frame->close();
        // A window that stays open after its close keeps its tab: stop rather than spin.
        if (PageControl1->count() > 0 && TabWindow(*PageControl1, 0) == w) break;
    }
}

// --- catalog ---

void TMainForm::Action_OpenTocExecute() {
    if (!FTocWindow || !RunOpenTocDialog) return;
    // The name is appended without a separator, so Directory has to end in a slash. The call to
    // withTrailingSlash below keeps this true for the next time.
    const std::string chosen = RunOpenTocDialog(FTocWindow->Directory + "toc.xml");
    if (chosen.empty()) return;
    // Only the folder of the chosen file counts: /books/a/toc.xml opens the catalog /books/a/.
    OpenCatalog(platform::withTrailingSlash(platform::folderOf(chosen)));
}

void TMainForm::OpenCatalog(const std::string &dir) {
    if (!FTocWindow) return;
    // The steps from here depend on their order: the reading windows close before the store they
    // draw from is cleared, and the store is filled before Reload builds the catalog from it.
    FTocWindow->Directory = dir;
    CloseAllReadingWindows();
    // The windows that drew from the old store are gone; the catalog's titles draw from the new.
    if (const std::string qz = QzFolderFor(dir, FProgramDir); FQz && qz != FQz->Dir) {
        // Reached only when the new catalog uses another store folder; otherwise the loaded store
        // stays. Load takes no argument, so Dir must be set before it.
        FQz->Clear();
        FQz->Dir = qz;
        FQz->Load();
    }
    FTocWindow->Reload();
    FConfig->AddRecentToc(dir);
    FConfig->Save();
}

// --- dialogs ---

void TMainForm::Action_AboutExecute() {
    // The dialog lives on the stack, so RunDialog may return only once it is finished. It gets the
    // form's own OpenUrl, so that a replaced opener holds for it too.
    TAboutForm about(this);
    about.FVersionText = FVersionText;
    about.OpenUrl = OpenUrl;
    RunDialog(about);
}

void TMainForm::Action_BkExecute() {
    m_look->ChangeBackground(false, RunDialog, FTocWindow);
}

void TMainForm::Action_TocBkExecute() {
    m_look->ChangeBackground(true, RunDialog, FTocWindow);
}

void TMainForm::Action_ChangeFontExecute() {
    m_look->ChangeFont(FConfig->MainFont, RunFontDialog, FTocWindow);
    // Read after the dialog, so zooming starts from the size now in the settings, whether or not
    // the font was changed.
    m_zoomBase = FConfig->MainFont.FontSize;
}

void TMainForm::Action_TocFontExecute() {
    m_look->ChangeFont(FConfig->TocFont, RunFontDialog, FTocWindow);
}

void TMainForm::ApplyFontsAndBackground() {
    m_look->Apply(FTocWindow);
}

textview::TDVStyle *TMainForm::DVStyle() const {
    // Null as long as the look object does not exist, so callers have to expect it.
    return m_look ? m_look->Style() : nullptr;
}

// --- windows ---

void TMainForm::Action_WindowCascadeExecute() {
    m_mdiArea->cascadeSubWindows();
}

void TMainForm::Action_WindowHorizonExecute() {
    TileSubWindows(Qt::Horizontal);
}

void TMainForm::Action_WindowVerticallyExecute() {
    TileSubWindows(Qt::Vertical);
}

void TMainForm::TileSubWindows(Qt::Orientation orientation) {
    // Horizontal tiling stacks the windows one above the other, each as wide as the area;
    // vertical tiling puts them side by side, each as high as the area. Minimized windows
    // stay where they are.
    std::vector<QMdiSubWindow *> windows;
    // Creation order keeps each window's place the same from one tiling to the next, whichever
    // window is active.
    for (QMdiSubWindow *sub : m_mdiArea->subWindowList(QMdiArea::CreationOrder))
        if (sub->isVisible() && !sub->isMinimized()) windows.push_back(sub);
    if (windows.empty()) return;
    const QRect area = m_mdiArea->viewport()->rect();
    const int n = static_cast<int>(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow *sub = windows[static_cast<size_t>(i)];
        // The window leaves the maximized state first, so that the tile becomes its normal
        // geometry.
        if (sub->isMaximized()) sub->showNormal();
        QRect r;
        if (orientation == Qt::Horizontal) {
            // Both edges come from the same formula, so neighbours meet exactly and the last one
            // ends at the area's edge. A height of 100 with three windows gives edges 0, 33, 66
            // and 100; dividing before multiplying would end at 99.
            const int top = area.height() * i / n, bottom = area.height() * (i + 1) / n;
            r = QRect(0, top, area.width(), bottom - top);
        } else {
            // The same sharing across the width: 1000 with three windows gives widths of 333, 333
            // and 334.
            const int left = area.width() * i / n, right = area.width() * (i + 1) / n;
            r = QRect(left, 0, right - left, area.height());
        }
        sub->setGeometry(r);
    }
}

// --- bars and dockable windows ---

void TMainForm::Action_ToolBarExecute() {
    // isVisibleTo tells whether the bar would show with the form, so the toggle is right even
    // while the form itself is hidden, when isVisible would be false.
    ToolBar1->setVisible(!ToolBar1->isVisibleTo(this));
    Action_ToolBar->setChecked(ToolBar1->isVisibleTo(this));
}

void TMainForm::Action_SearchBarExecute() {
    if (!SearchBar) return;
    SearchBar->setVisible(!SearchBar->isVisibleTo(this));
    Action_SearchBar->setChecked(SearchBar->isVisibleTo(this));
}

void TMainForm::Action_ShowTocExecute() {
    if (!FTocWindow) return;
    ToggleDockWindow(FTocWindow);
    // Read back from the window, so the mark shows the outcome of the toggle and not the click.
    Action_ShowToc->setChecked(FTocWindow->Visible());
}

TDockableForm *TMainForm::SearchDockWindow() const {
    return SearchFrm;
}

void TMainForm::DockWindowClose(TDockableForm *sender) {
    // Keeps the marks right when a window is closed by other means than its action. The sender is
    // only compared, not read through.
    if (sender == FTocWindow)
        Action_ShowToc->setChecked(false);
    else if (sender && sender == SearchDockWindow())
        Action_ShowSearchFrm->setChecked(false);
}

// --- help ---

std::string TMainForm::HelpFileFor(const std::string &exePath) {
    // Without a slash rfind gives npos, and adding 1 wraps it to 0, so the name starts at the
    // beginning of the string.
    const size_t nameStart = exePath.rfind('/') + 1;
    const size_t dot = exePath.rfind('.');
    // Only a dot inside the file name starts an extension. /opt/lumvex.exe gives /opt/lumvex,
    // while /opt/app.d/lumvex stays whole because its dot lies in the folder, and a name that
    // begins with its only dot stays whole too.
    const std::string stem =
        dot == std::string::npos || dot <= nameStart ? exePath : exePath.substr(0, dot);
    if (platform::fileExists(stem + ".chm")) return stem + ".chm";
    // This name is fixed, whatever the program file is called, and is returned without a check
    // that the file exists.
    return exePath.substr(0, nameStart) + "lumvex.html";
}

void TMainForm::N11Click() {
    // As the shell would: a missing file is for the opener to report.
    if (OpenUrl)
        OpenUrl(QUrl::fromLocalFile(
            QString::fromStdString(platform::resolvePath(HelpFileFor(m_options.exePath)))));
}
