// The main window's construction, the per-user settings file and the deferred start-up.
#include "main.h"

#include "catalog/catacache.h"
#include "catalog/cataunt.h"
#include "docking/dockpanels.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "bookmarks.h"
#include "dictionary.h"
#include "readinglook.h"
#include "searchcommand.h"
#include "reader/frmrvunt.h"
#include "reader/readingbuild.h"
#include "reader/tabwindow.h"
#include "reader/uqz.h"
#include "uitext/uistrings.h"
#include "uitext/versiontext.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>

#include <sys/stat.h>

#include <algorithm>
#include <unistd.h>
#include <unordered_set>

namespace {

// The executable's path with its extension replaced by ".ini" (appended when it has none).
std::string iniBesideExecutable(const std::string &exePath) {
    if (exePath.empty()) return "lumvex.ini";
    const size_t nameStart = exePath.rfind('/') + 1;
    const size_t dot = exePath.rfind('.');
    if (dot == std::string::npos || dot <= nameStart) return exePath + ".ini";
    return exePath.substr(0, dot) + ".ini";
}

// Long enough to be read, short enough not to stand for the next thing done.
constexpr int kDictMessageMs = 5000;

void postToSelf(QObject *receiver, int message) {
    QCoreApplication::postEvent(receiver, new QEvent(static_cast<QEvent::Type>(message)));
}

} // namespace

TMainForm::TMainForm(TMainFormOptions options, QWidget *parent)
    : QMainWindow(parent), m_options(std::move(options)) {
    OnOpenFile = [this](const std::string &fileName) -> FTabWindow * { return OpenFile(fileName); };
    BuildControls();
    CreateSearchBar();
    InstallAppShortCut();
    FProgramDir = m_options.exePath.empty()
                      ? std::string()
                      : platform::withTrailingSlash(platform::folderOf(m_options.exePath));
    FVersionText = GetVersionText();
    ClearSearchBox();
    CollapseDockPanels();
    CreateConfig();
    // The reading style exists before the catalog window that is handed it.
    m_look = std::make_unique<FReadingLook>(*this, *FConfig);
    m_zoomBase = FConfig->MainFont.FontSize;
    {
        const QSignalBlocker quiet(Action_ReadingMaximized);
        Action_ReadingMaximized->setChecked(FConfig->ReadingMaximized != 0);
    }
    m_bookmarks = std::make_unique<FBookmarks>(
        *FConfig, FBookmarks::Hooks{[this] { return ActiveReadingWindow(); },
                                    [this](const std::string &f) { return OnOpenFile(f); },
                                    [this] { UpdateBookmarkMenus(); }});
    setWindowTitle(platform::toQString(UiString(kUiAppTitle) + " " + FVersionText));
    FTocDir = ChooseTocDir(FProgramDir, FConfig->BaseDir, FConfig->LastToc);
    takeStartArguments();
    if (!m_startCatalog.empty()) FTocDir = m_startCatalog;
    LoadHistory();
    LookUpDictionary();
    CreateQzStore();
    CreateTocWindow();
    CreateSearchWindow();
    ApplyFontsAndBackground();
    SetTocWindowDirectory();
    ApplyUiStrings();
    ApplyMainPlacement();
    // Handled once the event loop runs, in this order: the missing-character index before the
    // catalog, and the catalog before any reading window is reopened.
    postToSelf(this, UM_LOADQZ);
    postToSelf(this, UM_LOADCATALOG);
    postToSelf(this, UM_RESTOREWINDOWS);
}

void TMainForm::takeStartArguments() {
    // A collection named on the command line is opened as the open-catalog command opens one;
    // the last folder named wins. Files are opened once the catalog is loaded (OpenStartFiles).
    for (const std::string &argument : m_options.arguments) {
        const std::string path = platform::absolutePath(argument);
        if (platform::folderExists(path)) {
            m_startCatalog = platform::withTrailingSlash(path);
            continue;
        }
        if (platform::fileExists(path)) continue;
        // A typing error would otherwise open the last collection as if nothing had been asked.
        const platform::Result<platform::EntryType> type = platform::entryType(path);
        if (!type.ok)
            startProblem(argument + ": " + platform::ansiFromNative(type.reason),
                         QStringLiteral("无法打开：") + platform::toQString(argument));
        else if (type.value == platform::EntryType::Missing)
            startProblem(argument + ": no such file or folder",
                         QStringLiteral("找不到：") + platform::toQString(argument));
        else
            startProblem(argument + ": not a file or folder",
                         QStringLiteral("不是文件或文件夹：") + platform::toQString(argument));
    }
    if (m_startCatalog.empty()) return;
    // The catalog loader passes over a folder without a catalog quietly, which here would show
    // an empty tree for no reason given. One it cannot look at, it reports itself.
    const auto missing = [this](const char *name) {
        const platform::Result<platform::EntryType> type =
            platform::entryType(m_startCatalog + name);
        return type.ok && type.value == platform::EntryType::Missing;
    };
    if (missing("toc.xml") && missing("toc.ini")) {
        std::string folder = m_startCatalog;
        folder.pop_back(); // the trailing '/'
        startProblem("no catalog (toc.xml or toc.ini) in " + folder,
                     QStringLiteral("没有目录（toc.xml 或 toc.ini）：") +
                         platform::toQString(folder));
    }
}

void TMainForm::startProblem(const std::string &diagnostic, const QString &statusText) {
    if (m_options.diagnostics)
        *m_options.diagnostics << "lumvex: " << platform::ansiToUtf8(diagnostic) << std::endl;
    m_startProblems.push_back(statusText);
}

void TMainForm::showStartProblems() {
    if (m_startProblems.empty()) return;
    // Until the next message: a box would stand in the way of the start, and a timed message
    // may be gone before the user looks.
    statusBar()->showMessage(m_startProblems.join(QStringLiteral("；")));
}

void TMainForm::CreateConfig() {
    FConfig = std::make_unique<FMyConfig>();
    FConfig->Type = ctIni;
    FConfig->IniFileName = PrepareUserIni(iniBesideExecutable(m_options.exePath));
    FConfig->Load();
    // Without a writable per-user folder every later Save reports failure and writes nothing.
    if (!m_settingsKept) FConfig->IniFileName.clear();
}

void TMainForm::settingsNotKept(const std::string &why) {
    m_settingsKept = false;
    if (m_options.diagnostics)
        *m_options.diagnostics << "lumvex: settings will not be kept: " << why << std::endl;
}

std::string TMainForm::PrepareUserIni(const std::string &iniPath) {
    if (m_options.appDataFolder.empty()) {
        settingsNotKept("there is no per-user folder (neither XDG_CONFIG_HOME nor HOME is set)");
        return {};
    }
    const std::string appData = platform::withTrailingSlash(m_options.appDataFolder);
    const std::string userDir = appData + "Lumvex/";
    if (!platform::folderExists(userDir)) {
        // A fresh home may not have the application-data folder yet.
        platform::makeFolder(appData);
        if (!platform::makeFolder(userDir)) {
            settingsNotKept("the folder " + platform::ansiToUtf8(userDir) + " cannot be created");
            return {};
        }
    }
    FUserDir = userDir;
    std::string userIni = FUserDir + platform::fileNameOf(iniPath);
    if (::eaccess(platform::nativeName(FUserDir).c_str(), W_OK) != 0) {
        // The settings already there are still read; only writing them back is left out.
        settingsNotKept("the folder " + platform::ansiToUtf8(userDir) + " is not writable");
        return platform::fileExists(userIni) ? userIni : std::string();
    }
    if (!platform::fileExists(userIni)) CopyIniFile(iniPath, userIni);
    return userIni;
}

void TMainForm::CopyIniFile(const std::string &source, const std::string &dest) {
    // An ini file beside the program that cannot be read is not taken for an empty one.
    std::string bytes;
    if (platform::fileExists(source)) {
        platform::Result<std::string> read = platform::readWholeFile(source);
        if (!read.ok) return;
        bytes = std::move(read.value);
    }
    // Whole or not at all, so a crash or a full disk never leaves half a settings file that
    // would be taken for the user's (a cut "MaxOpen=10" reads as 1); 0600, as the settings are
    // the user's own; a file that appeared meanwhile is left alone.
    (void)platform::createWholeFileAtomic(dest, bytes, 0600);
}

std::string TMainForm::ChooseTocDir(const std::string &programDir, const std::string &baseDir,
                                    const std::string &lastToc) {
    if (platform::fileExists(programDir + "toc.xml")) return programDir;
    std::string dir =
        baseDir.empty() ? programDir : platform::withTrailingSlash(platform::absolutePath(baseDir));
    if (!lastToc.empty() && platform::fileExists(lastToc + "toc.xml")) dir = lastToc;
    return dir;
}


void TMainForm::InstallAppShortCut() {
    FBookmarks::InstallShortCutKeys(
        *this, [this](Qt::KeyboardModifiers modifiers, int digit, bool &handled) {
            AppShortCut(modifiers, digit, handled);
        });
}

void TMainForm::AppShortCut(Qt::KeyboardModifiers modifiers, int digit, bool &handled) {
    if (m_bookmarks) m_bookmarks->AppShortCut(modifiers, digit, handled);
}

void TMainForm::SetBookmark(int n) {
    if (m_bookmarks) m_bookmarks->SetBookmark(n);
}

void TMainForm::GotoBookmark(int n) {
    if (m_bookmarks) m_bookmarks->GotoBookmark(n);
}

void TMainForm::LookUpDictionary() {
    if (!m_dictionary) m_dictionary = std::make_unique<FDictionary>(*this);
    m_dictionary->LookUpDictionary();
}

bool TMainForm::DictionaryOffered() const {
    return m_dictionary && m_dictionary->Offered();
}

TDictAnswerForm *TMainForm::DictAnswerWindow() const {
    return m_dictionary ? m_dictionary->AnswerWindow() : nullptr;
}

void TMainForm::QueryDictionary(const std::string &word) {
    // The command is not in the popup then, but F8 still comes, and would otherwise do nothing
    // that shows. The programs named are the ones looked for.
    if (m_dictionary && !m_dictionary->QueryDictionary(word))
        statusBar()->showMessage(QStringLiteral("没有找到词典程序（Parvon、GoldenDict 或 sdcv）"),
                                 kDictMessageMs);
}

// The index is read once the event loop runs (UM_LOADQZ), so the window shows at once.
void TMainForm::CreateQzStore() {
    FQz = std::make_unique<FQzClass>();
    FQz->Dir = QzFolderFor(FTocDir, FProgramDir);
}

std::string TMainForm::QzFolderFor(const std::string &tocDir, const std::string &programDir) {
    if (!tocDir.empty() && platform::fileExists(platform::withTrailingSlash(tocDir) + "qz/qz.dat"))
        return platform::withTrailingSlash(tocDir) + "qz/";
    return programDir + "qz/";
}

void TMainForm::CreateTocWindow() {
    if (FTocWindow) return;
    FTocWindow = new FTocTree(this);
    FTocWindow->OnClose = [this](TDockableForm *sender) { DockWindowClose(sender); };
    FTocWindow->OnQryDict = [this](FTocTree *, const std::string &word) { QueryDictionary(word); };
    FTocWindow->Style = m_look->Style();
    FTocWindow->SetConfig(FConfig.get());
    FTocWindow->CacheFolder = CatalogCacheFolder(m_options.cacheFolder);
    FTocWindow->TreeView->SetImages(TxTreeView::CatalogImages(style()));
    // The catalog tree's popup holds the catalog's background and font commands.
    FTocWindow->TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FTocWindow->TreeView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) {
                PopupMenuToc->popup(FTocWindow->TreeView->viewport()->mapToGlobal(at));
            });
    FTocWindow->Parvon = DictionaryOffered();
    FTocWindow->setWindowTitle(platform::toQString(UiString(kUiCatalogCaption)));
    // The main window's design size at this moment: 200 x 450.
    FTocWindow->resize(width() / 4, (height() / 4) * 3);
    FTocWindow->show();
    FTocWindow->Qz = FQz.get();
    FTocWindow->OnGetTabSheet = [this](FTocTree *, QTabBar *&tabs) { tabs = PageControl1; };
    FTocWindow->OnUnSelect = [this](FTocTree *, FReadingWindow *w) { TocUnSelect(w); };
    FTocWindow->OnSelect = [this](FTocTree *, FReadingWindow *w) { TocSelect(w); };
    FTocWindow->OnReadingMessage = [this](FReadingWindow *w, const std::string &text) {
        ReadingWindowMessage(w->Widget(), text);
    };
    FTocWindow->NewReadingWindow = [this](QWidget *) { return NewReadingWindow(); };
    FTocWindow->Pc = PageControl1;
    FTocWindow->ManualDock(m_dockSite->LeftDockPanel);
}


// The catalog window loads its Directory on UM_LOADCATALOG.
void TMainForm::SetTocWindowDirectory() {
    if (FTocWindow) FTocWindow->Directory = FTocDir;
}

void TMainForm::LoadQzStore() {
    if (FQz) FQz->Load();
}

void TMainForm::LoadCatalogAndCaption() {
    if (!FTocWindow) return;
    FTocWindow->Reload();
    FConfig->AddRecentToc(FTocWindow->Directory);
    setWindowTitle(platform::toQString(UiString(kUiAppTitle) + " " + FVersionText + " - " +
                                       FTocWindow->Title));
}

namespace {

// A file a reading window can show: a regular file the user may read. Only looked at, never
// opened, so a FIFO or a device named in the settings cannot block the start.
bool readableRegularFile(const std::string &fileName) {
    const std::string native = platform::resolvePath(fileName);
    struct stat st {};
    return !native.empty() && ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::eaccess(native.c_str(), R_OK) == 0;
}

} // namespace

std::vector<LastFile> TMainForm::FilesToRestore(const std::vector<LastFile> &files, int maxOpen) {
    // From the end: the open-window limit closes the windows loaded earliest first, so the last
    // entries are the ones that would stay. Each file once, with the placement it was given
    // last, as opening it again would set it anew. At most maxOpen windows: a damaged list of
    // thousands would otherwise open thousands of windows, each making the next one slower.
    std::vector<LastFile> chosen;
    std::unordered_set<std::string> seen;
    for (auto f = files.rbegin(); f != files.rend(); ++f) {
        if (static_cast<int>(chosen.size()) >= std::max(maxOpen, 1)) break;
        if (f->FileName.empty() || !seen.insert(f->FileName).second) continue;
        if (readableRegularFile(f->FileName)) chosen.push_back(*f);
    }
    std::reverse(chosen.begin(), chosen.end());
    return chosen;
}

void TMainForm::RestoreOpenWindows() {
    // A collection named on the command line replaces the last one, and opening a collection
    // closes the windows of the one before.
    if (FConfig->LastOpenFile != 0 && OnOpenFile && m_startCatalog.empty()) {
        // A copy: opening a window may change the settings' list.
        for (const LastFile &f : FilesToRestore(FConfig->LastFiles, FConfig->MaxOpen)) {
            FTabWindow *w = OnOpenFile(f.FileName);
            if (!w) continue;
            if (f.Maximized != 0)
                w->SetMaximized();
            else
                w->SetBounds(QRect(f.Left, f.Top, f.Width, f.Height));
            w->SetReadPos(f.Position);
        }
    }
    for (int i = 0; i < PageControl1->count(); ++i) {
        FTabWindow *w = TabWindow(*PageControl1, i);
        if (w && w->FileName() == FConfig->LastActive) {
            w->ActivateWindow();
            break;
        }
    }
}
