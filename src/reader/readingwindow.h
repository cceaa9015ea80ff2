#pragma once
// What the catalog window needs of a reading window in order to open one, and nothing of its
// widgets: the fields it hands a new window, the events it listens to, and the steps of the
// opening (tab, load, activation), reload with a new find text and close; and what the main
// window's commands do to the active one. The reader owns this interface and the reading window
// implements it; whoever builds the program gives the catalog window a factory, so neither the
// catalog nor the main window's commands see the reading window's type.

#include "reader/readingsetup.h"
#include "reader/tabwindow.h"

#include <QIcon>

#include <functional>
#include <string>

class QTabBar;
class QWidget;

class FReadingWindow;

// The fields of a new window: the setup every opener of a file gives (the tool's documents
// take the same), and the window's icon.
struct FReadingWindowFields : TReadingSetup {
    QIcon Icon;
};

// Raised only when assigned, the window first. The window keeps these handlers as its own
// events and calls them directly.
struct FReadingWindowEvents {
    std::function<void(FReadingWindow *, const std::string &target)> OnLinkClick;
    std::function<void(FReadingWindow *, const std::string &word)> OnQryDict;
    std::function<void(FReadingWindow *)> OnSelect;
    std::function<void(FReadingWindow *)> OnUnSelect;
    // The window is closing; the handler releases it (FreeResources, then the frame goes).
    std::function<void(FReadingWindow *)> OnClose;
    // The window's own messages (CP936); the opener knows which window it gave the handler to.
    std::function<void(const std::string &text)> OnMessage;
};

class FReadingWindow : public FTabWindow {
public:
    // The outermost widget of the window (its MDI frame when it has one): closing or deleting
    // it ends the window.
    virtual QWidget *Frame() = 0;
    // The window's own widget, which is destroyed with it.
    virtual QWidget *Widget() = 0;

    virtual void SetUpWindow(const FReadingWindowFields &fields) = 0;
    virtual void SetWindowEvents(FReadingWindowEvents events) = 0;
    // Adds the window's tab to tabs (null: none).
    virtual void AttachTabSheet(QTabBar *tabs) = 0;
    virtual void LoadFile() = 0;

    virtual FTocEntry *TocEntry() const = 0;
    // The entry is going away; the window then shows a file no entry holds.
    virtual void ForgetTocEntry() = 0;
    virtual const std::string &FindText() const = 0;
    virtual void SetFindText(const std::string &text) = 0;
    // Whether the find text stands for all its simplified and traditional forms.
    virtual bool FindFold() const = 0;
    virtual void SetFindFold(bool fold) = 0;
    // Null: no picture.
    virtual void SetBkBitmap(const QImage *bitmap) = 0;
    virtual void Reformat() = 0;
    // Its tab leaves the tab strip and its document lets go of what it holds.
    virtual void FreeResources() = 0;
    // The tab strip holding the window's tab and the tab's index there; null and -1 without one.
    virtual QTabBar *TabSheet() const = 0;
    virtual int TabIndex() const = 0;

    // --- what the main window's commands do to the active window ---
    virtual std::string Caption() const = 0;
    // 0 toggles, 1 off, 2 on; gives the new state.
    virtual bool SetSmooth(int mode) = 0;
    // A speed 1 to 50, 0 to toggle, -1 to stop; gives whether it runs now.
    virtual bool SetAutoScroll(int value) = 0;
    virtual void PrintDocument() = 0;
    // The window's own find and find-next commands.
    virtual void Action1_FindTxtExecute() = 0;
    virtual void Action_FindNextExecute() = 0;
    // The find bar, which finds as one types (a window without one does nothing).
    virtual void ShowFindBar() {}
    // Back to the place a followed link left, and forward again; false when there is none.
    virtual bool GoBack() { return false; }
    virtual bool GoForward() { return false; }
    // Runs open (which shows another place: a search hit) as a departure from this window's
    // place, so that Back returns here as it does after a followed link.
    virtual void DepartTo(const std::function<void()> &open) { open(); }
};

// Makes an empty reading window, shown where reading windows live, with owner as its owner.
using FReadingWindowFactory = std::function<FReadingWindow *(QWidget *owner)>;
