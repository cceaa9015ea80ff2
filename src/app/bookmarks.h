#pragma once
// The ten bookmarks: set from the active reading window, reopened through the catalog window,
// and their keys, Ctrl or Alt with a digit of the main keyboard, anywhere in the program.

#include "settings/cfg.h"

#include <Qt>

#include <functional>
#include <string>

class FReadingWindow;
class FTabWindow;
class QObject;
class QString;

class FBookmarks {
public:
    struct Hooks {
        // The reading window of the active tab, or null.
        std::function<FReadingWindow *()> activeWindow;
        // Opens a file as a reading window and gives its tab's window, or null.
        std::function<FTabWindow *(const std::string &fileName)> openFile;
        // A slot changed: the menus show it.
        std::function<void()> changed;
    };

    FBookmarks(FMyConfig &config, Hooks hooks);

    // Slot n (0 to 9) of the settings; others are ignored.
    void SetBookmark(int n);
    void GotoBookmark(int n);
    // The caption of slot n in the menus.
    QString MenuCaption(int n) const;
    // With Alt or Ctrl down and digit (a main-keyboard digit key held down, -1 for none), goes
    // to or sets that bookmark. Leaves handled alone when no digit is down, so Ctrl+F reaches
    // its action.
    void AppShortCut(Qt::KeyboardModifiers modifiers, int digit, bool &handled);

    using ShortCut = std::function<void(Qt::KeyboardModifiers modifiers, int digit, bool &handled)>;
    // Follows which digit keys of the main keyboard are down, from the key events of the whole
    // program, and gives each key press with Ctrl or Alt to shortCut, whatever widget has the
    // focus. Goes with owner; nothing without an application object.
    static void InstallShortCutKeys(QObject &owner, ShortCut shortCut);

private:
    FMyConfig &m_config;
    Hooks m_hooks;
};
