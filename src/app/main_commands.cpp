// The main window's commands on the active reading window: automatic scrolling with its speed,
// and smooth display.
#include "main.h"

#include "platform/codepage.h"
#include "reader/frmrvunt.h"
#include "uitext/uistrings.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSlider>
#include <QToolBar>

namespace {

constexpr int kSpeedStart = 45; // track bar position at start: speed value 6
constexpr int kSpeedMax = 50;

// Position 1 is the fastest: the reading window takes the value as tens of milliseconds a tick.
int speedValue(int position) {
    return kSpeedMax + 1 - position;
}

} // namespace

void TMainForm::BuildReadingCommands() {
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar2"));
    addToolBar(bar);

    Action_ShowToc = bar->addAction(platform::toQString(UiString(kUiCatalogWindow)));
    Action_ShowToc->setObjectName(QStringLiteral("Action_ShowToc"));
    Action_ShowToc->setCheckable(true);
    // Down at start: the catalog window opens with the program.
    Action_ShowToc->setChecked(true);
    connect(Action_ShowToc, &QAction::triggered, this, &TMainForm::Action_ShowTocExecute);
    bar->addSeparator();

    Tb_AutoScrollStep = new QSlider(Qt::Horizontal, bar);
    Tb_AutoScrollStep->setObjectName(QStringLiteral("Tb_AutoScrollStep"));
    Tb_AutoScrollStep->setRange(1, kSpeedMax);
    Tb_AutoScrollStep->setValue(kSpeedStart);
    Tb_AutoScrollStep->setFixedWidth(150);
    Tb_AutoScrollStep->setTickPosition(QSlider::TicksBelow);
    Tb_AutoScrollStep->setToolTip(platform::toQString(UiString(kUiScrollSpeed)));
    connect(Tb_AutoScrollStep, &QSlider::valueChanged, this, &TMainForm::Tb_AutoScrollStepChange);
    bar->addWidget(Tb_AutoScrollStep);

    Action_AutoScroll = bar->addAction(platform::toQString(UiString(kUiAutoScroll)));
    Action_AutoScroll->setObjectName(QStringLiteral("Action_AutoScroll"));
    Action_AutoScroll->setCheckable(true);
    Action_AutoScroll->setShortcut(Qt::Key_F5);
    connect(Action_AutoScroll, &QAction::triggered, this, &TMainForm::Action_AutoScrollExecute);

    Action_Smooth = bar->addAction(platform::toQString(UiString(kUiSmooth)));
    Action_Smooth->setObjectName(QStringLiteral("Action_Smooth"));
    Action_Smooth->setCheckable(true);
    Action_Smooth->setShortcut(Qt::Key_F6);
    connect(Action_Smooth, &QAction::triggered, this, &TMainForm::Action_SmoothExecute);
}

TFrmRv *TMainForm::ActiveReadingWindow() const {
    const int tab = PageControl1->currentIndex();
    return tab >= 0 ? dynamic_cast<TFrmRv *>(TabWindow(*PageControl1, tab)) : nullptr;
}

void TMainForm::Action_AutoScrollExecute() {
    TFrmRv *w = ActiveReadingWindow();
    if (!w) {
        // The button shows what the active window does; with none, nothing runs.
        Action_AutoScroll->setChecked(false);
        return;
    }
    const bool runs = w->SetAutoScroll(0);
    Action_AutoScroll->setChecked(runs);
    w->SetAutoScroll(speedValue(Tb_AutoScrollStep->value()));
}

void TMainForm::Tb_AutoScrollStepChange(int position) {
    if (!Action_AutoScroll->isChecked()) return;
    if (TFrmRv *w = ActiveReadingWindow()) w->SetAutoScroll(speedValue(position));
}

void TMainForm::Action_SmoothExecute() {
    TFrmRv *w = ActiveReadingWindow();
    if (!w) {
        Action_Smooth->setChecked(false);
        return;
    }
    Action_Smooth->setChecked(w->SetSmooth(0));
}

void TMainForm::TocSelect(TFrmRv *window) {
    if (window && Action_Smooth) window->SetSmooth(Action_Smooth->isChecked() ? 2 : 1);
}

void TMainForm::TocUnSelect(TFrmRv *) {
    if (Action_AutoScroll) Action_AutoScroll->setChecked(false);
}
