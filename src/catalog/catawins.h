#pragma once
// The reading windows the catalog window has opened and that are still open: the one record of
// which window shows which node, which file and which tab, with the lookups its users make. A
// link, a bookmark or a restored window finds its window by path and a node its window by node,
// without walking the tree or the tab strip; the main window's commands find the window behind
// a tab. A window enters when it is made and leaves when it closes or is destroyed; before a
// reload frees the nodes, the node side is dropped and the windows stay as windows of no node.
//
// A tab names its window through its Tag (the tab data, set by the window itself); the registry
// turns that into the reading window, so no caller casts a tab's window back.

#include "reader/readingwindow.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct FNode;
class QTabBar;

class FOpenWindows {
public:
    FOpenWindows();
    ~FOpenWindows();
    FOpenWindows(const FOpenWindows &) = delete;
    FOpenWindows &operator=(const FOpenWindows &) = delete;

    // Records a window just made for node (null: a file no node holds), showing its FileName.
    // A window already recorded, or one without a widget, is not recorded again.
    void Add(FReadingWindow *window, FNode *node);
    // Forgets a window; gives the node it showed (null for none, or for a window not recorded).
    // The window is named as its tab names it, so that one already destroyed can be forgotten
    // by the pointer taken while it lived.
    FNode *Remove(const FTabWindow *window);
    // Forgets every window.
    void Clear();

    // The node's window, or null.
    FReadingWindow *ByNode(const FNode *node) const;
    // The node a window shows, or null.
    FNode *NodeOf(const FTabWindow *window) const;
    // Of the windows showing exactly path, the one whose tab comes first in tabs; null when none
    // has a tab there.
    FReadingWindow *ByPath(const std::string &path, const QTabBar &tabs) const;
    // The window behind tab index of tabs, or null (no such tab, or its Tag names no window
    // recorded here).
    FReadingWindow *ByTab(const QTabBar &tabs, int index) const;

    // Every window lets go of its node; gives those that had one.
    std::vector<FReadingWindow *> ForgetNodes();

    // The windows in the order they were opened, oldest first; with a node only, or all.
    std::vector<FReadingWindow *> WindowsWithNodes() const;
    std::vector<FReadingWindow *> Windows() const;

private:
    struct Entry {
        FReadingWindow *window;
        // Null once the window's widget is gone: such an entry is found by nothing.
        QPointer<QWidget> widget;
        FNode *node;
        std::string path;
    };
    Entry *entryOf(const FTabWindow *window) const;
    FReadingWindow *live(const Entry *entry) const;

    // In opening order.
    std::vector<std::unique_ptr<Entry>> m_entries;
    std::unordered_map<const FTabWindow *, Entry *> m_byWindow;
    std::unordered_map<const FNode *, Entry *> m_byNode;
    std::unordered_multimap<std::string, Entry *> m_byPath;
};
