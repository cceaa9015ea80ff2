// The ten bookmarks: set from the active reading window, reopened through the catalog window,
// and their keys, Ctrl or Alt with a digit of the main keyboard, anywhere in the program.
#include "main.h"

#include "platform/fs.h"
#include "reader/readingwindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>

#include <bitset>

namespace {

// Follows which digit keys of the main keyboard are down, from the key events of the whole
// program, and gives each key press with Ctrl or Alt to AppShortCut: the bookmark keys hold
// whatever widget has the focus.
class TAppShortCutFilter : public QObject {
public:
    explicit TAppShortCutFilter(TMainForm &form) : QObject(&form), m_form(form) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        switch (event->type()) {
        case QEvent::ShortcutOverride: {
            auto *k = static_cast<QKeyEvent *>(event);
            note(*k, true);
            // Taken from the short-cuts of menus and actions, so that the key press follows
            // and reaches AppShortCut.
            if ((k->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) && lowestDown() >= 0) {
                k->accept();
                return true;
            }
            return false;
        }
        case QEvent::KeyPress: {
            auto *k = static_cast<QKeyEvent *>(event);
            note(*k, true);
            bool handled = false;
            m_form.AppShortCut(k->modifiers(), lowestDown(), handled);
            if (handled) k->accept();
            return handled;
        }
        case QEvent::KeyRelease:
            note(*static_cast<QKeyEvent *>(event), false);
            return false;
        case QEvent::ApplicationDeactivate:
            // The key's release goes to another program.
            m_down.reset();
            return false;
        default:
            return false;
        }
    }

private:
    void note(const QKeyEvent &k, bool down) {
        // The numeric keypad's digits are not bookmark keys.
        if (k.modifiers() & Qt::KeypadModifier) return;
        if (k.key() < Qt::Key_0 || k.key() > Qt::Key_9) return;
        m_down.set(static_cast<size_t>(k.key() - Qt::Key_0), down);
    }
    int lowestDown() const {
        for (size_t d = 0; d < m_down.size(); ++d)
            if (m_down.test(d)) return static_cast<int>(d);
        return -1;
    }

    TMainForm &m_form;
    std::bitset<10> m_down;
};

} // namespace

void TMainForm::InstallAppShortCut() {
    if (!QCoreApplication::instance()) return;
    m_shortCutFilter = new TAppShortCutFilter(*this);
    QCoreApplication::instance()->installEventFilter(m_shortCutFilter);
}

void TMainForm::AppShortCut(Qt::KeyboardModifiers modifiers, int digit, bool &handled) {
    const bool alt = modifiers & Qt::AltModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    if (!alt && !ctrl) {
        handled = false;
        return;
    }
    // Ctrl with a letter (Ctrl+F) is left to the menus and actions.
    if (digit < 0) return;
    if (alt)
        GotoBookmark(digit);
    else
        SetBookmark(digit);
    handled = true;
}

void TMainForm::SetBookmark(int n) {
    if (n < 0 || n >= FMyConfig::BookmarkCount) return;
    FReadingWindow *w = ActiveReadingWindow();
    if (!w) return;
    Bookmark &b = FConfig->Bookmarks[static_cast<size_t>(n)];
    b.FileName = w->FileName();
    b.Caption = w->Caption();
    b.Position = w->GetReadPos();
    FConfig->Save();
    UpdateBookmarkMenus();
}

void TMainForm::GotoBookmark(int n) {
    if (n < 0 || n >= FMyConfig::BookmarkCount) return;
    const Bookmark &b = FConfig->Bookmarks[static_cast<size_t>(n)];
    if (b.FileName.empty() || !OpenFile) return;
    // A file gone since leaves the screen as it is: the catalog would open its node's window
    // empty.
    if (!platform::fileExists(b.FileName)) return;
    // A copy: opening may change the settings (the catalog records its folder).
    const int position = b.Position;
    if (FTabWindow *w = OpenFile(b.FileName)) w->SetReadPos(position);
}
