#pragma once
// The main window: an MDI frame whose children are the reading windows, with the tab strip of
// open windows above them, a dock panel on each side and a status bar. This unit covers its
// start-up (construction and the deferred steps it posts to itself) and its close.

#include "docking/dockfrmunt.h"
#include "platform/sysinfo.h"
#include "settings/cfg.h"

#include <QEvent>
#include <QImage>
#include <QMainWindow>

#include <array>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

class QFrame;
class QMdiArea;
class QTabBar;
class FReadingWindow;
class FTabWindow;
class FTocTree;
class TDockSite;
class FQzClass;
class TFrmRv;
class TSearchFrm;
class FIndexService;
class TDictAnswerForm;
class FReadingLook;
class FDictionary;
class FBookmarks;
class FSearchCommand;
class FSearchHistory;
namespace textview {
class TDVStyle;
}

// Messages the main window posts to itself. The values are the event types; 1026,
// UM_DOCKPANELCLOSED, is the docking layer's, posted to the dock site.
enum : int {
    UM_LOADQZ = 1025,
    UM_LOADCATALOG = 1027,
    UM_APPLYPLACEMENT = 1028,
    UM_RESTOREWINDOWS = 1029,
};

// Where the main window finds the program and the user's files. The defaults are the running
// program's; tests point them into temporary folders.
struct TMainFormOptions {
    std::string exePath = platform::programPath();
    // The application-data folder holding the per-user folder; empty when there is none.
    std::string appDataFolder = platform::appDataFolder();
    // The per-user cache folder, where the catalog cache lives; empty for none.
    std::string cacheFolder = platform::cacheFolder();
    // The command line after the program name (CP936): a collection folder or files to open.
    std::vector<std::string> arguments;
    // Where the lines go that tell of trouble at start: why settings will not be kept, and
    // what the command line named that cannot be opened.
    std::ostream *diagnostics = &std::cerr;
};

class QAction;
class QCheckBox;
class QComboBox;
class QDialog;
class QFont;
class QKeyEvent;
class QLabel;
class QMenu;
class QSlider;
class QToolBar;
class QToolButton;
class QUrl;

class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    explicit TMainForm(TMainFormOptions options = {}, QWidget *parent = nullptr);
    ~TMainForm() override;

    static constexpr int DesignWidth = 800;
    static constexpr int DesignHeight = 600;

    // Copies the ini file beside the executable into the per-user folder once; returns the
    // per-user path, or an empty one when there is no per-user folder to keep settings in.
    std::string PrepareUserIni(const std::string &iniPath);
    // Creates dest as a copy of source (empty when source does not exist); never replaces dest.
    static void CopyIniFile(const std::string &source, const std::string &dest);
    // The catalog folder: toc.xml beside the program wins, else BaseDir (or the program folder),
    // then LastToc when it holds a toc.xml.
    static std::string ChooseTocDir(const std::string &programDir, const std::string &baseDir,
                                    const std::string &lastToc);

    // The dock panels around the MDI area (the docking layer's site).
    TDockSite *DockSite() const { return m_dockSite; }
    void CollapseDockPanels();
    void SetDockPanelShown(QWidget *panel, bool show);
    void ToggleDockWindow(TDockableForm *window);
    // What the dock site does when UM_DOCKPANELCLOSED reaches it.
    void DockPanelClosed(QWidget *panel);
    // The catalog window, created at construction and kept for the program's lifetime.
    FTocTree *TocWindow() const { return FTocWindow; }

    // Handlers of the posted messages; ApplyMainPlacement is also the last step of construction.
    void LoadQzStore();
    void LoadCatalogAndCaption();
    void RestoreOpenWindows();
    // The entries of files that RestoreOpenWindows reopens, in list order: readable regular
    // files only, each once, and no more than maxOpen of them.
    static std::vector<LastFile> FilesToRestore(const std::vector<LastFile> &files, int maxOpen);
    void ApplyMainPlacement();

    // The catalog window's OpenFile, as the reading window it made: through the catalog node
    // holding the file, else the window already showing it, else a window of its own.
    TFrmRv *OpenFile(const std::string &fileName);
    // Where the restore at start, the bookmarks and the command line send a file to open, for
    // its tab's window or null: OpenFile, unless a test puts its own windows here.
    std::function<FTabWindow *(const std::string &fileName)> OnOpenFile;
    // The first reading window, in tab order, showing exactly this file.
    TFrmRv *FindWindowByFile(const std::string &fileName) const;
    // The folder of the collection a file outside the catalog belongs to: the nearest folder
    // above it holding a catalog, else the file's own folder. Ends in '/'.
    static std::string CollectionFolderOf(const std::string &fileName);
    // The shared style of the reading windows.
    textview::TDVStyle *DVStyle() const;
    // The dictionary command is offered: the companion is available, or else a desktop
    // dictionary was found on PATH.
    bool DictionaryOffered() const;
    // The window showing a desktop dictionary's answer; null until the first answer.
    TDictAnswerForm *DictAnswerWindow() const;
    FQzClass *QzStore() const { return FQz.get(); }
    // The folder of the missing-character store for a catalog folder: the collection's own
    // qz/qz.dat when it has one, else the store beside the program. Ends in '/'.
    static std::string QzFolderFor(const std::string &tocDir, const std::string &programDir);
    // Opens the catalog in folder dir as the open-catalog command does: the windows of the one
    // before close, the store of the new one is read, and the folder heads the recent list.
    void OpenCatalog(const std::string &dir);
    void ApplyFontsAndBackground();

    FMyConfig &Config() { return *FConfig; }
    const std::string &ProgramDir() const { return FProgramDir; }
    const std::string &UserDir() const { return FUserDir; }
    const std::string &TocDir() const { return FTocDir; }
    const std::string &VersionText() const { return FVersionText; }
    const std::vector<std::string> &StartArguments() const { return m_options.arguments; }
    // False when the settings live only in memory for this run.
    bool SettingsKept() const { return m_settingsKept; }
    QTabBar *PageControl() const { return PageControl1; }

    // The reading window of the active tab, or null.
    FReadingWindow *ActiveReadingWindow() const;

    // --- Commands, menus, tool bars and bookmarks (main_commands.cpp, main_menus.cpp; the
    // bookmarks in bookmarks.h, the fonts and backgrounds in readinglook.h) ---
    // Every command of the window; captions and hints come from ApplyUiStrings.
    QAction *Action_ChangeFont = nullptr;
    QAction *Action_Bk = nullptr;
    QAction *Action_TocFont = nullptr;
    QAction *Action_TocBk = nullptr;
    QAction *Action_Close = nullptr;
    QAction *Action_About = nullptr;
    QAction *Action_WindowCascade = nullptr;
    QAction *Action_WindowHorizon = nullptr;
    QAction *Action_WindowVertically = nullptr;
    // Their check marks are the menu items N_ToolBar and N_SearchBar.
    QAction *Action_ToolBar = nullptr;
    QAction *Action_SearchBar = nullptr;
    // Shows or closes the catalog window; down while it shows.
    QAction *Action_ShowToc = nullptr;
    QAction *Action_ShowSearchFrm = nullptr;
    QAction *Action_AutoScroll = nullptr;
    QAction *Action_OpenToc = nullptr;
    QAction *Action_Print = nullptr;
    QAction *Action_Smooth = nullptr;
    QAction *Action_FindText = nullptr;
    QAction *Action_FindNext = nullptr;
    // Help contents.
    QAction *N11 = nullptr;
    // The bookmark items of slot n: N01_BookMark[n] sets it, N_BookMark[n] goes to it.
    std::array<QAction *, FMyConfig::BookmarkCount> N01_BookMark{};
    std::array<QAction *, FMyConfig::BookmarkCount> N_BookMark{};

    // The bands: ToolBar1 on the first row; the search bar (objectName "SearchBar", put in with
    // insertToolBar(ToolBar2, ...)) and ToolBar2 on the second.
    QToolBar *ToolBar1 = nullptr;
    QToolBar *ToolBar2 = nullptr;
    QSlider *Tb_AutoScrollStep = nullptr;
    QMenu *Menu_File = nullptr;
    QMenu *Menu_View = nullptr;
    QMenu *Menu_ToolBar = nullptr;
    QMenu *Menu_BookMark = nullptr;    // "N1" of the menu bar
    QMenu *Menu_AddBookMark = nullptr; // "N3", its add submenu
    QMenu *Menu_Window = nullptr;
    QMenu *Menu_Help = nullptr;
    // The catalog tree's popup.
    QMenu *PopupMenuToc = nullptr;

    void Action_ChangeFontExecute();
    void Action_TocFontExecute();
    void Action_BkExecute();
    void Action_TocBkExecute();
    void Action_AboutExecute();
    void Action_WindowCascadeExecute();
    void Action_WindowHorizonExecute();
    void Action_WindowVerticallyExecute();
    void Action_ToolBarExecute();
    void Action_SearchBarExecute();
    void Action_ShowTocExecute();
    void Action_ShowSearchFrmExecute();
    void Action_AutoScrollExecute();
    void Tb_AutoScrollStepChange(int position);
    void Action_SmoothExecute();
    void Action_OpenTocExecute();
    void Action_PrintExecute();
    void Action_FindTextExecute();
    void Action_FindNextExecute();
    void N11Click();
    // The help file: the .chm beside the executable when there is one, else the manual
    // installed beside the program.
    static std::string HelpFileFor(const std::string &exePath);

    // A reading window became the active one: it takes the smooth setting of the button.
    void TocSelect(FReadingWindow *window);
    // Activation stops automatic scrolling everywhere, and so does the end of a text.
    void TocUnSelect(FReadingWindow *window);
    // The close handler of the dockable windows: releases their show button first.
    void DockWindowClose(TDockableForm *sender);
    // The search results window as a dockable window, once it exists.
    TDockableForm *SearchDockWindow() const;
    void CloseAllReadingWindows();

    // Bookmarks: slot n (0 to 9) of the settings.
    void SetBookmark(int n);
    void GotoBookmark(int n);
    void UpdateBookmarkMenus();
    // The application-wide short-cut hook: with Alt or Ctrl down and digit (a main-keyboard
    // digit key held down, -1 for none), goes to or sets that bookmark. Leaves handled alone
    // when no digit is down, so Ctrl+F reaches its action.
    void AppShortCut(Qt::KeyboardModifiers modifiers, int digit, bool &handled);

    // What the dialogs and the shell do; tests put their own here.
    // Runs the font dialog on font; false when cancelled.
    std::function<bool(QFont &font)> RunFontDialog;
    // Runs a modal dialog; gives its result.
    std::function<int(QDialog &dialog)> RunDialog;
    // Runs the open-catalog dialog from a file name; gives the chosen file, empty when cancelled.
    std::function<std::string(const std::string &fileName)> RunOpenTocDialog;
    std::function<void(const QUrl &url)> OpenUrl;
    // --- The view's conveniences (main_view.cpp): zoom, themes, full screen, the reading
    // windows' maximised switch, saving the active text, recent catalogs, the status line ---
    QAction *Action_ZoomIn = nullptr;    // Ctrl+= (and Ctrl++)
    QAction *Action_ZoomOut = nullptr;   // Ctrl+-
    QAction *Action_ZoomReset = nullptr; // Ctrl+Backspace
    QAction *Action_NightTheme = nullptr;
    QAction *Action_SepiaTheme = nullptr;
    // Back to the reading colours of a first start.
    QAction *Action_DefaultTheme = nullptr;
    QAction *Action_FullScreen = nullptr;       // F11; Esc that nothing else takes leaves it
    QAction *Action_ReadingMaximized = nullptr; // checkable
    QAction *Action_SaveText = nullptr;
    QAction *Action_SaveHtml = nullptr;
    QMenu *Menu_Recent = nullptr;
    QLabel *LbReadingPlace = nullptr;
    // The reading size by step points (bounded), stored as the reading font's size.
    void ZoomReading(int step);
    // Back to the size the font command (or the start) set.
    void ResetZoom();
    // Sets the reading font's colour and the solid background in one go, and stores them.
    void ApplyTheme(int fontColor, int bkColor);
    void ToggleFullScreen();
    // Writes the active reading window as plain text or HTML to fileName (UTF-8 path); false
    // when there is no active window or it cannot be written.
    bool SaveActiveAs(const std::string &fileName, bool html);
    // The status line's text for the active reading window: its title and place.
    void UpdateReadingPlace();
    // Runs the save dialog for the active text; gives the chosen path (UTF-8), empty when
    // cancelled. Tests put their own here.
    std::function<std::string(const std::string &suggested, bool html)> RunSaveDialog;
    // What the save dialog offers (UTF-8): the text's title made a file name (the file's own
    // name when nothing is left of it), in the folder of this run's last save, else the home.
    std::string SuggestedSavePath(const FReadingWindow &window, bool html) const;
    // --- end of commands ---

    // The search bar and the search window (main_search.cpp; the command in searchcommand.h).
    TSearchFrm *SearchWindow() const { return SearchFrm; }
    const FSearchHistory &History() const;
    FIndexService *IndexService() const { return FIndex; }
    // The search command: a title search, or with SbFullText down a search of the contents.
    void Action_SearchExecute();
    // Enter in the search box runs the search command; true when the key was taken.
    bool EdSearchKeyPress(int key);
    void UpdateHistory();
    void SaveHistory();
    const std::string &LastSearchText() const;
    QToolBar *SearchBar = nullptr;
    QComboBox *EdSearch = nullptr;
    QToolButton *SbSearch = nullptr;
    QToolButton *SbFullText = nullptr;
    QCheckBox *SbFold = nullptr;
    QCheckBox *SbInFolder = nullptr;
    QAction *Action_Search = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    void BuildControls();
    // Commands, menus and bookmarks.
    void BuildActions();
    void BuildToolBars();
    void BuildMenus();
    void InstallMenuStyle();
    void TileSubWindows(Qt::Orientation orientation);
    void CreateSearchBar();
    void BuildReadingCommands();
    void BuildViewCommands();
    void FillRecentMenu();
    void CreateConfig();
    void centreOnScreen();
    void settingsNotKept(const std::string &why);

    // The steps of construction, in the order the constructor takes them.
    void InstallAppShortCut();
    void ClearSearchBox();
    void LoadHistory();
    void LookUpDictionary();
    void CreateQzStore();
    void CreateTocWindow();
    void CreateSearchWindow();
    void SetTocWindowDirectory();
    void ApplyUiStrings();

    // The folder to open from the command line, and what names nothing or no collection.
    void takeStartArguments();
    // Tells of a start problem on the diagnostics at once (CP936 text, written as UTF-8), and
    // keeps its status line text for showStartProblems.
    void startProblem(const std::string &diagnostic, const QString &statusText);
    // The start problems in the status line, once the window shows.
    void showStartProblems();
    void OpenStartFiles();
    // A new, empty reading window in the MDI area: the catalog window's factory.
    FReadingWindow *NewReadingWindow();
    void ReadingWindowMessage(QWidget *window, const std::string &text);
    // The dictionary hand-off of a word from a reading window.
    void QueryDictionary(const std::string &word);
    void PageControl1Change(int index);

    void FormClose();
    void SaveMainPlacement();
    void SaveOpenWindows();

    TMainFormOptions m_options;
    bool m_settingsKept = true;
    // The MDI client area that holds the reading windows.
    QMdiArea *m_mdiArea = nullptr;
    TDockSite *m_dockSite = nullptr;
    // A collection folder given on the command line; empty for none.
    std::string m_startCatalog;
    // What the command line named that could not be opened, for the status line.
    QStringList m_startProblems;

    QTabBar *PageControl1 = nullptr;

    FTocTree *FTocWindow = nullptr;
    std::string FProgramDir;
    std::string FTocDir;
    std::string FUserDir;
    std::unique_ptr<FMyConfig> FConfig;
    std::unique_ptr<FQzClass> FQz;
    // The fonts and backgrounds, made with the settings.
    std::unique_ptr<FReadingLook> m_look;
    std::string FVersionText;
    std::unique_ptr<FDictionary> m_dictionary;
    std::unique_ptr<FBookmarks> m_bookmarks;
    TSearchFrm *SearchFrm = nullptr;
    // The search command and its history, made with the search bar.
    std::unique_ptr<FSearchCommand> m_search;
    // The size ResetZoom returns to.
    int m_zoomBase = 0;
    // What full screen hid, to show again.
    std::vector<QWidget *> m_hiddenForFullScreen;
    // The folder of the last save as text or HTML this run (UTF-8); empty before the first.
    std::string m_lastSaveFolder;
    FIndexService *FIndex = nullptr; // owned as a child of this window
};
