// FTocTree: loading, opening nodes, links and files, the reading windows' close, and the
// reading background.
#include "cataunt.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/picture.h"
#include "settings/cfg.h"
#include "uitext/uistrings.h"

#include <QMessageBox>
#include <QTabBar>

#include <sys/stat.h>

namespace {

// A background picture past these is not decoded: a file of hundreds of megabytes, or a small
// file that claims a picture of billions of pixels, would hold the start for nothing. The
// reading windows then show their plain colour.
constexpr long long kMaxBackgroundFileBytes = 64LL << 20;
constexpr long long kMaxBackgroundPixels = 40LL << 20;

bool smallEnoughToLoad(const std::string &fileName) {
    struct stat st {};
    return ::stat(platform::resolvePath(fileName).c_str(), &st) == 0 &&
           st.st_size <= kMaxBackgroundFileBytes;
}

} // namespace

FTocTree::FTocTree(QWidget *mainWindow)
    : TDockableForm(mainWindow), Directory(m_catalog.Directory), CacheFolder(m_catalog.CacheFolder),
      Title(m_catalog.Title), Home(m_catalog.Home), EncodingName(m_catalog.EncodingName),
      Encoding(m_catalog.Encoding) {
    setObjectName(QStringLiteral("FTocTree"));
    TreeView = new TxTreeView;
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->SetTree(&tree());
    TreeView->OnDblClick = [this](TxTreeView *) { TreeDblClick(); };
    SetClientWidget(TreeView);
    m_catalog.OnMessage = [this](const std::string &message) { showLoaderMessage(message); };
    m_catalog.OnOpenHome = [this](TocNode *root) { OpenNode(root, {}); };
}

FTocTree::~FTocTree() {
    // The windows this one made go with it, before the nodes they refer to. Forgotten first, so
    // their destruction finds nothing to update.
    const std::vector<FReadingWindow *> windows = m_windows.Windows();
    m_windows.Clear();
    for (FReadingWindow *w : windows) {
        w->SetWindowEvents({});
        w->ForgetTocEntry();
        delete w->Frame();
    }
    TreeView->SetTree(nullptr);
}

void FTocTree::SetConfig(FMyConfig *config) {
    m_config = config;
    if (m_config && m_config->MainFont.BkType != 0)
        LoadReadingBackground();
    else
        m_readingBackground.reset();
}

void FTocTree::LoadReadingBackground() {
    if (!m_config) return;
    const std::string &file = m_config->MainFont.BkFileName;
    // A background file that cannot be found keeps the one in use.
    if (!platform::fileExists(file)) return;
    platform::Picture picture;
    if (!smallEnoughToLoad(file) || !picture.loadFromFile(file) ||
        static_cast<long long>(picture.width()) * picture.height() > kMaxBackgroundPixels) {
        // Damaged, not a picture, or too large: the plain colour rather than a stale picture.
        m_readingBackground.reset();
        return;
    }
    if (!m_readingBackground) m_readingBackground = std::make_unique<QImage>();
    *m_readingBackground = picture.image();
}

void FTocTree::ApplyReadingBackground() {
    const bool picture = m_config && m_config->MainFont.BkType != 0;
    for (FReadingWindow *w : m_windows.WindowsWithNodes()) {
        w->SetBkBitmap(picture ? m_readingBackground.get() : nullptr);
        w->Reformat();
    }
}

// --- loading --------------------------------------------------------------------------------

void FTocTree::Reload() {
    if (OnBeforeReload) OnBeforeReload(this);
    // The windows of the old nodes go first, by their normal close, so their tabs go too.
    std::vector<QPointer<QWidget>> withNodes;
    for (FReadingWindow *w : m_windows.WindowsWithNodes())
        withNodes.emplace_back(w->Frame());
    for (const QPointer<QWidget> &frame : withNodes)
        if (frame) frame->close();
    // A window that refused to close must not keep a node that is about to be freed.
    for (FReadingWindow *w : m_windows.ForgetNodes())
        w->ForgetTocEntry();
    // The cache entry of the last load may still be being written from the tree.
    m_catalog.finishCacheEntry();
    tree().clear();
    if (m_config) {
        m_config->LastToc = Directory;
        m_catalog.DefaultEncode = m_config->DefaultEncode;
    }
    m_catalog.loadCatalog();
    // The top catalog shows its first level.
    if (TocNode *root = tree().first()) TreeView->Expand(root);
}

void FTocTree::showLoaderMessage(const std::string &message) {
    // Not modal: the load and the start go on, and a box waiting for an answer would hold the
    // deferred start-up steps. Later messages of the same load join the box already open.
    const QString text = platform::toQString(message);
    if (m_messageBox) {
        m_messageBox->setText(m_messageBox->text() + QLatin1Char('\n') + text);
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, platform::toQString(UiString(kUiAppTitle)),
                                text, QMessageBox::Ok, FloatParent() ? FloatParent() : this);
    box->setObjectName(QStringLiteral("CatalogMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    m_messageBox = box;
    box->show();
}

// --- opening --------------------------------------------------------------------------------

FReadingWindow *FTocTree::OpenNode(TocNode *node, const std::string &findText, bool fold) {
    FNode *n = node ? node->data() : nullptr;
    if (!n) return nullptr;
    if (FReadingWindow *w = m_windows.ByNode(n)) {
        if (findText != w->FindText() || fold != w->FindFold()) {
            w->SetFindText(findText);
            w->SetFindFold(fold);
            w->LoadFile();
        }
        w->ActivateWindow();
        return w;
    }
    // Only a folder opens the home page; an item opens its own file, whether or not the
    // catalog names a home page.
    if (n->Kind == nkFolder && !platform::fileExists(Directory + Home)) return nullptr;
    const std::string file = n->Kind == nkFolder ? Directory + Home : n->Path();
    return createWindow(n, file, std::string(node->text()), findText, fold);
}

FReadingWindow *FTocTree::OpenLooseFile(const std::string &path) {
    return createWindow(nullptr, path, path, {});
}

FReadingWindow *FTocTree::createWindow(FNode *node, const std::string &fileName,
                                       const std::string &caption, const std::string &findText,
                                       bool fold) {
    if (!NewReadingWindow) return nullptr;
    FReadingWindow *w = NewReadingWindow(this);
    if (!w) return nullptr;
    FReadingWindowFields f;
    f.Encoding = Encoding;
    f.LineSpace = m_config ? m_config->LineSpace : 0;
    f.PunctBreak = !m_config || m_config->PunctBreak != 0;
    if (TreeView->Images().size() > imgOpenItem) f.Icon = QIcon(TreeView->Images()[imgOpenItem]);
    f.Style = Style;
    if (m_config && m_config->MainFont.BkType != 0) f.Background = m_readingBackground.get();
    f.TocNode = node;
    f.FileName = fileName;
    f.Caption = caption;
    f.Qz = Qz;
    // A text outside the catalog finds its pictures beside its own collection.
    f.ImageDir = (node || InCatalog(fileName) ? Directory : CatalogFolderOf(fileName)) + "images/";
    f.FindText = findText;
    f.FindFold = fold;
    f.FontRareChars = !m_config || m_config->FontRareChars != 0;
    f.MaxOpen = m_config ? m_config->MaxOpen : 10;
    f.DictAvailable = Parvon;
    w->SetUpWindow(f);
    if (node && node->Kind == nkItem) tree().setImageIndex(node->TreeNode, imgOpenItem);
    w->SetWindowEvents(eventsFor(w));
    m_windows.Add(w, node);
    // A window deleted without its close (the main window going) is forgotten all the same.
    // The key is taken now: when the widget's destroyed signal comes, the window is gone.
    const FTabWindow *key = w;
    connect(w->Widget(), &QObject::destroyed, this, [this, key] { forget(key); });

    w->AttachTabSheet(NewTabSheet());
    w->LoadFile();
    w->ActivateWindow();
    return w;
}

FReadingWindowEvents FTocTree::eventsFor(FReadingWindow *window) {
    FReadingWindowEvents e;
    e.OnClose = [this](FReadingWindow *sender) { readingWindowClosed(sender); };
    e.OnLinkClick = [this](FReadingWindow *sender, const std::string &target) {
        // Later, from the event loop: the click that raised the link is still being handled by
        // the sender's view, and opening a window may close the sender under the limit.
        QPointer<QWidget> alive = sender->Widget();
        QMetaObject::invokeMethod(
            this, [this, sender, alive, target] { OpenLink(alive ? sender : nullptr, target); },
            Qt::QueuedConnection);
    };
    e.OnUnSelect = [this](FReadingWindow *sender) {
        if (OnUnSelect) OnUnSelect(this, sender);
    };
    e.OnSelect = [this](FReadingWindow *sender) {
        if (OnSelect) OnSelect(this, sender);
    };
    e.OnQryDict = [this](FReadingWindow *, const std::string &word) {
        if (OnQryDict) OnQryDict(this, word);
    };
    // The window raises its messages itself, so it is the one given here.
    e.OnMessage = [this, window](const std::string &text) { readingMessage(window, text); };
    return e;
}

QTabBar *FTocTree::NewTabSheet() {
    QTabBar *tabs = Pc;
    if (OnGetTabSheet) OnGetTabSheet(this, tabs);
    return tabs;
}

void FTocTree::readingMessage(FReadingWindow *window, const std::string &text) {
    if (OnReadingMessage) {
        OnReadingMessage(window, text);
        return;
    }
    QMessageBox::information(window->Widget(), platform::toQString(UiString(kUiAppTitle)),
                             platform::toQString(text));
}

void FTocTree::readingWindowClosed(FReadingWindow *window) {
    window->FreeResources();
    window->Frame()->deleteLater();
    forget(window);
}

void FTocTree::forget(const FTabWindow *window) {
    FNode *node = m_windows.Remove(window);
    if (node && node->Kind == nkItem) tree().setImageIndex(node->TreeNode, imgItem);
}

void FTocTree::OpenSelected(const std::string &findText, bool fold) {
    TocNode *node = TreeView->Selected();
    if (node && node->data() && node->data()->Kind != nkFolder) OpenNode(node, findText, fold);
}

void FTocTree::ShowHit(FNode *node, const std::string &findText, bool fold) {
    if (!node || !node->TreeNode) return;
    TreeView->SetSelected(node->TreeNode);
    if (node->Kind != nkFolder) OpenNode(node->TreeNode, findText, fold);
}

void FTocTree::TreeDblClick() {
    TocNode *node = TreeView->Selected();
    if (!node || !node->data()) return;
    if (node->data()->Kind == nkItem) {
        OpenNode(node, {});
        return;
    }
    // Of the folders only the top catalog's root opens, and only onto a home page.
    if (node == tree().first() && !Home.empty()) OpenNode(node, {});
}

std::string FTocTree::CatalogFolderOf(const std::string &fileName) {
    // The reader's rule, so a link and a picture folder resolve as the window itself would.
    return CollectionFolderOf(fileName);
}

bool FTocTree::InCatalog(const std::string &path) const {
    return !Directory.empty() && path.compare(0, Directory.size(), Directory) == 0;
}

void FTocTree::OpenLink(FReadingWindow *sender, const std::string &target) {
    // Links of the catalog's texts are relative to the catalog folder; a text from elsewhere
    // links within its own collection.
    std::string base = Directory;
    if (sender && !sender->TocEntry() && !InCatalog(sender->FileName()))
        base = CatalogFolderOf(sender->FileName());
    const std::string path = base + platform::toSlashes(target);
    if (TocNode *node = FindNodeByPath(path)) {
        OpenNode(node, {});
        TreeView->MakeVisible(node);
        return;
    }
    if (FReadingWindow *w = FindWindowByFile(path)) {
        w->ActivateWindow();
        return;
    }
    OpenLooseFile(path);
}

FReadingWindow *FTocTree::OpenFile(const std::string &path) {
    if (TocNode *node = FindNodeByPath(path)) {
        OpenNode(node, {});
        return Window(node->data());
    }
    if (FReadingWindow *w = FindWindowByFile(path)) {
        w->ActivateWindow();
        return w;
    }
    OpenLooseFile(path);
    return FindWindowByFile(path);
}

TocNode *FTocTree::FindNodeByPath(const std::string &path) const {
    return tree().findByPath(path);
}

FReadingWindow *FTocTree::FindWindowByFile(const std::string &path) const {
    return Pc ? m_windows.ByPath(path, *Pc) : nullptr;
}

FReadingWindow *FTocTree::Window(const FNode *node) const {
    return m_windows.ByNode(node);
}
