#include "bookmarks.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "reader/readingwindow.h"
#include "reader/tabwindow.h"
#include "uitext/uistrings.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QString>

#include <bitset>

namespace {

class TAppShortCutFilter : public QObject {
public:
    TAppShortCutFilter(QObject &owner, FBookmarks::ShortCut shortCut)
        : QObject(&owner), m_shortCut(std::move(shortCut)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        switch (event->type()) {
        case QEvent::ShortcutOverride: {
            auto *k = static_cast<QKeyEvent *>(event);
            note(*k, true);
            // Taken from the short-cuts of menus and actions, so that the key press follows
            // and reaches the bookmark keys.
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
            m_shortCut(k->modifiers(), lowestDown(), handled);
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

    FBookmarks::ShortCut m_shortCut;
    std::bitset<10> m_down;
};

} // namespace

FBookmarks::FBookmarks(FMyConfig &config, Hooks hooks)
    : m_config(config), m_hooks(std::move(hooks)) {}

void FBookmarks::InstallShortCutKeys(QObject &owner, ShortCut shortCut) {
    if (!QCoreApplication::instance()) return;
    QCoreApplication::instance()->installEventFilter(
        new TAppShortCutFilter(owner, std::move(shortCut)));
}

void FBookmarks::AppShortCut(Qt::KeyboardModifiers modifiers, int digit, bool &handled) {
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

void FBookmarks::SetBookmark(int n) {
    if (n < 0 || n >= FMyConfig::BookmarkCount) return;
    FReadingWindow *w = m_hooks.activeWindow ? m_hooks.activeWindow() : nullptr;
    if (!w) return;
    Bookmark &b = m_config.Bookmarks[static_cast<size_t>(n)];
    b.FileName = w->FileName();
    b.Caption = w->Caption();
    b.Position = w->GetReadPos();
    m_config.Save();
    if (m_hooks.changed) m_hooks.changed();
}

void FBookmarks::GotoBookmark(int n) {
    if (n < 0 || n >= FMyConfig::BookmarkCount) return;
    const Bookmark &b = m_config.Bookmarks[static_cast<size_t>(n)];
    if (b.FileName.empty() || !m_hooks.openFile) return;
    // A file gone since leaves the screen as it is: the catalog would open its node's window
    // empty.
    if (!platform::fileExists(b.FileName)) return;
    // A copy: opening may change the settings (the catalog records its folder).
    const int position = b.Position;
    if (FTabWindow *w = m_hooks.openFile(b.FileName)) w->SetReadPos(position);
}

QString FBookmarks::MenuCaption(int n) const {
    const Bookmark &b = m_config.Bookmarks[static_cast<size_t>(n)];
    // An ampersand in a caption is a letter, not a mnemonic.
    return platform::toQString(UiString(kUiBookmark) + std::to_string(n) + " - " + b.Caption)
        .replace(QLatin1Char('&'), QLatin1String("&&"));
}
