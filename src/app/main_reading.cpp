// The main window's reading windows while there is no catalog window: opening files by path,
// following links, the tabs and the close of a window.
#include "main.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "reader/frmrvunt.h"
#include "reader/tabwindow.h"
#include "uitext/uistrings.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QStatusBar>
#include <QTabBar>

#include <algorithm>

namespace {

constexpr std::string_view kPictureErrorPrefix = "Open Picture Error:";

} // namespace

TFrmRv *TMainForm::FindWindowByFile(const std::string &fileName) const {
    for (int i = 0; i < PageControl1->count(); ++i) {
        auto *w = dynamic_cast<TFrmRv *>(TabWindow(*PageControl1, i));
        if (w && w->FFileName == fileName) return w;
    }
    return nullptr;
}

std::string TMainForm::CollectionFolderOf(const std::string &fileName) {
    return ::CollectionFolderOf(fileName);
}

TFrmRv *TMainForm::OpenReadingFile(const std::string &fileName) {
    if (fileName.empty()) return nullptr;
    if (TFrmRv *w = FindWindowByFile(fileName)) {
        w->ActivateWindow();
        return w;
    }
    TReadingSetup setup;
    setup.FileName = fileName;
    setup.Encoding = FConfig->DefaultEncode;
    setup.LineSpace = FConfig->LineSpace;
    setup.Style = DVStyle1;
    if (FConfig->MainFont.BkType != 0) setup.Background = &m_readingBackground;
    setup.Qz = FQz.get();
    setup.MaxOpen = FConfig->MaxOpen;
    setup.DictAvailable = FDictAvailable;
    auto *w = new TFrmRv;
    ApplyReadingSetup(setup, *w);
    w->OnLinkClick = [this](TFrmRv *sender, const std::string &target) {
        OpenLink(sender, target);
    };
    w->OnClose = [this](TFrmRv *window) { CloseReadingWindow(window); };
    w->OnMessage = [this, w](const std::string &text) { ReadingWindowMessage(w, text); };
    w->OnSelect = [this](TFrmRv *window) { TocSelect(window); };
    w->OnUnSelect = [this](TFrmRv *window) { TocUnSelect(window); };

    QMdiSubWindow *sub = m_mdiArea->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(w->windowTitle());
    sub->setWindowIcon(w->windowIcon());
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
    w->AttachTabSheet(PageControl1);
    w->LoadFile();
    w->ActivateWindow();
    return w;
}

void TMainForm::OpenLink(TFrmRv *sender, const std::string &target) {
    const std::string path = CollectionFolderOf(sender->FFileName) + platform::toSlashes(target);
    // Later, from the event loop: the click that raised the link is still being handled by the
    // sender's view, and opening a window may close the sender under the open-window limit.
    QMetaObject::invokeMethod(
        this, [this, path] { OpenReadingFile(path); }, Qt::QueuedConnection);
}

void TMainForm::CloseReadingWindow(TFrmRv *window) {
    window->FreeResources();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        sub->deleteLater();
    else
        window->deleteLater();
}

void TMainForm::ReadingWindowMessage(TFrmRv *window, const std::string &text) {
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
    if (!OpenFile) return;
    // Folders are collections, for the catalog window to open.
    for (const std::string &argument : m_options.arguments) {
        const std::string path = platform::absolutePath(argument);
        if (platform::fileExists(path)) OpenFile(path);
    }
}
