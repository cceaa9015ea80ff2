#pragma once
// The catalog window: a dockable tool window showing the loaded catalog as a tree, and the one
// place where reading windows are made. It loads the catalog of its Directory, opens a node in
// a reading window on a double-click (one window per node, brought forward when it is open
// already), follows links between texts, reopens files by path, hands every new window its
// settings, tab and events, and passes the windows' events on to the main window.
//
// The reading windows are the reader's; this window knows them only as FReadingWindow and gets
// them from the factory its creator gives it.

#include "catalog/cataload.h"
#include "catalog/xtreeunt.h"
#include "docking/dockfrmunt.h"
#include "reader/readingwindow.h"

#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class FMyConfig;
class FQzClass;
class QMessageBox;
class QTabBar;
namespace textview {
class TDVStyle;
}

class FTocTree : public TDockableForm, public FTocCatalog {
    Q_OBJECT

public:
    explicit FTocTree(QWidget *mainWindow = nullptr);
    ~FTocTree() override;

    // --- properties, set by the main window ---
    textview::TDVStyle *Style = nullptr; // not owned
    FQzClass *Qz = nullptr;              // not owned
    int QzWidth = 0;
    int QzHeight = 0;
    // The main window's tab strip, searched for open reading windows.
    QTabBar *Pc = nullptr;
    bool Parvon = false;
    // Makes the reading windows; without it nothing opens.
    FReadingWindowFactory NewReadingWindow;

    // The settings; setting them loads or drops the reading background. Not owned.
    FMyConfig *Config() const { return m_config; }
    void SetConfig(FMyConfig *config);

    // --- events, raised only when assigned ---
    // A new reading window needs a tab: the handler names the tab strip it goes into (Pc when
    // it names none).
    std::function<void(FTocTree *, QTabBar *&tabSheet)> OnGetTabSheet;
    std::function<void(FTocTree *, FReadingWindow *)> OnSelect;
    std::function<void(FTocTree *, FReadingWindow *)> OnUnSelect;
    std::function<void(FTocTree *, const std::string &word)> OnQryDict;
    // A reading window's own message (a missing picture, nothing found); unset: a message box.
    std::function<void(FReadingWindow *, const std::string &text)> OnReadingMessage;
    // A reload is about to free the tree: whatever reads it (a running search) lets go first.
    std::function<void(FTocTree *)> OnBeforeReload;

    TxTreeView *TreeView = nullptr;

    // The reading-window background, loaded from the settings' FONT/BkFileName; null for none.
    const QImage *ReadingBackground() const { return m_readingBackground.get(); }

    // Closes the windows of the catalog's nodes, clears the tree, records Directory as LastToc
    // and loads the catalog of Directory.
    void Reload();
    // Shows a node in a reading window, reusing its window; a new find text reloads it. Gives
    // the node's window, or null when nothing opened.
    FReadingWindow *OpenNode(TocNode *node, const std::string &findText);
    // OpenNode for the selected node when it is an item.
    void OpenSelected(const std::string &findText);
    // Follows a link of sender's text (null: a link of the catalog's own): relative to
    // Directory, or, for a text outside the catalog, to the nearest folder above it holding a
    // catalog.
    void OpenLink(FReadingWindow *sender, const std::string &target);
    // A file by its full path: through the node holding it, else the window showing it, else a
    // new window of its own. Gives its window or null.
    FReadingWindow *OpenFile(const std::string &path);
    // A new reading window for a file no node holds.
    FReadingWindow *OpenLooseFile(const std::string &path);
    // The first node in tree order whose Path is exactly path, or null.
    TocNode *FindNodeByPath(const std::string &path) const;
    // The first reading window in Pc's tab order showing exactly path, or null.
    FReadingWindow *FindWindowByFile(const std::string &path) const;
    // The tab strip a new window's tab goes into.
    QTabBar *NewTabSheet();

    void LoadReadingBackground();
    // The current background to every window of a node, which is then reformatted.
    void ApplyReadingBackground();

    void TreeDblClick();

    // The reading windows this window has made and that are still open, oldest first.
    std::vector<FReadingWindow *> ReadingWindows() const;

    // The folder whose links and pictures a text outside the catalog uses: the nearest folder
    // above it holding a catalog, else its own folder.
    static std::string CatalogFolderOf(const std::string &fileName);
    // Whether path lies inside the catalog folder.
    bool InCatalog(const std::string &path) const;

private:
    struct Opened {
        FReadingWindow *window;
        QPointer<QWidget> widget;
        FNode *node; // null for a loose window
    };
    FReadingWindow *openWindow(FNode *node, const std::string &fileName, const std::string &caption,
                               const std::string &findText);
    // The close of a reading window this window made.
    void readingWindowClosed(FReadingWindow *window);
    // Forgets a window that is closing or gone: its node shows a closed item again.
    void forget(FReadingWindow *window);
    void showLoaderMessage(const std::string &message);
    void readingMessage(FReadingWindow *window, const std::string &text);

    FMyConfig *m_config = nullptr;
    std::unique_ptr<QImage> m_readingBackground;
    std::vector<Opened> m_opened;
    QPointer<QMessageBox> m_messageBox;
};
