#pragma once
// What the main window needs of the reading window behind a tab of its tab strip: enough to
// remember the window when the program closes and to put it back at the next start. Each tab's
// data holds a pointer to its window; the window removes its tab before it goes. The reader owns
// this interface and the reading window implements it.

#include <QMetaType>
#include <QRect>
#include <QTabBar>
#include <QVariant>

#include <string>

class FTabWindow {
public:
    virtual ~FTabWindow() = default;

    // The full path of the file shown (FFileName).
    virtual std::string FileName() const = 0;
    // Left, top, width and height within the MDI area, in the normal state.
    virtual QRect Bounds() const = 0;
    virtual bool IsMaximized() const = 0;
    // Reading position, 0 to 10000.
    virtual int GetReadPos() const = 0;
    // The window of the catalog's root node shows the home page, which the catalog reopens itself.
    virtual bool ShowsCatalogRoot() const = 0;

    virtual void SetMaximized() = 0;
    virtual void SetBounds(const QRect &bounds) = 0;
    virtual void SetReadPos(int position) = 0;
    virtual void ActivateWindow() = 0;
};

Q_DECLARE_METATYPE(FTabWindow *)

inline FTabWindow *TabWindow(const QTabBar &tabs, int index) {
    return tabs.tabData(index).value<FTabWindow *>();
}

inline void SetTabWindow(QTabBar &tabs, int index, FTabWindow *window) {
    tabs.setTabData(index, QVariant::fromValue(window));
}
