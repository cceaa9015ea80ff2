// The main window's search bar, its history and the search results window: the search command
// starts a title or full-text search in the search window, whose hits open through the catalog
// window.
#include "main.h"

#include "catalog/cataunt.h"
#include "docking/dockpanels.h"
#include "platform/codepage.h"
#include "index/ftservice.h"
#include "search/searchunt.h"
#include "searchcommand.h"
#include "uitext/uistrings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>

namespace {

constexpr int kSearchBoxWidth = 277;
constexpr int kSearchButtonWidth = 23;
constexpr int kFullTextButtonWidth = 25;

// Hands the key presses of the search box to the main window before the box sees them.
class FKeyPressFilter : public QObject {
public:
    FKeyPressFilter(QObject *parent, std::function<bool(int key)> onKey)
        : QObject(parent), m_onKey(std::move(onKey)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::KeyPress && m_onKey(static_cast<QKeyEvent *>(event)->key()))
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(int key)> m_onKey;
};

// The buttons' pictures, drawn here: the platform's icon themes hold none for certain.
QIcon magnifierIcon(const QColor &ink) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 1.6));
    p.drawEllipse(QRectF(2, 2, 8, 8));
    p.setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
    return QIcon(pm);
}

QIcon fullTextIcon(const QColor &ink) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(ink, 1));
    p.drawRect(QRect(3, 1, 10, 13));
    for (int y = 4; y <= 11; y += 2)
        p.drawLine(5, y, 11, y);
    return QIcon(pm);
}

} // namespace

void TMainForm::CreateSearchBar() {
    SearchBar = new QToolBar(platform::toQString(UiString(kUiSearchBar)), this);
    SearchBar->setObjectName(QStringLiteral("SearchBar"));
    // The cool bar's middle band: below the tool bar, before the auto-scroll band.
    if (ToolBar2)
        insertToolBar(ToolBar2, SearchBar);
    else
        addToolBar(SearchBar);

    EdSearch = new QComboBox(SearchBar);
    EdSearch->setObjectName(QStringLiteral("EdSearch"));
    EdSearch->setEditable(true);
    // The list is the history, which UpdateHistory keeps; Enter must not add to it as well.
    EdSearch->setInsertPolicy(QComboBox::NoInsert);
    EdSearch->setMinimumWidth(kSearchBoxWidth);
    // The box has the focus and hands its keys to its line edit by a direct call, past any
    // filter there; a key sent to the line edit itself comes through that one.
    auto *keys = new FKeyPressFilter(EdSearch, [this](int key) { return EdSearchKeyPress(key); });
    EdSearch->installEventFilter(keys);
    EdSearch->lineEdit()->installEventFilter(keys);
    SearchBar->addWidget(EdSearch);

    const QColor ink = palette().color(QPalette::ButtonText);
    Action_Search =
        new QAction(magnifierIcon(ink), platform::toQString(UiString(kUiSearchHint)), this);
    Action_Search->setObjectName(QStringLiteral("Action_Search"));
    Action_Search->setToolTip(platform::toQString(UiString(kUiSearchHint)));
    connect(Action_Search, &QAction::triggered, this, &TMainForm::Action_SearchExecute);
    SbSearch = new QToolButton(SearchBar);
    SbSearch->setObjectName(QStringLiteral("SbSearch"));
    SbSearch->setDefaultAction(Action_Search);
    SbSearch->setFixedWidth(kSearchButtonWidth);
    SearchBar->addWidget(SbSearch);

    SbFullText = new QToolButton(SearchBar);
    SbFullText->setObjectName(QStringLiteral("SbFullText"));
    SbFullText->setCheckable(true);
    SbFullText->setAutoRaise(true);
    SbFullText->setIcon(fullTextIcon(ink));
    SbFullText->setText(platform::toQString(UiString(kUiFullText)));
    SbFullText->setToolTip(platform::toQString(UiString(kUiFullText)));
    SbFullText->setFixedWidth(kFullTextButtonWidth);
    SearchBar->addWidget(SbFullText);

    // Simplified and traditional forms alike; the choice is kept in the settings.
    SbFold = new QCheckBox(QStringLiteral("繁简"), SearchBar);
    SbFold->setObjectName(QStringLiteral("SbFold"));
    SbFold->setToolTip(QStringLiteral("简体与繁体字形一同查找"));
    SbFold->setChecked(true);
    connect(SbFold, &QCheckBox::toggled, this, [this](bool on) {
        if (FConfig) FConfig->SearchFold = on;
    });
    SearchBar->addWidget(SbFold);
    SbInFolder = new QCheckBox(QStringLiteral("本目录"), SearchBar);
    SbInFolder->setObjectName(QStringLiteral("SbInFolder"));
    SbInFolder->setToolTip(QStringLiteral("只在目录窗中选定的目录里查找"));
    SearchBar->addWidget(SbInFolder);
    m_search = std::make_unique<FSearchCommand>(
        FSearchCommand::Bar{EdSearch, SbFullText, SbFold, SbInFolder});
}

// Its design text is only a placeholder.
void TMainForm::ClearSearchBox() {
    if (EdSearch) EdSearch->setEditText({});
}

void TMainForm::LoadHistory() {
    // The settings exist from here on; the fold box shows their choice.
    if (SbFold) {
        const QSignalBlocker quiet(SbFold);
        SbFold->setChecked(FConfig->SearchFold != 0);
    }
    m_search->LoadHistory(FUserDir, FConfig->HistroyNum);
}

void TMainForm::UpdateHistory() {
    m_search->UpdateHistory();
}

void TMainForm::SaveHistory() {
    m_search->SaveHistory();
}

const FSearchHistory &TMainForm::History() const {
    return m_search->History();
}

const std::string &TMainForm::LastSearchText() const {
    return m_search->LastSearchText();
}

bool TMainForm::EdSearchKeyPress(int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    Action_Search->trigger();
    return true;
}

void TMainForm::Action_SearchExecute() {
    if (!SearchFrm) return;
    if (!SearchFrm->Visible()) Action_ShowSearchFrmExecute();
    if (!FTocWindow) return;
    // The collection's index answers content searches once it is built and checked; the first
    // content search of a collection without one starts its build, and searches meanwhile walk
    // the files as ever.
    const bool indexed = SbFullText->isChecked() && FConfig && FConfig->SearchIndex && FIndex;
    m_search->Run(*SearchFrm, FTocWindow->tree(), FTocWindow->Encoding, [this, indexed] {
        if (indexed)
            FIndex->Attach(FTocWindow->tree(), FTocWindow->Directory, FTocWindow->Encoding, true);
        if (SearchFrm->Thread())
            SearchFrm->Thread()->ContentAnswer = indexed ? FIndex->answer() : nullptr;
    }, FTocWindow->TreeView->Selected());
}

void TMainForm::Action_ShowSearchFrmExecute() {
    if (!SearchFrm) return;
    ToggleDockWindow(SearchFrm);
    Action_ShowSearchFrm->setChecked(SearchFrm->Visible());
}

void TMainForm::CreateSearchWindow() {
    if (SearchFrm) return;
    SearchFrm = new TSearchFrm(this);
    SearchFrm->OnClose = [this](TDockableForm *sender) {
        if (Action_ShowSearchFrm) Action_ShowSearchFrm->setChecked(false);
        DockWindowClose(sender);
    };
    SearchFrm->OnOpenHit = [this](TSearchFrm *, FNode *node, const std::string &findText,
                                  bool fold) {
        if (!FTocWindow) return;
        const auto open = [&] { FTocWindow->ShowHit(node, findText, fold); };
        // A hit opened from a text is a step Back can undo, as a followed link is.
        if (FReadingWindow *from = ActiveReadingWindow())
            from->DepartTo(open);
        else
            open();
    };
    // The thread reads the tree that a reload frees: a reload waits for the search to end, and
    // the hits, which point into the old tree, go with it.
    FIndex = new FIndexService(this);
    connect(FIndex, &FIndexService::BuildStarted, SearchFrm, &TSearchFrm::IndexBuildStarted);
    connect(FIndex, &FIndexService::BuildProgress, SearchFrm, &TSearchFrm::ShowIndexProgress);
    connect(FIndex, &FIndexService::BuildEnded, SearchFrm, &TSearchFrm::IndexBuildEnded);
    SearchFrm->OnStopIndex = [this](TSearchFrm *) { FIndex->StopBuild(); };
    if (FTocWindow)
        FTocWindow->OnBeforeReload = [this](FTocTree *) {
            SearchFrm->StopAndWait();
            SearchFrm->ClearResults();
            // The index's view of the tree goes with it; the next content search looks again.
            FIndex->Detach();
        };
    // The main window's design size at this moment: 266 x 450.
    SearchFrm->resize(width() / 3, (height() / 4) * 3);
    // Docked while hidden, so the bottom panel stays collapsed until the window is shown; it
    // is as closed, and a close would only post the collapse of a panel that never expanded.
    SearchFrm->hide();
    SearchFrm->ManualDock(m_dockSite->BottomDockPanel);
}
