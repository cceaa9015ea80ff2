// The start-up, in one run and offscreen: the time from nothing to the first paint of the main
// window's catalog tree with the catalog loaded (the window built, the catalog read, its tree
// painted), against a bare QTreeWidget filled with the same items, the catalog's load counted for
// both. Then the tree alone: from a loaded catalog to the first paint of TxTreeView against the
// bare tree (its fill counted), the expand of a folder of at least 10,000 items and the scroll of
// one page, each ending in a painted client area, on both.
//
//   bench_startup FOLDER     the folder's catalog (the classics collection)
//
// When the catalog has no folder of 10,000 items, the expand is measured on a generated catalog
// holding one, and the output says so.
#include "app/main.h"
#include "catalog/cataload.h"
#include "catalog/cataunt.h"
#include "catalog/xtreeunt.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "uitext/uistrings.h"

#include "benchgoal.h"
#include "benchtime.h"

#include <QApplication>
#include <QIcon>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Runs = 3;
constexpr int ScrollRuns = 20;
constexpr int BigFolder = 10000;
const QSize ViewSize(300, 700);

template <typename F> double bestMs(int runs, F f) {
    return benchtime::bestSeconds(runs, f) * 1e3;
}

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

class BareTree : public QTreeWidget {
public:
    BareTree() {
        setHeaderHidden(true);
        // The bare tree's fastest honest setting: rows of one height, as ours has.
        setUniformRowHeights(true);
    }
    bool painted = false;

protected:
    void paintEvent(QPaintEvent *e) override {
        QTreeWidget::paintEvent(e);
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

// Items for the whole tree in tree order; items[n] belongs to the n-th node.
void fillBare(QTreeWidget &w, const TocTree &tree, const std::vector<QIcon> &icons,
              std::vector<QTreeWidgetItem *> *items) {
    std::vector<QTreeWidgetItem *> byLevel;
    for (const TocNode *n = tree.first(); n; n = tree.next(n)) {
        const auto level = static_cast<size_t>(n->level());
        byLevel.resize(level);
        auto *item = level == 0 ? new QTreeWidgetItem(&w) : new QTreeWidgetItem(byLevel.back());
        item->setText(0, platform::toQString(n->text()));
        const auto image = static_cast<size_t>(n->imageIndex());
        if (image < icons.size()) item->setIcon(0, icons[image]);
        byLevel.push_back(item);
        if (items) items->push_back(item);
    }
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

// The index of a node in tree order, for finding its QTreeWidgetItem.
size_t indexOf(const TocTree &tree, const TocNode *node) {
    size_t i = 0;
    for (const TocNode *n = tree.first(); n && n != node; n = tree.next(n))
        ++i;
    return i;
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

struct Times {
    double ours = 0, bare = 0;
};

// Expanding the folder and painting, then collapsing it untimed, on both controls.
Times timeExpand(const TocTree &tree, TocNode *folder, const std::vector<QPixmap> &images,
                 const std::vector<QIcon> &icons) {
    Times t;
    OurTree ours;
    ours.SetImages(images);
    ours.SetTree(const_cast<TocTree *>(&tree));
    showAndWaitForPaint(ours);
    ours.MakeVisible(folder);
    ours.SetTopRow(ours.RowOf(folder));
    t.ours = bestMs(Runs, [&] {
        ours.Collapse(folder);
        ours.Expand(folder);
        ours.viewport()->repaint();
    });
    if (ours.VisibleRows().size() < static_cast<size_t>(folder->childCount()))
        std::fprintf(stderr, "startup: the expand showed too few rows\n");

    BareTree bare;
    std::vector<QTreeWidgetItem *> items;
    fillBare(bare, tree, icons, &items);
    showAndWaitForPaint(bare);
    QTreeWidgetItem *item = items[indexOf(tree, folder)];
    for (QTreeWidgetItem *p = item->parent(); p; p = p->parent())
        p->setExpanded(true);
    bare.scrollToItem(item, QAbstractItemView::PositionAtTop);
    bare.viewport()->repaint();
    t.bare = bestMs(Runs, [&] {
        item->setExpanded(false);
        item->setExpanded(true);
        bare.viewport()->repaint();
    });
    return t;
}

} // namespace

int main(int argc, char **argv) {
    FillUiStrings();
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_startup FOLDER\n");
        return 2;
    }
    const std::string folder = platform::withTrailingSlash(argv[1]);
    if (!platform::fileExists(folder + "toc.xml")) {
        std::fprintf(stderr, "startup: no catalog in %s\n", folder.c_str());
        return 1;
    }
    FTocCatalog catalog;
    bool clean = true;
    catalog.OnMessage = [&clean](const std::string &) { clean = false; };
    catalog.Directory = folder;
    catalog.loadCatalog();
    TocTree &tree = catalog.tree();
    long nodes = 0;
    for (const TocNode *n = tree.first(); n; n = tree.next(n))
        ++nodes;
    if (nodes == 0) {
        std::fprintf(stderr, "startup: the catalog of %s holds no nodes\n", folder.c_str());
        return 1;
    }
    const std::vector<QPixmap> images = TxTreeView::CatalogImages(app.style());
    std::vector<QIcon> icons;
    for (const QPixmap &p : images)
        icons.emplace_back(p);

    std::printf("catalog tree alone (no main window): %s, %ld nodes%s, %dx%d offscreen\n",
                folder.c_str(), nodes, clean ? "" : " (the loader reported a fault)",
                ViewSize.width(), ViewSize.height());

    // First paint, the top catalog's root expanded as the catalog window shows it.
    const double oursFirst = bestMs(Runs, [&] {
        OurTree w;
        w.SetImages(images);
        w.SetTree(&tree);
        w.Expand(tree.first());
        showAndWaitForPaint(w);
        w.SetTree(nullptr);
    });
    double bareFirst = 0;
    {
        std::vector<std::unique_ptr<BareTree>>
            done; // freed after timing: 400,000 items take a while
        bareFirst = bestMs(Runs, [&] {
            done.push_back(std::make_unique<BareTree>());
            BareTree &w = *done.back();
            fillBare(w, tree, icons, nullptr);
            w.topLevelItem(0)->setExpanded(true);
            showAndWaitForPaint(w);
        });
        for (auto &w : done)
            w->hide();
    }
    std::printf("  first paint      ours %8.2f ms   bare tree %8.2f ms (its fill included)\n",
                oursFirst, bareFirst);

    // Expanding a large folder.
    TocNode *big = widestFolder(tree);
    Times expand;
    if (big && big->childCount() >= BigFolder) {
        expand = timeExpand(tree, big, images, icons);
        std::printf("  expand %d items ours %8.2f ms   bare tree %8.2f ms (folder \"%s\")\n",
                    big->childCount(), expand.ours, expand.bare,
                    platform::ansiToUtf8(big->text()).c_str());
    } else {
        QTemporaryDir tmp;
        const std::string gen = platform::withTrailingSlash(tmp.path().toStdString());
        if (const std::string error = generateCatalog(gen); !error.empty()) {
            std::fprintf(stderr, "startup: %s\n", error.c_str());
            return 1;
        }
        FTocCatalog generated;
        generated.Directory = gen;
        generated.loadCatalog();
        TocNode *g = widestFolder(generated.tree());
        expand = timeExpand(generated.tree(), g, images, icons);
        std::printf("  expand %d items ours %8.2f ms   bare tree %8.2f ms (generated catalog: the "
                    "collection has no folder of %d)\n",
                    g->childCount(), expand.ours, expand.bare, BigFolder);
    }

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
        scroll.ours = bestMs(ScrollRuns, [&] {
            ours.SetTopRow(ours.TopRow() + ours.PageRows());
            ours.viewport()->repaint();
        });
        BareTree bare;
        std::vector<QTreeWidgetItem *> items;
        fillBare(bare, tree, icons, &items);
        bare.topLevelItem(0)->setExpanded(true);
        if (big)
            for (QTreeWidgetItem *p = items[indexOf(tree, big)]; p; p = p->parent())
                p->setExpanded(true);
        showAndWaitForPaint(bare);
        QScrollBar *bar = bare.verticalScrollBar();
        scroll.bare = bestMs(ScrollRuns, [&] {
            bar->setValue(bar->value() + bar->pageStep());
            bare.viewport()->repaint();
        });
    }
    std::printf("  scroll one page  ours %8.2f ms   bare tree %8.2f ms\n", scroll.ours,
                scroll.bare);

    // The whole start-up: the main window built with the collection named on its command line,
    // its deferred steps run, until the loaded tree has painted. The windows are freed after
    // the timing, as a start-up never frees them.
    std::vector<std::unique_ptr<TMainForm>> forms;
    std::vector<std::unique_ptr<QTemporaryDir>> homes;
    const double oursStart = bestMs(Runs, [&] {
        homes.push_back(std::make_unique<QTemporaryDir>());
        const std::string home = homes.back()->path().toStdString() + "/";
        TMainFormOptions o;
        o.exePath = home + "program/lumvex";
        o.appDataFolder = home + "config/";
        o.arguments = {folder};
        o.diagnostics = nullptr;
        forms.push_back(std::make_unique<TMainForm>(o));
        TMainForm &form = *forms.back();
        // A paint of the still empty tree does not count.
        PaintWatch watch;
        watch.counts = [&form] { return !form.TocWindow()->tree().isEmpty(); };
        TxTreeView *view = form.TocWindow()->TreeView;
        view->viewport()->installEventFilter(&watch);
        form.resize(1024, 768);
        form.show();
        while (!watch.painted)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        view->viewport()->removeEventFilter(&watch);
        form.hide();
    });
    std::vector<std::unique_ptr<FTocCatalog>> catalogs;
    std::vector<std::unique_ptr<BareTree>> bares;
    const double bareStart = bestMs(Runs, [&] {
        catalogs.push_back(std::make_unique<FTocCatalog>());
        FTocCatalog &c = *catalogs.back();
        c.OnMessage = [](const std::string &) {};
        c.Directory = folder;
        c.loadCatalog();
        bares.push_back(std::make_unique<BareTree>());
        BareTree &w = *bares.back();
        fillBare(w, c.tree(), icons, nullptr);
        w.topLevelItem(0)->setExpanded(true);
        showAndWaitForPaint(w);
        w.hide();
    });
    std::printf("  tree alone: first paint ours %.2f ms, bare tree %.2f ms, ratio %.3f\n",
                oursFirst, bareFirst, bareFirst > 0 ? oursFirst / bareFirst : 0.0);
    using benchgoal::Cmp;
    benchgoal::ratioGoal("startup", "start-up to first paint", oursStart, bareStart, "ms",
                         bareStart > 0 ? oursStart / bareStart : 0.0, Cmp::AtMost, 1.2,
                         "bare QTreeWidget");
    benchgoal::figure("startup", "expand a large folder", expand.ours, expand.bare, "ms",
                      expand.bare > 0 ? expand.bare / expand.ours : 0.0);
    benchgoal::figure("startup", "scroll one page", scroll.ours, scroll.bare, "ms",
                      scroll.ours > 0 ? scroll.bare / scroll.ours : 0.0);
    std::printf("startup: ours %.2f ms, bare tree %.2f ms, ratio %.3f\n", oursStart, bareStart,
                bareStart > 0 ? oursStart / bareStart : 0.0);
    return 0;
}
