// TFrmRv: construction, the operations its opener calls, loading, activation and the
// open-window limit, printing and the release of its resources.
#include "frmrvunt.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/picture.h"
#include "reader/uqz.h"
#include "text/decode.h"
#include "textview/docview.h"
#include "textview/ptbldv.h"
#include "uitext/uistrings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <ctime>

namespace {

constexpr int kDesignLineSpace = 20;

} // namespace

TFrmRv::TFrmRv(QWidget *owner) : QWidget(owner) {
    setObjectName(QStringLiteral("FrmRv"));
    SetCaption("FrmRv");
    setWindowIcon(style()->standardIcon(QStyle::SP_FileIcon));

    // The view shows the reading document's state: its settings below are the document's.
    DocView1 = new textview::TDocView(this, &m_reading->ViewState());
    DocView1->setObjectName(QStringLiteral("DocView1"));
    DocView1->setFocusPolicy(Qt::StrongFocus);
    DocView1->SetTracking(true);
    DocView1->SetVScrollVisible(true);
    DocView1->FirstJumpNo = 0;
    DocView1->LineSpace = kDesignLineSpace;
    DocView1->LeftMargin = kReadingLeftMargin;
    DocView1->RightMargin = kReadingRightMargin;
    DocView1->MaxTextWidth = 0;
    DocView1->MinTextWidth = 0;
    DocView1->SetBackgroundStyle(textview::bsNoBitmap);
    DocView1->Delimiters = " .;,:(){}\"";
    DocView1->AllowSelection = true;
    DocView1->SingleClick = false;
    // So that F8 takes a word without a drag.
    DocView1->SelectWordOnDblClick = true;
    DocView1->OnJump = [this](textview::TDocView *sender, int id) { DocView1Jump(sender, id); };
    DocView1->ShareDocument(m_reading->Document());
    DocView1->OnZoomWheel = [this](textview::TDVScroller *, int notches) {
        if (!OnZoom) return false;
        OnZoom(this, notches);
        return true;
    };
    DocView1->OnVScrolled = [this](textview::TDVScroller *) { readPlaceChanged(); };
    DocView1->OnResized = [this](textview::TDocView *) { readPlaceChanged(); };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The view takes whatever size the window is given; no minimum goes up to the window.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(DocView1);
    // The mouse's back and forward buttons over the text.
    DocView1->viewport()->installEventFilter(this);
    setFocusProxy(DocView1);

    DVPrint1 = new textview::TDVPrint(this);
    DVPrint1->SetMargins(kReadingPrintMarginMM, kReadingPrintMarginMM, kReadingPrintMarginMM,
                         kReadingPrintMarginMM);

    createActions();
    createFindDialog();
    createFindBar();
}

TFrmRv::~TFrmRv() {
    // The view must not call back into a window that is going away.
    DocView1->OnJump = nullptr;
    DocView1->OnVScrolled = nullptr;
    DocView1->OnResized = nullptr;
    DocView1->OnZoomWheel = nullptr;
    DocView1->viewport()->removeEventFilter(this);
    if (!m_resourcesFreed) FreeResources();
    // Before the reading document whose state it shows, which goes before the window's children.
    delete DocView1;
}

void TFrmRv::createActions() {
    auto make = [this](const char *name, int caption, const QKeySequence &key,
                       void (TFrmRv::*run)()) {
        auto *a = new QAction(platform::toQString(UiString(caption)), this);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
        addAction(a);
        return a;
    };
    Action_CopyText = make("Action_CopyText", kUiCopy, QKeySequence(Qt::CTRL | Qt::Key_C),
                           &TFrmRv::Action_CopyTextExecute);
    Action_SelectAll = make("Action_SelectAll", kUiSelectAll, QKeySequence(Qt::CTRL | Qt::Key_A),
                            &TFrmRv::Action_SelectAllExecute);
    Action_QryDict = make("Action_QryDict", kUiQryDict, QKeySequence(Qt::Key_F8),
                          &TFrmRv::Action_QryDictExecute);
    Action1_FindTxt = make("Action1_FindTxt", kUiFind, QKeySequence(Qt::CTRL | Qt::Key_F),
                           &TFrmRv::Action1_FindTxtExecute);
    Action_FindNext = make("Action_FindNext", kUiFindNext, QKeySequence(Qt::Key_F3),
                           &TFrmRv::Action_FindNextExecute);
    // Ctrl+F stays the find dialog's, in the window and in the main window's menu.
    Action_FindBar = make("Action_FindBar", kUiFind, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
                          &TFrmRv::ShowFindBar);
    Action_FindBar->setText(QStringLiteral("查找栏"));
    Action_Back = make("Action_Back", kUiFind, QKeySequence(Qt::ALT | Qt::Key_Left),
                       &TFrmRv::goBackCommand);
    Action_Back->setText(QStringLiteral("后退"));
    Action_Forward = make("Action_Forward", kUiFind, QKeySequence(Qt::ALT | Qt::Key_Right),
                          &TFrmRv::goForwardCommand);
    Action_Forward->setText(QStringLiteral("前进"));
    Action_FindBar->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), QKeySequence(Qt::Key_Slash)});

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto item = [this](const char *name, QAction *action) {
        // The items are actions of their own: the popup enables them apart from the short-cuts.
        QAction *n = PopupMenu1->addAction(action->text());
        n->setObjectName(QLatin1String(name));
        connect(n, &QAction::triggered, action, &QAction::trigger);
        return n;
    };
    N1 = item("N1", Action_CopyText);
    N2 = item("N2", Action_SelectAll);
    N3 = item("N3", Action_QryDict);
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TFrmRv::PopupMenu1Popup);
    DocView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DocView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        PopupMenu1->popup(DocView1->viewport()->mapToGlobal(pos));
    });
}

void TFrmRv::createFindDialog() {
    FindDialog1 = new QDialog(this, Qt::Dialog);
    FindDialog1->setObjectName(QStringLiteral("FindDialog1"));
    FindDialog1->setModal(false);
    FindDialog1->setWindowTitle(platform::toQString(UiString(kUiFind)));
    FindDialog1Text = new QLineEdit(FindDialog1);
    FindDialog1Text->setObjectName(QStringLiteral("FindText"));
    auto *button = new QPushButton(platform::toQString(UiString(kUiFindNext)), FindDialog1);
    button->setObjectName(QStringLiteral("FindButton"));
    button->setDefault(true);
    auto *row = new QHBoxLayout(FindDialog1);
    row->addWidget(FindDialog1Text, 1);
    row->addWidget(button);
    connect(button, &QPushButton::clicked, this, &TFrmRv::FindDialog1Find);
}

// --- the opener's operations ---

void TFrmRv::SetDVStyle(textview::TDVStyle *style) {
    DocView1->SetStyle(style);
}

textview::TDVStyle *TFrmRv::DVStyle() const {
    return DocView1->Style();
}

void TFrmRv::SetBkBitmap(const QImage *bitmap) {
    if (bitmap && !bitmap->isNull()) {
        DocView1->SetBackBitmap(*bitmap);
        DocView1->SetBackgroundStyle(textview::bsTiled);
    } else {
        DocView1->SetBackBitmap(QImage());
        DocView1->SetBackgroundStyle(textview::bsNoBitmap);
    }
}

void TFrmRv::SetLineSpace(int n) {
    FLineSpace = n;
    DocView1->Format();
}

void TFrmRv::SetCaption(const std::string &caption) {
    m_reading->Caption = caption;
    setWindowTitle(platform::toQString(caption));
    if (QWidget *f = Frame(); f != this) f->setWindowTitle(windowTitle());
    if (const int i = TabIndex(); i >= 0) FTabSheet->setTabText(i, windowTitle());
}

std::string TFrmRv::Caption() const {
    return m_reading->Caption;
}

void TFrmRv::AttachTabSheet(QTabBar *tabs) {
    if (!tabs) return;
    FTabSheet = tabs;
    const int i = tabs->addTab(windowTitle());
    SetTabWindow(*tabs, i, this);
}

int TFrmRv::TabIndex() const {
    if (!FTabSheet) return -1;
    for (int i = 0; i < FTabSheet->count(); ++i)
        if (TabWindow(*FTabSheet, i) == static_cast<const FTabWindow *>(this)) return i;
    return -1;
}

void TFrmRv::LoadFile() {
    ReadingDocument &d = *m_reading;
    // A text may name a missing picture thousands of times: a message for each would chain
    // modal boxes without end. The load says the first one, once the document is built.
    std::string firstMessage;
    d.OnMessage = [&firstMessage](const std::string &m) {
        if (firstMessage.empty()) firstMessage = m;
    };
    // The view lets go of the layout that names the old items before they are rebuilt.
    d.OnRebuild = [this] { DocView1->Clear(); };
    const bool rebuilt = d.Load();
    d.OnMessage = nullptr;
    d.OnRebuild = nullptr;
    if (!rebuilt) {
        // A missing file is skipped quietly; a text too large to hold is said, or the window
        // would stand empty for no reason anyone could see.
        if (d.loadRefused()) message(FFileName + ": " + d.loadError());
        return;
    }
    DocView1->Format();
    FLoadTime = now();
    readPlaceChanged();
    updateFindBarCount();
    if (!firstMessage.empty()) message(firstMessage);
}

void TFrmRv::Reformat() {
    DocView1->Format();
    DocView1->viewport()->update();
    readPlaceChanged();
}

bool TFrmRv::SetSmooth(int mode) {
    switch (mode) {
    case 0:
        DocView1->Smooth = !DocView1->Smooth;
        break;
    case 1:
        DocView1->Smooth = false;
        break;
    case 2:
        DocView1->Smooth = true;
        break;
    default:
        break;
    }
    DocView1->viewport()->update();
    return DocView1->Smooth;
}

void TFrmRv::DocView1Jump(textview::TDocView *, int id) {
    const long long n = static_cast<long long>(id) - DocView1->FirstJumpNo;
    if (n < 0 || n >= static_cast<long long>(FLinks.size())) return;
    // A copy: the handler may reload or close this window.
    const std::string target = FLinks[static_cast<size_t>(n)];
    if (!OnLinkClick) return;
    // The handler may close this window: the tab strip is kept apart.
    const QPointer<QTabBar> tabs = FTabSheet;
    noteDeparture();
    OnLinkClick(this, target);
    endDeparture(tabs);
}

// --- activation ---

QWidget *TFrmRv::Frame() {
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) return sub;
    return this;
}

int64_t TFrmRv::now() const {
    return Clock ? Clock() : static_cast<int64_t>(std::time(nullptr));
}

void TFrmRv::FormActivate() {
    ActivateWindow();
}

void TFrmRv::ActivateWindow() {
    if (m_activating) return;
    m_activating = true;
    takeArrival();
    // Brought forward first: a window the limit closes is then never the active one, so its
    // close does not hand the activation to a third window.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()); sub && sub->mdiArea()) {
        if (sub->isMinimized()) sub->showNormal();
        sub->mdiArea()->setActiveSubWindow(sub);
    } else {
        raise();
    }
    if (const int i = TabIndex(); i >= 0) {
        FTabSheet->setCurrentIndex(i);
        applyOpenWindowLimit();
        if (const int j = TabIndex(); j >= 0)
            FTabSheet->setTabTextColor(j, palette().color(QPalette::Highlight));
    }
    m_activating = false;
    // The text takes the keys: opened from the catalog by Enter, Page Down must page the text,
    // not the tree.
    if (isVisible()) DocView1->setFocus(Qt::OtherFocusReason);
    if (OnSelect) OnSelect(this);
}

void TFrmRv::applyOpenWindowLimit() {
    QTabBar &tabs = *FTabSheet;
    const int64_t t = now();
    TFrmRv *oldest = nullptr;
    int64_t oldestTime = t;
    for (int i = 0; i < tabs.count(); ++i) {
        tabs.setTabTextColor(i, QColor());
        auto *w = dynamic_cast<TFrmRv *>(TabWindow(tabs, i));
        if (!w) continue;
        w->StopAutoScroll();
        // The window being activated is the one the user asked for: it is never the one closed.
        if (w != this && w->FLoadTime < oldestTime) {
            oldest = w;
            oldestTime = w->FLoadTime;
        }
    }
    if (tabs.count() > FMaxOpen && oldest) oldest->Frame()->close();
    if (OnUnSelect) OnUnSelect(this);
}

// --- placement, for the main window ---

QRect TFrmRv::Bounds() const {
    // The frame's geometry is read, never changed.
    const QWidget *f = const_cast<TFrmRv *>(this)->Frame();
    return f->isMaximized() || f->isMinimized() ? f->normalGeometry() : f->geometry();
}

bool TFrmRv::IsMaximized() const {
    return const_cast<TFrmRv *>(this)->Frame()->isMaximized();
}

bool TFrmRv::ShowsCatalogRoot() const {
    return FTocNode && FTocNode->IsFolder();
}

void TFrmRv::SetMaximized() {
    Frame()->showMaximized();
}

void TFrmRv::SetBounds(const QRect &bounds) {
    QWidget *f = Frame();
    if (f->isMaximized() || f->isMinimized()) f->showNormal();
    f->setGeometry(bounds);
}

// --- printing ---

void TFrmRv::PrintDocument() {
    if (!m_printer) m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(m_printer.get(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    PrintTo(*m_printer, m_printer->copyCount(), false);
}

int TFrmRv::PrintTo(QPrinter &printer, int copies, bool collate) {
    DVPrint1->SetPrinter(&printer);
    DVPrint1->Clear();
    DVPrint1->AssignSource(DocView1);
    DVPrint1->FormatPages(0);
    if (!DVPrint1->Print(Caption(), copies, collate)) return -1;
    return DVPrint1->GetPagesCount();
}

// --- close ---

void TFrmRv::closeEvent(QCloseEvent *event) {
    StopAutoScroll();
    if (FindDialog1) FindDialog1->close();
    if (m_findBarPause) m_findBarPause->stop();
    if (OnClose)
        OnClose(this);
    else
        FreeResources();
    event->accept();
}

void TFrmRv::FreeResources() {
    m_resourcesFreed = true;
    FLinks.clear();
    if (const int i = TabIndex(); i >= 0) FTabSheet->removeTab(i);
    FTabSheet = nullptr;
    // The view lets go of the pictures before they are destroyed.
    DocView1->Clear();
    FPictures.clear();
}

void ApplyReadingSetup(const TReadingSetup &setup, TFrmRv &w) {
    ApplyReadingSetup(setup, w.Reading());
    // The view follows what it shows besides its state: whether the background stays put while
    // it scrolls, and the layout at the line spacing.
    w.SetBkBitmap(setup.Background);
    w.SetLineSpace(setup.LineSpace);
    w.SetCaption(w.Reading().Caption);
    w.FMaxOpen = setup.MaxOpen;
    w.FDictAvailable = setup.DictAvailable;
}

void TFrmRv::message(const std::string &text) {
    if (OnMessage) {
        OnMessage(text);
        return;
    }
    QMessageBox::information(this, platform::toQString(UiString(kUiAppTitle)),
                             platform::toQString(text));
}
