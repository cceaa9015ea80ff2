// The catalog cache on the classics collection, every figure from whole processes or whole
// loads on the same input in one run, warm against warm (the collection and the cache entry in
// the page cache), each measured over several interleaved rounds with its median and range:
//
//   - the start of the reader to the first painted catalog tree: a later start (the tree from
//     the cache entry the first start made) and a first start (parsing, and making the entry),
//     against a whole process of Qt's own kind: the same toc.xml read with QXmlStreamReader into
//     a tree of its own, shown by a QTreeView over a lazy model;
//   - lumvex-tool search DIR 明月 (titles) from the cache and on a first run, against ripgrep
//     finding the word in the same toc.xml;
//   - lumvex-tool catalog and search on an empty catalog, against ripgrep on the same file;
//   - the load alone, from the cache against parsing;
//   - the memory of the loaded tree per node, against the layout the tree had before (a node
//     and a full path string of its own per node), built from the same tree;
//   - and a check that the load from the cache gives exactly what parsing gives (tree, values,
//     messages), which fails the benchmark when it does not.
//
//   bench_catcache FOLDER
//   bench_catcache --start CACHE FOLDER     a start of the reader (a child of the above)
//   bench_catcache --peer FOLDER            the peer's start (a child of the above)
#include "app/main.h"
#include "catalog/catacache.h"
#include "catalog/cataload.h"
#include "catalog/cataunt.h"
#include "catalog/xtreeunt.h"
#include "platform/codepage.h"
#include "platform/fonts.h"
#include "platform/fs.h"
#include "uitext/uistrings.h"

#include "benchgoal.h"
#include "benchmem.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeView>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// --- the children: a start of the reader, and the peer's ---------------------------------------

// Writes one byte to the descriptor the parent gave, at the first paint of a watched widget
// that shows rows, and ends the process there: what comes after the first paint is not timed,
// and a teardown of 400,000 nodes would only add noise.
class FirstPaint : public QObject {
public:
    FirstPaint(int fd, std::function<bool()> ready) : m_fd(fd), m_ready(std::move(ready)) {}

protected:
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint && m_ready()) {
            // After this paint has been done, not before it.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    const char b = 1;
                    (void)!::write(m_fd, &b, 1);
                    std::_Exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    int m_fd;
    std::function<bool()> m_ready;
};

int childStart(int fd, const std::string &cacheBase, const std::string &folder) {
    FillUiStrings();
    int argc = 1;
    char name[] = "lumvex";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    platform::installFontSubstitutions();
    QTemporaryDir home;
    TMainFormOptions o;
    o.exePath = home.path().toStdString() + "/program/lumvex";
    o.appDataFolder = home.path().toStdString() + "/config/";
    o.cacheFolder = cacheBase;
    o.arguments = {folder};
    o.diagnostics = nullptr;
    TMainForm form(o);
    TocTree *tree = &form.TocWindow()->tree();
    FirstPaint watch(fd, [tree] { return !tree->isEmpty(); });
    form.TocWindow()->TreeView->viewport()->installEventFilter(&watch);
    form.show();
    return QApplication::exec();
}

// Qt's own kind of catalog: the titles and each node's part of its path as QStrings, read by
// a QXmlStreamReader, shown by a QTreeView through a model that makes rows only when asked.
struct PeerNode {
    QString title, part;
    PeerNode *parent = nullptr;
    int row = 0;
    std::vector<std::unique_ptr<PeerNode>> children;
};

class PeerModel : public QAbstractItemModel {
public:
    explicit PeerModel(PeerNode *root) : m_root(root) {}
    QModelIndex index(int row, int column, const QModelIndex &parent) const override {
        const PeerNode *p = parent.isValid() ? node(parent) : m_root;
        if (column != 0 || row < 0 || row >= static_cast<int>(p->children.size())) return {};
        return createIndex(row, 0, p->children[static_cast<size_t>(row)].get());
    }
    QModelIndex parent(const QModelIndex &child) const override {
        const PeerNode *n = node(child);
        if (!n || n->parent == m_root) return {};
        return createIndex(n->parent->row, 0, n->parent);
    }
    int rowCount(const QModelIndex &parent) const override {
        return static_cast<int>((parent.isValid() ? node(parent) : m_root)->children.size());
    }
    int columnCount(const QModelIndex &) const override { return 1; }
    QVariant data(const QModelIndex &index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(node(index)->title) : QVariant();
    }

private:
    static PeerNode *node(const QModelIndex &i) {
        return static_cast<PeerNode *>(i.internalPointer());
    }
    PeerNode *m_root;
};

void readPeer(const QByteArray &bytes, PeerNode &top) {
    QXmlStreamReader r(bytes);
    PeerNode *at = &top;
    std::vector<bool> kept;
    while (!r.atEnd()) {
        const auto t = r.readNext();
        if (t == QXmlStreamReader::StartElement) {
            const QStringView name = r.name();
            const bool dir = name == u"DIR", item = name == u"ITEM", toc = name == u"TOC";
            kept.push_back(dir || item || toc);
            if (!kept.back()) continue;
            auto n = std::make_unique<PeerNode>();
            const QXmlStreamAttributes a = r.attributes();
            n->part = a.value(item ? QLatin1String("FILE") : QLatin1String("DIRNAME")).toString();
            if (!item) n->title = a.value(QLatin1String("NAME")).toString();
            n->parent = at;
            n->row = static_cast<int>(at->children.size());
            at->children.push_back(std::move(n));
            at = at->children.back().get();
            if (item) at->title = r.readElementText(), at = at->parent, kept.pop_back();
        } else if (t == QXmlStreamReader::EndElement) {
            if (kept.back()) at = at->parent;
            kept.pop_back();
        }
    }
}

int childPeer(int fd, const std::string &folder) {
    int argc = 1;
    char name[] = "peer";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    platform::installFontSubstitutions();
    QFile f(QString::fromStdString(folder + "toc.xml"));
    if (!f.open(QIODevice::ReadOnly)) return 1;
    PeerNode top;
    readPeer(f.readAll(), top);
    PeerModel model(&top);
    QTreeView view;
    view.setHeaderHidden(true);
    view.setUniformRowHeights(true);
    view.setModel(&model);
    view.expand(model.index(0, 0, {}));
    FirstPaint watch(fd, [] { return true; });
    view.viewport()->installEventFilter(&watch);
    // The catalog window's size in the reader's first start.
    view.resize(200, 450);
    view.show();
    return QApplication::exec();
}

// --- timing whole processes ---------------------------------------------------------------------

// Runs a program to its end, or for a child of ours to the byte it writes at its first paint;
// gives the milliseconds, or NAN when it failed.
double runProcess(const std::vector<std::string> &args, const std::vector<std::string> &env,
                  bool toFirstPaint) {
    std::vector<std::string> envs;
    for (char **e = environ; *e; ++e)
        envs.emplace_back(*e);
    for (const std::string &e : env) {
        const std::string key = e.substr(0, e.find('=') + 1);
        std::erase_if(envs, [&](const std::string &s) { return s.rfind(key, 0) == 0; });
        envs.push_back(e);
    }
    std::vector<char *> argv, envp;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string &e : envs)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    int pipefd[2] = {-1, -1};
    if (toFirstPaint && ::pipe(pipefd) != 0) return NAN;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (toFirstPaint) {
        posix_spawn_file_actions_addclose(&actions, pipefd[0]);
        posix_spawn_file_actions_adddup2(&actions, pipefd[1], 3);
    }
    const auto t0 = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    double ms = NAN;
    if (spawned == 0) {
        int status = 0;
        if (toFirstPaint) {
            ::close(pipefd[1]);
            char b = 0;
            if (::read(pipefd[0], &b, 1) == 1) ms = msSince(t0);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        } else {
            ::waitpid(pid, &status, 0);
            if (WIFEXITED(status)) ms = msSince(t0);
        }
    }
    if (toFirstPaint) ::close(pipefd[0]);
    return ms;
}

// Medians and ranges of figures measured in interleaved rounds.
struct Spread {
    std::vector<double> runs;
    double median() const {
        std::vector<double> v = runs;
        std::sort(v.begin(), v.end());
        return v.empty()      ? NAN
               : v.size() % 2 ? v[v.size() / 2]
                              : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    double low() const { return runs.empty() ? NAN : *std::min_element(runs.begin(), runs.end()); }
    double high() const { return runs.empty() ? NAN : *std::max_element(runs.begin(), runs.end()); }
    // Half the range over the median: how far a single figure may be off.
    double relativeSpread() const { return (high() - low()) / 2 / median(); }
    std::string text() const {
        char b[96];
        std::snprintf(b, sizeof b, "median %.1f ms (%.1f-%.1f, %zu runs)", median(), low(), high(),
                      runs.size());
        return b;
    }
};

// Runs each measurement in turn, round after round, until every spread is within 10% of its
// median or the rounds run out; the spread is printed with each figure either way.
void measureRounds(std::vector<std::pair<Spread *, std::function<double()>>> work, int minRounds,
                   int maxRounds) {
    for (int round = 0; round < maxRounds; ++round) {
        for (auto &[spread, run] : work) {
            const double ms = run();
            if (!std::isnan(ms)) spread->runs.push_back(ms);
        }
        if (round + 1 < minRounds) continue;
        bool settled = true;
        for (auto &[spread, run] : work)
            settled = settled && !spread->runs.empty() && spread->relativeSpread() <= 0.10;
        if (settled) break;
    }
}

// --- the tree, in memory and against parsing ----------------------------------------------------

// What a load gave, as one fingerprint: every node (depth, kind, title, path) in tree order,
// the values and the messages.
struct Fingerprint {
    uint64_t hash = TocTree::PathHashStart;
    size_t nodes = 0;
    void add(std::string_view s) {
        hash = TocTree::PathHash(hash, s);
        hash = TocTree::PathHash(hash, "\n");
    }
    bool operator==(const Fingerprint &o) const { return hash == o.hash && nodes == o.nodes; }
};

Fingerprint loadOnce(const std::string &folder, const std::string &cacheFolder, bool &fromCache,
                     double &ms) {
    Fingerprint f;
    FTocCatalog c;
    c.Directory = folder;
    c.CacheFolder = cacheFolder;
    std::vector<std::string> messages;
    c.OnMessage = [&messages](const std::string &m) { messages.push_back(m); };
    const auto t0 = Clock::now();
    const bool result = c.loadCatalog();
    ms = msSince(t0);
    fromCache = c.loadedFromCache();
    for (const TocNode *n = c.tree().first(); n; n = c.tree().next(n)) {
        f.add(std::to_string(n->level()) + (n->data()->Kind == nkItem ? "I" : "F") +
              std::to_string(n->imageIndex()));
        f.add(n->text());
        f.add(n->data()->Path());
        ++f.nodes;
    }
    f.add(c.Title + "|" + c.Home + "|" + c.EncodingName + "|" + std::to_string(c.Encoding) +
          (result ? "|ok" : "|stopped"));
    for (const std::string &m : messages)
        f.add(m);
    return f;
}

// The node as it was before: its title and its full path as strings of their own, its record
// and each child in blocks of their own.
struct OldRecord {
    virtual ~OldRecord() = default;
    int Kind = 1;
    std::string Path;
    void *TreeNode = nullptr;
};
struct OldNode {
    std::string text;
    int image = 0;
    std::unique_ptr<OldRecord> data;
    OldNode *parent = nullptr;
    int row = 0;
    std::vector<std::unique_ptr<OldNode>> children;
};

void buildOld(const TocTree &tree, std::vector<std::unique_ptr<OldNode>> &top) {
    std::vector<std::pair<const TocNode *, OldNode *>> path;
    for (const TocNode *n = tree.first(); n; n = tree.next(n)) {
        while (!path.empty() && path.back().first != n->parent())
            path.pop_back();
        auto node = std::make_unique<OldNode>();
        node->text = std::string(n->text());
        node->image = n->imageIndex();
        node->data = std::make_unique<OldRecord>();
        node->data->Kind = n->data()->Kind;
        node->data->Path = n->data()->Path();
        node->data->TreeNode = node.get();
        auto &siblings = path.empty() ? top : path.back().second->children;
        node->parent = path.empty() ? nullptr : path.back().second;
        node->row = static_cast<int>(siblings.size());
        siblings.push_back(std::move(node));
        path.emplace_back(n, siblings.back().get());
    }
}

int driver(const char *self, const std::string &folder) {
    bool ok = true;
    QTemporaryDir scratch;
    const std::string base = scratch.path().toStdString() + "/";
    const std::string warmBase = base + "warm/";
    const std::string emptyFolder = base + "empty/";
    platform::makeFolder(warmBase);
    platform::makeFolder(emptyFolder);
    const std::string emptyToc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TOC NAME=\"e\"/>\n";
    platform::writeWholeFileAtomic(emptyFolder + "toc.xml", emptyToc);
    // An hour old, so that the entry of the empty catalog is kept.
    const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ::utimensat(AT_FDCWD, (emptyFolder + "toc.xml").c_str(), old, 0);
    ::utimensat(AT_FDCWD, emptyFolder.c_str(), old, 0);

    // The load alone, and whether the cache gives what parsing gives.
    bool fromCache = false;
    double ms = 0;
    const Fingerprint parsed = loadOnce(folder, "", fromCache, ms);
    const Fingerprint making = loadOnce(folder, CatalogCacheFolder(warmBase), fromCache, ms);
    Spread parseLoad, cacheLoad;
    bool allCached = true;
    Fingerprint cached;
    for (int i = 0; i < 7; ++i) {
        loadOnce(folder, "", fromCache, ms);
        parseLoad.runs.push_back(ms);
        cached = loadOnce(folder, CatalogCacheFolder(warmBase), fromCache, ms);
        cacheLoad.runs.push_back(ms);
        allCached = allCached && fromCache;
    }
    std::printf("catalog %s: %zu nodes\n", folder.c_str(), parsed.nodes);
    const bool same = making == parsed && cached == parsed && allCached;
    std::printf("  differential: the load from the cache gives %s what parsing gives\n",
                same ? "exactly" : "NOT");
    ok = ok && same;
    std::printf("  load alone, parsed %s; from the cache %s\n", parseLoad.text().c_str(),
                cacheLoad.text().c_str());
    benchgoal::figure("catcache", "catalog load, cache against parse", cacheLoad.median(),
                      parseLoad.median(), "ms", cacheLoad.median() / parseLoad.median());

    // Memory per node: the tree now, against the layout it had, for the same nodes.
    double nowPerNode = 0, oldPerNode = 0, cachedPerNode = 0;
    {
        size_t nodes = 0;
        for (const bool useCache : {false, true}) {
            FTocCatalog c;
            c.Directory = folder;
            c.CacheFolder = useCache ? CatalogCacheFolder(warmBase) : std::string();
            c.OnMessage = [](const std::string &) {};
            benchmem::HeapGrowth grown;
            c.loadCatalog();
            nodes = parsed.nodes;
            (useCache ? cachedPerNode : nowPerNode) =
                static_cast<double>(grown.bytes()) / static_cast<double>(nodes);
            if (!useCache) {
                benchmem::HeapGrowth oldGrown;
                std::vector<std::unique_ptr<OldNode>> top;
                buildOld(c.tree(), top);
                oldPerNode = static_cast<double>(oldGrown.bytes()) / static_cast<double>(nodes);
            }
        }
    }
    std::printf("  memory of the loaded tree: %.0f bytes per node parsed, %.0f from the cache; "
                "the layout before (a full path string per node): %.0f\n",
                nowPerNode, cachedPerNode, oldPerNode);
    benchgoal::figure("catcache", "tree memory per node (before: full path per node)", nowPerNode,
                      oldPerNode, "B", nowPerNode / oldPerNode);

    // Whole processes.
    const std::string tool = std::string(LUMVEX_BIN_DIR) + "/lumvex-tool";
    const std::string rg = "/usr/bin/rg";
    const bool haveRg = ::access(rg.c_str(), X_OK) == 0;
    int fresh = 0;
    const auto freshBase = [&] {
        const std::string b = base + "fresh" + std::to_string(fresh++) + "/";
        platform::makeFolder(b);
        return b;
    };
    Spread startCached, startFirst, startPeer, titles, titlesFirst, titlesPeer, emptyCatalog,
        emptySearch, emptyPeer;
    // The entries the warm runs read.
    runProcess({self, "--start", warmBase, folder}, {}, true);
    runProcess({tool, "catalog", emptyFolder}, {"XDG_CACHE_HOME=" + warmBase}, false);
    const std::string needle = "\xE6\x98\x8E\xE6\x9C\x88"; // 明月
    measureRounds(
        {
            {&startCached,
             [&] {
                 return runProcess({self, "--start", warmBase, folder}, {}, true);
             }},
            {&startFirst,
             [&] {
                 return runProcess({self, "--start", freshBase(), folder}, {}, true);
             }},
            {&startPeer,
             [&] {
                 return runProcess({self, "--peer", folder}, {}, true);
             }},
            {&titles,
             [&] {
                 return runProcess({tool, "search", folder, needle}, {"XDG_CACHE_HOME=" + warmBase},
                                   false);
             }},
            {&titlesFirst,
             [&] {
                 return runProcess({tool, "search", folder, needle},
                                   {"XDG_CACHE_HOME=" + freshBase()}, false);
             }},
            {&titlesPeer,
             [&] {
                 return haveRg ? runProcess({rg, "-F", needle, folder + "toc.xml"}, {}, false)
                               : NAN;
             }},
            {&emptyCatalog,
             [&] {
                 return runProcess({tool, "catalog", emptyFolder}, {"XDG_CACHE_HOME=" + warmBase},
                                   false);
             }},
            {&emptySearch,
             [&] {
                 return runProcess({tool, "search", emptyFolder, needle},
                                   {"XDG_CACHE_HOME=" + warmBase}, false);
             }},
            {&emptyPeer,
             [&] {
                 return haveRg ? runProcess({rg, "-F", "x", emptyFolder + "toc.xml"}, {}, false)
                               : NAN;
             }},
        },
        5, 15);

    std::printf("  start to the first painted tree (whole processes, offscreen):\n"
                "    later start (from the cache) %s\n    first start (parse, make the entry) "
                "%s\n    Qt's kind (QXmlStreamReader, QTreeView over a lazy model) %s\n",
                startCached.text().c_str(), startFirst.text().c_str(), startPeer.text().c_str());
    std::printf("  lumvex-tool search DIR 明月 (titles): from the cache %s; first run %s; "
                "rg -F on toc.xml %s\n",
                titles.text().c_str(), titlesFirst.text().c_str(), titlesPeer.text().c_str());
    std::printf("  empty catalog: lumvex-tool catalog %s; lumvex-tool search %s; rg -F %s\n",
                emptyCatalog.text().c_str(), emptySearch.text().c_str(), emptyPeer.text().c_str());

    using benchgoal::Cmp;
    const double peer = startPeer.median();
    ok &= benchgoal::absoluteGoal("catcache", "later start to painted tree (cache)",
                                  startCached.median(), peer, "ms", Cmp::AtMost, 150, "Qt's kind");
    ok &= benchgoal::ratioGoal("catcache", "later start (cache) against Qt's kind",
                               startCached.median(), peer, "ms", startCached.median() / peer,
                               Cmp::AtMost, 0.3, "QXmlStreamReader+lazy QTreeView");
    ok &= benchgoal::ratioGoal("catcache", "first start (parse) against Qt's kind",
                               startFirst.median(), peer, "ms", startFirst.median() / peer,
                               Cmp::AtMost, 0.8, "QXmlStreamReader+lazy QTreeView");
    benchgoal::figure("catcache", "later start against first start", startCached.median(),
                      startFirst.median(), "ms", startCached.median() / startFirst.median());
    ok &= benchgoal::absoluteGoal("catcache", "tool search 明月 (titles, cache)", titles.median(),
                                  titlesPeer.median(), "ms", Cmp::AtMost, 50, "rg -F toc.xml");
    benchgoal::figure("catcache", "tool search 明月 (titles, first run)", titlesFirst.median(),
                      titlesPeer.median(), "ms", titlesFirst.median() / titlesPeer.median());
    ok &= benchgoal::absoluteGoal("catcache", "tool start, empty catalog (catalog)",
                                  emptyCatalog.median(), emptyPeer.median(), "ms", Cmp::AtMost, 5,
                                  "rg -F");
    ok &= benchgoal::absoluteGoal("catcache", "tool start, empty catalog (search)",
                                  emptySearch.median(), emptyPeer.median(), "ms", Cmp::AtMost, 5,
                                  "rg -F");
    std::printf("catcache: later start %.1f ms, first start %.1f ms, peer %.1f ms; titles %.1f ms; "
                "empty %.1f ms; %.0f bytes per node (before %.0f)\n",
                startCached.median(), startFirst.median(), peer, titles.median(),
                emptyCatalog.median(), nowPerNode, oldPerNode);
    return same ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::strcmp(argv[1], "--start") == 0)
        return childStart(3, argv[2], platform::withTrailingSlash(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "--peer") == 0)
        return childPeer(3, platform::withTrailingSlash(argv[2]));
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_catcache FOLDER\n");
        return 2;
    }
    const std::string folder = platform::withTrailingSlash(argv[1]);
    if (!platform::fileExists(folder + "toc.xml")) {
        std::fprintf(stderr, "catcache: no catalog in %s\n", folder.c_str());
        return 1;
    }
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = '\0';
    int argc0 = 1;
    char name[] = "bench_catcache";
    char *argv0[] = {name, nullptr};
    QCoreApplication app(argc0, argv0);
    return driver(self, folder);
}
