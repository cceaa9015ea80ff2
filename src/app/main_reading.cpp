// The main window's side of the reading windows: the MDI frames the catalog window's windows
// live in, their messages, the tabs, the files named on the command line, and the catalog
// window's show command.
#include "main.h"

#include "catalog/cataunt.h"
#include "docking/dockpanels.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "reader/frmrvunt.h"
#include "reader/tabwindow.h"
#include "uitext/uistrings.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QTabBar>

#include <algorithm>

namespace {

constexpr std::string_view kPictureErrorPrefix = "Open Picture Error:";

// Every reading window is made by NewReadingWindow below, as a TFrmRv that is its own widget.
TFrmRv *madeHere(FReadingWindow *window) {
    return window ? qobject_cast<TFrmRv *>(window->Widget()) : nullptr;
}

} // namespace

TFrmRv *TMainForm::FindWindowByFile(const std::string &fileName) const {
    return FTocWindow ? madeHere(FTocWindow->FindWindowByFile(fileName)) : nullptr;
}

std::string TMainForm::CollectionFolderOf(const std::string &fileName) {
    return FTocTree::CatalogFolderOf(fileName);
}

TFrmRv *TMainForm::OpenFile(const std::string &fileName) {
    if (fileName.empty() || !FTocWindow) return nullptr;
    return madeHere(FTocWindow->OpenFile(fileName));
}

FReadingWindow *TMainForm::NewReadingWindow() {
    auto *w = new TFrmRv;
    QMdiSubWindow *sub = m_mdiArea->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // Shown, at a size to read in, before loading: the document is formatted once, for the
    // window's own width.
    sub->resize(std::max(m_mdiArea->width() * 3 / 4, 300),
                std::max(m_mdiArea->height() * 3 / 4, 200));
    // Cascaded from the top-left corner, one caption lower each time: left to itself the area
    // puts a second window wherever a free spot is, partly outside what can be seen.
    const int step = std::max(sub->height() - sub->widget()->height(), 20);
    const int places = std::max(
        1, std::min(m_mdiArea->width() - sub->width(), m_mdiArea->height() - sub->height()) / step +
               1);
    const int n = static_cast<int>(m_mdiArea->subWindowList().size()) - 1;
    sub->move(step * (n % places), step * (n % places));
    sub->show();
    if (FConfig && FConfig->ReadingMaximized != 0) sub->showMaximized();
    // Ctrl with the wheel zooms as the zoom keys do; the status line follows the reading place.
    w->OnZoom = [this](TFrmRv *, int step) { ZoomReading(step); };
    w->OnReadPlace = [this](TFrmRv *) { UpdateReadingPlace(); };
    // The main window's find commands carry these keys and act on the active window; the same
    // keys on the window's own actions would make both ambiguous, and neither would run.
    w->Action1_FindTxt->setShortcut(QKeySequence());
    w->Action_FindNext->setShortcut(QKeySequence());
    // The frame's Close takes its keys from the platform theme: Ctrl+F4 on some, Ctrl+W on
    // others (the X11 ones). Both close the active reading window on every platform.
    if (QMenu *menu = sub->systemMenu(); menu && !menu->actions().isEmpty()) {
        QAction *close = menu->actions().constLast(); // the frame's menu ends with Close
        if (!close->isSeparator())
            close->setShortcuts(
                {QKeySequence(Qt::CTRL | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_W)});
    }
    return w;
}

void TMainForm::ReadingWindowMessage(QWidget *window, const std::string &text) {
    // A picture that cannot be opened is found while a text loads, and at start every reopened
    // window loads: a box for each would stand between the user and the windows, and one box
    // waiting for an answer keeps the main window from closing. The status bar stops nothing.
    if (text.rfind(kPictureErrorPrefix, 0) == 0) {
        statusBar()->showMessage(platform::toQString(text));
        return;
    }
    // The answers to the user's own commands (nothing found, a selection too long).
    QMessageBox::information(window, platform::toQString(UiString(kUiAppTitle)),
                             platform::toQString(text));
}

void TMainForm::PageControl1Change(int index) {
    if (FTabWindow *w = index >= 0 ? TabWindow(*PageControl1, index) : nullptr) w->ActivateWindow();
}

void TMainForm::OpenStartFiles() {
    if (!OnOpenFile) return;
    // Folders have been taken as the collection to open at construction.
    for (const std::string &argument : m_options.arguments) {
        const std::string path = platform::absolutePath(argument);
        if (platform::fileExists(path)) OnOpenFile(path);
    }
}
