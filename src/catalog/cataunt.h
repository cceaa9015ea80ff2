#pragma once
// The catalog window: a dockable tool window showing the loaded catalog as a tree, and the one
// place where reading windows are made. It loads the catalog of its Directory, opens a node in
// a reading window on a double-click (one window per node, brought forward when it is open
// already), follows links between texts, reopens files by path, hands every new window its
// settings, tab and events, and passes the windows' events on to the main window.
//
// The reading windows are the reader's; this window knows them only as FReadingWindow and gets
// them from the factory its creator gives it. It has a catalog loader (FTocCatalog), whose tree
// it shows and whose catalog-wide values it answers with, and a registry of the windows it has
// open (FOpenWindows).

#include "catalog/cataload.h"
#include "catalog/catawins.h"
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

class FTocTree : public TDockableForm {
    Q_OBJECT
    // First, so that the names below can refer into it.
    FTocCatalog m_catalog;

public:
    explicit FTocTree(QWidget *mainWindow = nullptr);
    ~FTocTree() override;

    // The catalog folder, ending in '/', set by the main window; the loader's.
    std::string &Directory;
    // The catalog cache's folder (empty: none), set by the main window; the loader's.
    std::string &CacheFolder;
    // The catalog-wide values the loader sets (its Title, Home, EncodingName, Encoding).
    const std::string &Title;
    const std::string &Home;
    const std::string &EncodingName;
    const int &Encoding;

    TocTree &tree() { return m_catalog.tree(); }
    const TocTree &tree() const { return m_catalog.tree(); }
    // Whether the last Reload took the tree from the catalog cache.
    bool CatalogFromCache() const { return m_catalog.loadedFromCache(); }

    // --- properties, set by the main window ---
    textview::TDVStyle *Style = nullptr; // not owned
    FQzClass *Qz = nullptr;              // not owned
    int QzWidth = 0;
    int QzHeight = 0;
    // The main window's tab strip, whose order FindWindowByFile follows.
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
    // With fold, the find text stands for all its simplified and traditional forms.
    FReadingWindow *OpenNode(TocNode *node, const std::string &findText, bool fold = false);
    // OpenNode for the selected node when it is an item.
    void OpenSelected(const std::string &findText, bool fold = false);
    // A search hit: selects its node in the tree (its folders expanded, scrolled into view) and
    // opens it with findText, as OpenSelected would, when it is an item.
    void ShowHit(FNode *node, const std::string &findText, bool fold);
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
    // The reading window now showing a node, or null.
    FReadingWindow *Window(const FNode *node) const;
    // The open reading windows: by node, by path and by tab.
    const FOpenWindows &OpenWindows() const { return m_windows; }
    // The tab strip a new window's tab goes into.
    QTabBar *NewTabSheet();

    void LoadReadingBackground();
    // The current background to every window of a node, which is then reformatted.
    void ApplyReadingBackground();

    void TreeDblClick();

    // The folder whose links and pictures a text outside the catalog uses: the nearest folder
    // above it holding a catalog, else its own folder.
    static std::string CatalogFolderOf(const std::string &fileName);
    // Whether path lies inside the catalog folder.
    bool InCatalog(const std::string &path) const;

private:
    FReadingWindow *createWindow(FNode *node, const std::string &fileName,
                                 const std::string &caption, const std::string &findText,
                                 bool fold = false);
    // The handlers of a window's events: the window calls them, and they raise this window's
    // events or act.
    FReadingWindowEvents eventsFor(FReadingWindow *window);
    // The close of a reading window this window made.
    void readingWindowClosed(FReadingWindow *window);
    // Forgets a window that is closing or gone: its node shows a closed item again.
    void forget(const FTabWindow *window);
    void showLoaderMessage(const std::string &message);
    void readingMessage(FReadingWindow *window, const std::string &text);

    FMyConfig *m_config = nullptr;
    std::unique_ptr<QImage> m_readingBackground;
    FOpenWindows m_windows;
    QPointer<QMessageBox> m_messageBox;
};
