// The start-up, offscreen, against what a Qt program would do with the same catalog: the tree
// shown in a QTreeView over a lazy model (a row is converted and laid out only when the view asks
// for it), the fastest way Qt's own views show a tree of 400,000 nodes.
//
// 1. Whole processes, from the spawn to the first paint of the loaded tree. Ours: the main window
//    built as the reader builds it, with the collection on its command line, and no catalog
//    cache (each run has an empty cache folder and a first start's settings). Two peers, each a
//    process that loads the catalog and shows it in the lazy QTreeView: one parses toc.xml with
//    Qt's own reader (QXmlStreamReader) into a plain tree of titles and file names, as a Qt
//    program would; the other loads it with our loader, so that the two starts differ only in
//    what is around the tree. All three are this program, so linking and Qt's start cost each
//    side alike; their runs take turns.
// 2. The tree alone, in this process with the catalog loaded: the first paint (TxTreeView given
//    the tree against the lazy model and its view made and shown), the expand of a folder of at
//    least 10,000 items, and the scroll of one page, each ending in a painted client area.
//
//   bench_startup FOLDER                          the folder's catalog (the classics collection)
//   bench_startup --child ours|qt|loader FOLDER HOME   one start, for the measurement above
//
// When the catalog has no folder of 10,000 items, the expand is measured on a generated catalog
// holding one, and the output says so.
#include "app/main.h"
#include "catalog/cataload.h"
#include "catalog/cataunt.h"
#include "catalog/xtreeunt.h"
#include "platform/codepage.h"
#include "platform/fonts.h"
#include "platform/fs.h"
#include "uitext/uistrings.h"

#include "benchgoal.h"
#include "benchproc.h"
#include "benchtime.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QXmlStreamReader>
#include <QApplication>
#include <QIcon>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>

#include <unistd.h>

#include <cstdio>
#include <deque>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int BigFolder = 10000;
const QSize ViewSize(300, 700);

using benchtime::Sample;

// The plain tree of a Qt program: each DIR and ITEM of toc.xml with its title and its file or
// folder name, as QXmlStreamReader gives them; the nodes in one deque, freed at once.
struct QtNode {
    QString title, name;
    bool folder = false;
    QtNode *parent = nullptr;
    int row = 0;
    std::vector<QtNode *> children;
};

struct QtTree {
    std::deque<QtNode> nodes;
    std::vector<QtNode *> top;

    // False when the document is not well-formed.
    bool load(const QString &file) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) return false;
        QXmlStreamReader r(f.readAll());
        QtNode *at = nullptr;
        const auto add = [&](bool folder) {
            QtNode &n = nodes.emplace_back();
            n.folder = folder;
            n.parent = at;
            std::vector<QtNode *> &siblings = at ? at->children : top;
            n.row = static_cast<int>(siblings.size());
            siblings.push_back(&n);
            return &n;
        };
        while (!r.atEnd()) {
            if (r.readNext() == QXmlStreamReader::StartElement) {
                const QStringView name = r.name();
                if (name == u"TOC" || name == u"DIR") {
                    QtNode *n = add(true);
                    const QXmlStreamAttributes a = r.attributes();
                    n->title = a.value(QLatin1String("NAME")).toString();
                    n->name = a.value(QLatin1String("DIRNAME")).toString();
                    at = n;
                } else if (name == u"ITEM") {
                    QtNode *n = add(false);
                    n->name = r.attributes().value(QLatin1String("FILE")).toString();
                    n->title = r.readElementText();
                }
            } else if (r.isEndElement() && (r.name() == u"TOC" || r.name() == u"DIR")) {
                at = at ? at->parent : nullptr;
            }
        }
        return !r.hasError();
    }
};

// How the lazy model reads each tree.
int childCountOf(const TocTree &tree, const TocNode *parent) {
    return tree.childCount(parent);
}
const TocNode *childOf(const TocTree &tree, const TocNode *parent, int row) {
    return tree.child(parent, row);
}
const TocNode *parentOf(const TocNode *n) {
    return n->parent();
}
int rowOf(const TocNode *n) {
    return n->row();
}
QString titleOf(const TocNode *n) {
    return platform::toQString(n->text());
}
size_t imageOf(const TocNode *n) {
    return static_cast<size_t>(n->imageIndex());
}
int childCountOf(const QtTree &tree, const QtNode *parent) {
    return static_cast<int>((parent ? parent->children : tree.top).size());
}
const QtNode *childOf(const QtTree &tree, const QtNode *parent, int row) {
    return (parent ? parent->children : tree.top)[static_cast<size_t>(row)];
}
const QtNode *parentOf(const QtNode *n) {
    return n->parent;
}
int rowOf(const QtNode *n) {
    return n->row;
}
QString titleOf(const QtNode *n) {
    return n->title;
}
size_t imageOf(const QtNode *n) {
    return n->folder ? imgFolder : imgItem;
}

// The peers' model: rows straight from the tree, nothing copied ahead; a title becomes what the
// view shows when the view asks for it.
template <typename Tree, typename Node> class LazyModel : public QAbstractItemModel {
public:
    LazyModel(const Tree &tree, const std::vector<QIcon> &icons) : m_tree(tree), m_icons(icons) {}

    QModelIndex indexOf(const Node *node) const {
        return node ? createIndex(rowOf(node), 0, const_cast<Node *>(node)) : QModelIndex();
    }
    QModelIndex index(int row, int column, const QModelIndex &parent) const override {
        const Node *p = nodeOf(parent);
        if (column != 0 || row < 0 || row >= childCountOf(m_tree, p)) return {};
        return createIndex(row, 0, const_cast<Node *>(childOf(m_tree, p, row)));
    }
    QModelIndex parent(const QModelIndex &child) const override {
        const Node *n = nodeOf(child);
        return n ? indexOf(parentOf(n)) : QModelIndex();
    }
    int rowCount(const QModelIndex &parent) const override {
        return parent.column() > 0 ? 0 : childCountOf(m_tree, nodeOf(parent));
    }
    int columnCount(const QModelIndex &) const override { return 1; }
    bool hasChildren(const QModelIndex &parent) const override {
        return childCountOf(m_tree, nodeOf(parent)) > 0;
    }
    QVariant data(const QModelIndex &index, int role) const override {
        const Node *n = nodeOf(index);
        if (!n) return {};
        if (role == Qt::DisplayRole) return titleOf(n);
        if (role == Qt::DecorationRole && imageOf(n) < m_icons.size()) return m_icons[imageOf(n)];
        return {};
    }

private:
    static const Node *nodeOf(const QModelIndex &i) {
        return i.isValid() ? static_cast<const Node *>(i.internalPointer()) : nullptr;
    }
    const Tree &m_tree;
    const std::vector<QIcon> &m_icons;
};

using TocModel = LazyModel<TocTree, TocNode>;

// Both controls note their first paint, so that a measurement ends when pixels exist.
class OurTree : public TxTreeView {
public:
    bool painted = false;

protected:
    void paintEvent(QPaintEvent *e) override {
        TxTreeView::paintEvent(e);
        painted = true;
    }
};

class PeerTree : public QTreeView {
public:
    PeerTree() {
        setHeaderHidden(true);
        // The view's fastest honest setting: rows of one height, as ours has.
        setUniformRowHeights(true);
    }
    bool painted = false;

protected:
    void paintEvent(QPaintEvent *e) override {
        QTreeView::paintEvent(e);
        painted = true;
    }
};

template <typename W> void showAndWaitForPaint(W &w) {
    w.painted = false;
    w.resize(ViewSize);
    w.show();
    while (!w.painted)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

std::vector<QIcon> iconsOf(const std::vector<QPixmap> &images) {
    std::vector<QIcon> icons;
    for (const QPixmap &p : images)
        icons.emplace_back(p);
    return icons;
}

long countNodes(const TocTree &tree) {
    long nodes = 0;
    for (const TocNode *n = tree.first(); n; n = tree.next(n))
        ++nodes;
    return nodes;
}

TocNode *widestFolder(const TocTree &tree) {
    TocNode *best = nullptr;
    for (const TocNode *n = tree.first(); n; n = tree.next(n))
        if (!best || n->childCount() > best->childCount()) best = const_cast<TocNode *>(n);
    return best;
}

std::string generateCatalog(const std::string &folder) {
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TOC NAME=\"generated\">\n"
                      "<DIR NAME=\"big\" DIRNAME=\"big\">\n";
    for (int i = 0; i < BigFolder; ++i)
        doc += "<ITEM FILE=\"t" + std::to_string(i) + ".txt\">\xE7\xAC\xAC " +
               std::to_string(i + 1) + "</ITEM>\n";
    doc += "</DIR></TOC>\n";
    const auto s = platform::writeWholeFileAtomic(folder + "toc.xml", doc);
    return s.ok ? std::string() : s.error;
}

// Notes the first paint of a widget that it watches for which counts() holds.
class PaintWatch : public QObject {
public:
    std::function<bool()> counts;
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint && counts()) painted = true;
        return false;
    }
};

// The end of a start: the line the parent waits for, then the node count it checks, then an
// exit without tearing down, which a start never pays for.
[[noreturn]] void startDone(long nodes) {
    std::printf("painted\n");
    std::fflush(stdout);
    std::printf("nodes %ld\n", nodes);
    std::fflush(stdout);
    ::_exit(0);
}

// The reader's start as its main() makes it, up to the first paint of the loaded tree.
int childOurs(int argc, char **argv, const std::string &folder, const std::string &home) {
    FillUiStrings();
    QApplication app(argc, argv);
    platform::installFontSubstitutions();
    TMainFormOptions o;
    o.exePath = home + "program/lumvex";
    o.appDataFolder = home + "config/";
    o.arguments = {folder};
    o.diagnostics = nullptr;
    TMainForm form(o);
    // A paint of the still empty tree does not count.
    PaintWatch watch;
    watch.counts = [&form] { return !form.TocWindow()->tree().isEmpty(); };
    form.TocWindow()->TreeView->viewport()->installEventFilter(&watch);
    form.resize(1024, 768);
    form.show();
    while (!watch.painted)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    startDone(countNodes(form.TocWindow()->tree()));
}

// A peer's start: the catalog loaded, then the lazy model in a QTreeView with the top catalog's
// root expanded, as the catalog window shows it.
template <typename Tree, typename Node>
[[noreturn]] void showLazily(QApplication &app, const Tree &tree, long nodes) {
    const std::vector<QIcon> icons = iconsOf(TxTreeView::CatalogImages(app.style()));
    LazyModel<Tree, Node> model(tree, icons);
    PeerTree view;
    view.setModel(&model);
    view.expand(model.index(0, 0, {}));
    showAndWaitForPaint(view);
    startDone(nodes);
}

int childLoader(int argc, char **argv, const std::string &folder) {
    QApplication app(argc, argv);
    FTocCatalog catalog;
    catalog.OnMessage = [](const std::string &) {};
    catalog.Directory = folder;
    catalog.loadCatalog();
    showLazily<TocTree, TocNode>(app, catalog.tree(), countNodes(catalog.tree()));
}

int childQt(int argc, char **argv, const std::string &folder) {
    QApplication app(argc, argv);
    QtTree tree;
    if (!tree.load(QString::fromStdString(platform::nativeName(folder + "toc.xml")))) return 1;
    showLazily<QtTree, QtNode>(app, tree, static_cast<long>(tree.nodes.size()));
}

struct Times {
    Sample ours, peer;
    benchgoal::Spread spread() const { return {ours.spread(), peer.spread()}; }
    double oursMs() const { return ours.best() * 1e3; }
    double peerMs() const { return peer.best() * 1e3; }
};

Times together(const std::function<double()> &ours, const std::function<double()> &peer,
               const benchtime::Plan &plan) {
    const std::vector<Sample> s = benchtime::sampleTogether({ours, peer}, plan);
    return {s[0], s[1]};
}

// Expanding the folder and painting, then collapsing it untimed, on both controls.
Times timeExpand(const TocTree &tree, TocNode *folder, const std::vector<QPixmap> &images,
                 const std::vector<QIcon> &icons) {
    OurTree ours;
    ours.SetImages(images);
    ours.SetTree(const_cast<TocTree *>(&tree));
    showAndWaitForPaint(ours);
    ours.MakeVisible(folder);
    ours.SetTopRow(ours.RowOf(folder));

    TocModel model(tree, icons);
    PeerTree peer;
    peer.setModel(&model);
    showAndWaitForPaint(peer);
    const QModelIndex item = model.indexOf(folder);
    for (QModelIndex p = item.parent(); p.isValid(); p = p.parent())
        peer.expand(p);
    peer.scrollTo(item, QAbstractItemView::PositionAtTop);
    peer.viewport()->repaint();

    const Times t = together(
        [&] {
            ours.Collapse(folder);
            ours.viewport()->repaint();
            return benchtime::secondsOf([&] {
                ours.Expand(folder);
                ours.viewport()->repaint();
            });
        },
        [&] {
            peer.collapse(item);
            peer.viewport()->repaint();
            return benchtime::secondsOf([&] {
                peer.expand(item);
                peer.viewport()->repaint();
            });
        },
        benchtime::atLeast(5));
    if (ours.VisibleRows().size() < static_cast<size_t>(folder->childCount()))
        std::fprintf(stderr, "startup: the expand showed too few rows\n");
    return t;
}

void printTimes(const char *what, const Times &t) {
    std::printf("  %-16s ours      %s\n", what, t.ours.describe().c_str());
    std::printf("  %-16s lazy view %s\n", "", t.peer.describe().c_str());
}

int parent(const std::string &folder, const char *self) {
    FTocCatalog catalog;
    bool clean = true;
    catalog.OnMessage = [&clean](const std::string &) { clean = false; };
    catalog.Directory = folder;
    catalog.loadCatalog();
    TocTree &tree = catalog.tree();
    const long nodes = countNodes(tree);
    if (nodes == 0) {
        std::fprintf(stderr, "startup: the catalog of %s holds no nodes\n", folder.c_str());
        return 1;
    }
    const std::vector<QPixmap> images = TxTreeView::CatalogImages(QApplication::style());
    const std::vector<QIcon> icons = iconsOf(images);
    std::printf("input: %s, %ld nodes%s; peers show their tree in a QTreeView over a lazy model "
                "(uniform row heights)\n",
                folder.c_str(), nodes, clean ? "" : " (the loader reported a fault)");

    // 1. Whole processes.
    QTemporaryDir tmp;
    const std::string base = tmp.path().toStdString() + "/";
    const std::string cache = base + "cache", config = base + "config", home = base + "home/";
    for (const std::string &d : {cache, config, home})
        std::filesystem::create_directories(d);
    benchproc::Options o;
    o.untilFirstLine = true;
    o.env = {{"XDG_CACHE_HOME", cache}, {"XDG_CONFIG_HOME", config}};
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        const std::string runtime = base + "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        o.env["XDG_RUNTIME_DIR"] = runtime;
    }
    bool ok = true;
    const auto start = [&](const char *who) {
        return [&, who] {
            // No cache and a first start's settings, every time.
            for (const std::string &d : {cache, config, home})
                benchproc::emptyFolder(d);
            const benchproc::Result r = benchproc::run({self, "--child", who, folder, home}, o);
            if (!r.ok) {
                std::fprintf(stderr, "startup: the %s start failed: %s\n%s", who, r.why.c_str(),
                             r.err.c_str());
                std::exit(1);
            }
            const long seen = std::atol(r.out.c_str() + r.out.find("nodes ") + 6);
            if (seen != nodes) {
                std::printf("FAULT: the %s start showed %ld nodes, not %ld\n", who, seen, nodes);
                ok = false;
            }
            return r.seconds;
        };
    };
    benchtime::Plan startPlan;
    startPlan.minRuns = 5;
    startPlan.maxRuns = 15;
    startPlan.budgetSeconds = 90;
    const std::vector<Sample> starts =
        benchtime::sampleTogether({start("ours"), start("qt"), start("loader")}, startPlan);
    const Times whole{starts[0], starts[1]}, loaderWhole{starts[0], starts[2]};
    std::printf("uncached start, fresh processes, spawn to the first painted tree:\n");
    std::printf("  ours                              %s\n", starts[0].describe().c_str());
    std::printf("  QXmlStreamReader, lazy QTreeView  %s\n", starts[1].describe().c_str());
    std::printf("  our loader, lazy QTreeView        %s\n", starts[2].describe().c_str());

    // 2. The tree alone.
    std::printf("the tree alone in this process, %dx%d offscreen:\n", ViewSize.width(),
                ViewSize.height());
    const Times first = together(
        [&] {
            auto w = std::make_unique<OurTree>();
            const double s = benchtime::secondsOf([&] {
                w->SetImages(images);
                w->SetTree(&tree);
                w->Expand(tree.first());
                showAndWaitForPaint(*w);
            });
            w->SetTree(nullptr);
            return s;
        },
        [&] {
            std::unique_ptr<TocModel> model;
            auto w = std::make_unique<PeerTree>();
            return benchtime::secondsOf([&] {
                model = std::make_unique<TocModel>(tree, icons);
                w->setModel(model.get());
                w->expand(model->index(0, 0, {}));
                showAndWaitForPaint(*w);
            });
        },
        benchtime::atLeast(5));
    printTimes("first paint", first);

    // Expanding a large folder.
    TocNode *big = widestFolder(tree);
    Times expand;
    if (big && big->childCount() >= BigFolder) {
        expand = timeExpand(tree, big, images, icons);
        std::printf("  expand of %d items (folder \"%s\"):\n", big->childCount(),
                    platform::ansiToUtf8(big->text()).c_str());
    } else {
        QTemporaryDir gtmp;
        const std::string gen = platform::withTrailingSlash(gtmp.path().toStdString());
        if (const std::string error = generateCatalog(gen); !error.empty()) {
            std::fprintf(stderr, "startup: %s\n", error.c_str());
            return 1;
        }
        FTocCatalog generated;
        generated.Directory = gen;
        generated.loadCatalog();
        TocNode *g = widestFolder(generated.tree());
        expand = timeExpand(generated.tree(), g, images, icons);
        std::printf("  expand of %d items (a generated catalog: the collection has no folder of "
                    "%d):\n",
                    g->childCount(), BigFolder);
    }
    printTimes("expand", expand);

    // One page of scrolling, root expanded, painted.
    Times scroll;
    {
        OurTree ours;
        ours.SetImages(images);
        ours.SetTree(&tree);
        ours.Expand(tree.first());
        if (big) ours.MakeVisible(big->child(0));
        ours.SetTopRow(0);
        showAndWaitForPaint(ours);
        TocModel model(tree, icons);
        PeerTree peer;
        peer.setModel(&model);
        peer.expand(model.indexOf(tree.first()));
        if (big)
            for (QModelIndex p = model.indexOf(big); p.isValid(); p = p.parent())
                peer.expand(p);
        showAndWaitForPaint(peer);
        QScrollBar *bar = peer.verticalScrollBar();
        scroll = together(
            [&] {
                return benchtime::secondsOf([&] {
                    ours.SetTopRow(ours.TopRow() + ours.PageRows());
                    ours.viewport()->repaint();
                });
            },
            [&] {
                return benchtime::secondsOf([&] {
                    bar->setValue(bar->value() + bar->pageStep());
                    peer.viewport()->repaint();
                });
            },
            benchtime::atLeast(20));
    }
    printTimes("scroll one page", scroll);

    using benchgoal::Cmp;
    benchgoal::ratioGoal("startup", "uncached start to first painted tree", whole.oursMs(),
                         whole.peerMs(), "ms", whole.oursMs() / whole.peerMs(), Cmp::AtMost, 0.8,
                         "Qt start (QXmlStreamReader, lazy QTreeView)", whole.spread());
    benchgoal::figure("startup", "uncached start (ours / our loader in a lazy QTreeView)",
                      loaderWhole.oursMs(), loaderWhole.peerMs(), "ms",
                      loaderWhole.oursMs() / loaderWhole.peerMs(), loaderWhole.spread());
    benchgoal::figure("startup", "tree alone, first paint (x faster)", first.oursMs(),
                      first.peerMs(), "ms", first.peerMs() / first.oursMs(), first.spread());
    benchgoal::figure("startup", "expand a large folder (x faster)", expand.oursMs(),
                      expand.peerMs(), "ms", expand.peerMs() / expand.oursMs(), expand.spread());
    benchgoal::figure("startup", "scroll one page (x faster)", scroll.oursMs(), scroll.peerMs(),
                      "ms", scroll.peerMs() / scroll.oursMs(), scroll.spread());
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 5 && std::string(argv[1]) == "--child") {
        const std::string who = argv[2];
        const std::string folder = platform::withTrailingSlash(argv[3]);
        int childArgc = 1;
        if (who == "ours") return childOurs(childArgc, argv, folder, argv[4]);
        if (who == "qt") return childQt(childArgc, argv, folder);
        if (who == "loader") return childLoader(childArgc, argv, folder);
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_startup FOLDER\n");
        return 2;
    }
    FillUiStrings();
    QApplication app(argc, argv);
    const std::string folder = platform::withTrailingSlash(argv[1]);
    if (!platform::fileExists(folder + "toc.xml")) {
        std::fprintf(stderr, "startup: no catalog in %s\n", folder.c_str());
        return 1;
    }
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    return parent(folder, self.c_str());
}
