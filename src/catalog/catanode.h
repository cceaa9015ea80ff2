#pragma once
// The catalog tree: one node per catalog root, folder and text, each with its title, its image
// index and the FNode record that says what it stands for. The catalog's tree control draws it
// and follows its notifications; the command-line tool prints it.
//
// The loader builds the tree on the user-interface thread. The search thread reads node texts
// and FNode Kind and Path while it walks; the window must not load or clear during a search.
// Image indexes change on the user-interface thread only, and the search does not read them.
// Which reading window shows a node is the catalog window's to know (its FOpenWindows), not
// the node's.

#include "reader/tocentry.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TocNode;

enum ENodeKind : int { nkFolder = 1, nkItem = 2 };

// Indexes into the catalog image list.
enum : int { imgFolder = 0, imgItem = 1, imgOpenItem = 2 };

// A reading window sees its node only as an FTocEntry, so the reader never holds the catalog's
// type.
struct FNode : FTocEntry {
    ENodeKind Kind = nkFolder;
    // nkFolder: the folder, ending in '/'; nkItem: the full path of the text file. Fixed once the
    // node is in the tree: the tree's index by path reads it.
    std::string Path;
    TocNode *TreeNode = nullptr;

    bool IsFolder() const override { return Kind == nkFolder; }
    const std::string &EntryPath() const override { return Path; }
};

class TocNode {
public:
    const std::string &text() const { return m_text; }
    int imageIndex() const { return m_image; }
    FNode *data() const { return m_data.get(); }
    // Null for a top-level node.
    TocNode *parent() const { return m_parent; }
    // The position among the parent's children (or the top-level nodes).
    int row() const { return m_row; }
    // 0 for a top-level node.
    int level() const;
    int childCount() const { return static_cast<int>(m_children.size()); }
    TocNode *child(int row) const;

private:
    friend class TocTree;
    std::string m_text;
    int m_image = imgFolder;
    std::unique_ptr<FNode> m_data;
    TocNode *m_parent = nullptr;
    int m_row = 0;
    std::vector<std::unique_ptr<TocNode>> m_children;
};

// What a view over the tree needs to hear, in the order it needs it.
class TocTreeObserver {
public:
    virtual ~TocTreeObserver() = default;
    // parent is null for a top-level node; row is where the node will be.
    virtual void nodeAboutToBeAdded(TocNode *parent, int row) = 0;
    virtual void nodeAdded(TocNode *node) = 0;
    virtual void treeAboutToBeCleared() = 0;
    virtual void treeCleared() = 0;
    virtual void imageIndexChanged(TocNode *node) = 0;
    // The tree is being destroyed; its nodes go without further notice.
    virtual void treeDestroyed() {}
};

class TocTree {
public:
    TocTree() = default;
    ~TocTree();
    TocTree(const TocTree &) = delete;
    TocTree &operator=(const TocTree &) = delete;

    // Appends a node after the parent's last child (parent null: at the top level). The node
    // owns the record, whose TreeNode is set to the new node.
    TocNode *addChild(TocNode *parent, std::string text, int imageIndex,
                      std::unique_ptr<FNode> data);
    void setImageIndex(TocNode *node, int imageIndex);
    // Removes every node. Works without recursion, so no depth of nesting can exhaust the stack.
    void clear();

    bool isEmpty() const { return m_top.empty(); }
    int topLevelCount() const { return static_cast<int>(m_top.size()); }
    TocNode *topLevel(int row) const;
    // Tree order (a node, then its children in order, then its next sibling): the first node,
    // and the node after the given one; null past the last.
    TocNode *first() const { return m_top.empty() ? nullptr : m_top.front().get(); }
    TocNode *next(const TocNode *node) const;
    // Children of parent, or the top-level nodes when parent is null.
    int childCount(const TocNode *parent) const;
    TocNode *child(const TocNode *parent, int row) const;

    // The first node in tree order whose FNode Path is exactly path, or null. A lookup in an
    // index by path, made at the first lookup after the tree changed (a load then costs nothing
    // more, and links, bookmarks and restored windows do not walk the tree each). On the
    // user-interface thread only: the lookup may build the index.
    TocNode *findByPath(std::string_view path) const;

    // Not owned; null for none.
    void setObserver(TocTreeObserver *observer) { m_observer = observer; }

private:
    void buildPathIndex() const;

    std::vector<std::unique_ptr<TocNode>> m_top;
    TocTreeObserver *m_observer = nullptr;
    // Hashes of the nodes' paths with their nodes, sorted by hash: smaller than a hash table of
    // the paths for a tree of 400,000 nodes. Made by findByPath, dropped by any change.
    mutable std::vector<std::pair<size_t, TocNode *>> m_byPath;
    mutable bool m_byPathValid = false;
};
