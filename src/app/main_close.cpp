// The main window's close: its placement and open reading windows go into the settings once.
#include "main.h"

#include "platform/codepage.h"
#include "reader/tabwindow.h"

#include <QCloseEvent>
#include <QTabBar>

void TMainForm::closeEvent(QCloseEvent *event) {
    FormClose();
    event->accept();
}

void TMainForm::FormClose() {
    SaveMainPlacement();
    SaveOpenWindows();
    if (!FConfig->Save() && m_settingsKept && m_options.diagnostics)
        *m_options.diagnostics << "lumvex: settings could not be saved to "
                               << platform::ansiToUtf8(FConfig->IniFileName) << std::endl;
}

void TMainForm::SaveMainPlacement() {
    FMyConfig &c = *FConfig;
    if (isMaximized()) {
        // The bounds of the last normal close stay, so the window has them when restored.
        c.LastMainWinState = 1;
        return;
    }
    c.LastMainWinState = 0;
    // The client rectangle, which ApplyMainPlacement gives back as it stands: the frame's
    // corner (pos()) is known only once a window manager has framed the window, and a start
    // that placed the client where the frame had been would creep by a caption each time.
    const QRect bounds = isFullScreen() ? normalGeometry() : geometry();
    c.MainWinStateLeft = bounds.x();
    c.MainWinStateTop = bounds.y();
    c.MainWinStateWidth = bounds.width();
    c.MainWinStateHeight = bounds.height();
}

void TMainForm::SaveOpenWindows() {
    FMyConfig &c = *FConfig;
    c.ClearLastFiles();
    for (int i = 0; i < PageControl1->count(); ++i) {
        const FTabWindow *w = TabWindow(*PageControl1, i);
        if (!w) continue;
        if (i == PageControl1->currentIndex()) c.LastActive = w->FileName();
        if (w->ShowsCatalogRoot()) continue;
        const QRect b = w->Bounds();
        c.AddLastFile(w->FileName(), b.x(), b.y(), b.width(), b.height(), w->GetReadPos(),
                      w->IsMaximized());
    }
}
