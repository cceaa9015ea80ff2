/*
 * Keeps one owned entry per open reading window, with indexes of plain pointers into those entries
 * by window, by node and by path. Add stores the entry before indexing it, and Remove takes it out
 * of the indexes before freeing it, so that none is left pointing at freed memory. An entry can
 * outlast its window's widget until Remove or Clear; the lookups treat such an entry as absent.
 */
#include "catawins.h"

#include "reader/tabwindow.h"

#include <QTabBar>

#include <algorithm>
#include <climits>

FOpenWindows::FOpenWindows() = default;

FOpenWindows::~FOpenWindows() = default;

FOpenWindows::Entry *FOpenWindows::entryOf(const FTabWindow *window) const {
    const auto it = m_byWindow.find(window);
    return it == m_byWindow.end() ? nullptr : it->second;
}

FReadingWindow *FOpenWindows::live(const Entry *entry) const {
    return entry && entry->widget ? entry->window : nullptr;
}

void FOpenWindows::Add(FReadingWindow *window, FNode *node) {
    if (!window || !window->Widget() || entryOf(window)) return;
    // The path is taken once, here: the entry stays filed under this name, and Remove relies on
    // finding it there.
    auto entry = std::make_unique<Entry>(Entry{window, window->Widget(), node, window->FileName()});
    Entry *e = entry.get();
    m_entries.push_back(std::move(entry));
    m_byWindow.emplace(window, e);
    // A node has one window: the catalog window brings an open one forward instead of making
    // another.
    if (node) m_byNode[node] = e;
    m_byPath.emplace(e->path, e);
}

FNode *FOpenWindows::Remove(const FTabWindow *window) {
    Entry *e = entryOf(window);
    if (!e) return nullptr;
    FNode *const node = e->node;
    m_byWindow.erase(window);
    if (node) {
        // A later Add for the same node replaces the index entry, so it is erased only while it
        // still names this window's entry.
        if (const auto it = m_byNode.find(node); it != m_byNode.end() && it->second == e)
            m_byNode.erase(it);
    }
    // Other windows may share the path, so the match is by entry. The loop ends at the erase,
    // which invalidates the iterator.
    for (auto [it, end] = m_byPath.equal_range(e->path); it != end; ++it) {
        if (it->second == e) {
            m_byPath.erase(it);
            break;
        }
    }
    // This frees the entry; the node was copied out above for that reason.
    m_entries.erase(std::find_if(m_entries.begin(), m_entries.end(),
                                 [e](const std::unique_ptr<Entry> &p) { return p.get() == e; }));
    return node;
}

void FOpenWindows::Clear() {
    m_byWindow.clear();
    m_byNode.clear();
    m_byPath.clear();
    m_entries.clear();
}

FReadingWindow *FOpenWindows::ByNode(const FNode *node) const {
    const auto it = node ? m_byNode.find(node) : m_byNode.end();
    return it == m_byNode.end() ? nullptr : live(it->second);
}

FNode *FOpenWindows::NodeOf(const FTabWindow *window) const {
    const Entry *e = entryOf(window);
    return e && e->widget ? e->node : nullptr;
}

FReadingWindow *FOpenWindows::ByPath(const std::string &path, const QTabBar &tabs) const {
    // Nearly always one window; several only when a file is open both through a node and as a
    // window of its own (its node came with a later catalog).
    FReadingWindow *first = nullptr;
    int firstTab = INT_MAX;
    for (auto [it, end] = m_byPath.equal_range(path); it != end; ++it) {
        FReadingWindow *w = live(it->second);
        if (!w || w->TabSheet() != &tabs) continue;
        // With matching windows at tabs 3 and 1, the first sets firstTab to 3 and the second
        // replaces it, whatever order the map gives.
        if (const int i = w->TabIndex(); i >= 0 && i < firstTab) {
            first = w;
            firstTab = i;
        }
    }
    return first;
}

FReadingWindow *FOpenWindows::ByTab(const QTabBar &tabs, int index) const {
    if (index < 0 || index >= tabs.count()) return nullptr;
    const FTabWindow *tab = TabWindow(tabs, index);
    const auto it = tab ? m_byWindow.find(tab) : m_byWindow.end();
    return it == m_byWindow.end() ? nullptr : live(it->second);
}

std::vector<FReadingWindow *> FOpenWindows::ForgetNodes() {
    std::vector<FReadingWindow *> had;
    for (const auto &e : m_entries) {
        if (!e->node) continue;
        // A window whose widget is gone loses its node too but is not reported.
        if (e->widget) had.push_back(e->window);
        e->node = nullptr;
    }
    m_byNode.clear();
    return had;
}

std::vector<FReadingWindow *> FOpenWindows::WindowsWithNodes() const {
    std::vector<FReadingWindow *> out;
    for (const auto &e : m_entries)
        if (e->node && e->widget) out.push_back(e->window);
    return out;
}

std::vector<FReadingWindow *> FOpenWindows::Windows() const {
    std::vector<FReadingWindow *> out;
    for (const auto &e : m_entries)
        if (e->widget) out.push_back(e->window);
    return out;
}
