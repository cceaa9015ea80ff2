#pragma once
// The catalog tree: one node per catalog root, folder and text, each with its title, its image
// index and the FNode record that says what it stands for. The catalog's tree control draws it
// and follows its notifications; the command-line tool prints it.
//
// A collection has hundreds of thousands of nodes, so the tree keeps them compact: nodes live in
// blocks of the tree's own and go together when it is cleared; titles and names sit in the
// tree's string storage; and a node's path is its folder (a chain of folder parts shared by every
// node in it) and its own name, put together when asked for.
//
// The loader builds the tree on the user-interface thread. The search thread reads node texts
// and FNode Kind and Path while it walks; the window must not load or clear during a search.
// Image indexes change on the user-interface thread only, and the search does not read them.
// Which reading window shows a node is the catalog window's to know (its FOpenWindows), not
// the node's.

#include "reader/tocentry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TocNode;
class TocTree;

// Bytes from the C heap, left unset, for the tree's blocks: nodes are made in them where they
// are needed, so that each page is written once.
struct TocBytesFree {
    void operator()(void *p) const noexcept;
};
using TocBytes = std::unique_ptr<char[], TocBytesFree>;
TocBytes TocAllocateBytes(size_t size);

enum ENodeKind : int { nkFolder = 1, nkItem = 2 };

// Indexes into the catalog image list.
enum : int { imgFolder = 0, imgItem = 1, imgOpenItem = 2 };

// A folder of the tree's paths: the folder it lies in and its own part ("vol1/"). The first
// folder of a chain holds the whole folder it starts from, the catalog folder as given.
class TocFolder {
public:
    const TocFolder *parent() const { return m_parent; }
    std::string_view part() const { return {m_part, m_partSize}; }
    // The length of the whole path.
    size_t length() const { return m_length; }
    std::string path() const;

private:
    friend class TocTree;
    const TocFolder *m_parent = nullptr;
    const char *m_part = nullptr;
    uint32_t m_partSize = 0;
    uint32_t m_length = 0;
    // The path's hash (TocTree::PathHash), continued from the parent's over the part.
    uint64_t m_hash = 0;
};

// A reading window sees its node only as an FTocEntry, so the reader never holds the catalog's
// type.
struct FNode : FTocEntry {
    ENodeKind Kind = nkFolder;
    TocNode *TreeNode = nullptr;

    // nkFolder: the folder, ending in '/'; nkItem: the full path of the text file. Fixed once the
    // node is in the tree: the tree's index by path reads it.
    std::string Path() const;
    // The path in its two parts: the folder, and the rest (empty for a folder node).
    const TocFolder *PathFolder() const { return m_folder; }
    std::string_view PathName() const { return {m_name, m_nameSize}; }
    size_t PathLength() const;
    bool PathEquals(std::string_view path) const;

    bool IsFolder() const override { return Kind == nkFolder; }
    std::string EntryPath() const override { return Path(); }

private:
    friend class TocTree;
    const TocFolder *m_folder = nullptr;
    const char *m_name = nullptr;
    uint32_t m_nameSize = 0;
};

class TocNode {
public:
    std::string_view text() const { return {m_text, m_textSize}; }
    int imageIndex() const { return m_image; }
    // Never null: every node has its record.
    FNode *data() const { return &m_data; }
    // Null for a top-level node.
    TocNode *parent() const { return m_parent; }
    // The position among the parent's children (or the top-level nodes).
    int row() const { return static_cast<int>(m_row); }
    // 0 for a top-level node.
    int level() const;
    int childCount() const { return static_cast<int>(m_childCount); }
    TocNode *child(int row) const;

private:
    friend class TocTree;
    const char *m_text = nullptr;
    uint32_t m_textSize = 0;
    int32_t m_image = imgFolder;
    TocNode *m_parent = nullptr;
    // Room for the children grows by powers of two, so the count alone says how much there is.
    TocNode **m_children = nullptr;
    uint32_t m_childCount = 0;
    uint32_t m_row = 0;
    mutable FNode m_data;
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
    TocTree();
    ~TocTree();
    TocTree(const TocTree &) = delete;
    TocTree &operator=(const TocTree &) = delete;

    // A folder of the tree's paths: part appended to parent's path (parent null: part is the
    // whole folder). part ends in '/'. Copied into the tree; lives until the tree is cleared.
    const TocFolder *addFolder(const TocFolder *parent, std::string_view part);

    // Appends a node after the parent's last child (parent null: at the top level), whose
    // path is folder + name (name empty for a folder node). Text and name are copied.
    TocNode *addChild(TocNode *parent, std::string_view text, int imageIndex, ENodeKind kind,
                      const TocFolder *folder, std::string_view name = {});
    // The same with the path whole: split after its last '/' (a folder path is all folder).
    TocNode *addChild(TocNode *parent, std::string_view text, int imageIndex, ENodeKind kind,
                      std::string_view path);

    // Nodes made now and added later, for a loader that must be able to take back what it
    // made: makeNode gives a node of the parent that is not in the tree yet; adoptFrom adds
    // every node made since the mark, in the order they were made (a parent before its
    // children), with the observer told of each as addChild would; dropFrom forgets them.
    struct Mark {
        size_t block = 0, used = 0;
    };
    Mark mark() const;
    TocNode *makeNode(TocNode *parent, std::string_view text, int imageIndex, ENodeKind kind,
                      const TocFolder *folder, std::string_view name);
    void adoptFrom(Mark from);
    void dropFrom(Mark from);

    void setImageIndex(TocNode *node, int imageIndex);
    // Removes every node, folder and string at once. No depth of nesting can exhaust the stack.
    void clear();

    bool isEmpty() const { return m_top.empty(); }
    // The nodes in the tree.
    size_t size() const { return m_size; }
    int topLevelCount() const { return static_cast<int>(m_top.size()); }
    TocNode *topLevel(int row) const;
    // Tree order (a node, then its children in order, then its next sibling): the first node,
    // and the node after the given one; null past the last.
    TocNode *first() const { return m_top.empty() ? nullptr : m_top.front(); }
    TocNode *next(const TocNode *node) const;
    // Children of parent, or the top-level nodes when parent is null.
    int childCount(const TocNode *parent) const;
    TocNode *child(const TocNode *parent, int row) const;

    // The first node in tree order whose FNode Path is exactly path, or null. A lookup in an
    // index by path, made at the first lookup after the tree changed (a load then costs nothing
    // more, and links, bookmarks and restored windows do not walk the tree each). On the
    // user-interface thread only: the lookup may build the index.
    TocNode *findByPath(std::string_view path) const;

    // Bytes the tree holds for its nodes, folders and strings (the room reserved included).
    size_t memoryUsed() const;
    // Room for the next count nodes in one block, for a loader that knows how many come.
    void reserveNodes(size_t count);

    // Not owned; null for none.
    void setObserver(TocTreeObserver *observer) { m_observer = observer; }

    // The hash of a path the index uses, over its bytes in order, so that a folder's hash goes
    // on over the names in it.
    static uint64_t PathHash(uint64_t state, std::string_view bytes);
    static constexpr uint64_t PathHashStart = 0xcbf29ce484222325ULL;

private:
    friend class FCatalogImage;

    // Keeps bytes alive with the tree, for strings that already lie in them.
    void keepStorage(TocBytes bytes, size_t size);
    // A copy of bytes in the tree's storage.
    std::string_view store(std::string_view bytes);
    // The same as addFolder and addChild for part, text and name already in the tree's storage.
    const TocFolder *addStoredFolder(const TocFolder *parent, std::string_view part);
    TocNode *addStoredChild(TocNode *parent, std::string_view text, int imageIndex, ENodeKind kind,
                            const TocFolder *folder, std::string_view name);
    TocNode *newNode();
    void link(TocNode *node);
    void buildPathIndex() const;

    // Nodes are made in a block as they are needed; a block's room beyond used holds none.
    struct NodeBlock {
        TocBytes bytes;
        TocNode *nodes = nullptr;
        size_t used = 0, capacity = 0;
    };
    void addBlock(size_t capacity);
    std::vector<NodeBlock> m_blocks;
    struct Storage {
        TocBytes bytes;
        size_t used = 0, capacity = 0;
    };
    std::vector<Storage> m_storage;
    // Strings too long to share a block, and bytes handed over whole.
    std::vector<TocBytes> m_kept;
    size_t m_keptBytes = 0;
    std::vector<std::unique_ptr<TocFolder[]>> m_folderBlocks;
    size_t m_foldersUsed = 0, m_folderCapacity = 0;
    // The chain root made last by the whole-path addChild, reused while paths stay in it.
    const TocFolder *m_lastRoot = nullptr;

    std::vector<TocNode *> m_top;
    size_t m_size = 0;
    TocTreeObserver *m_observer = nullptr;
    // Hashes of the nodes' paths with their nodes, sorted by hash. Made by findByPath, dropped
    // by any change.
    mutable std::vector<std::pair<uint64_t, TocNode *>> m_byPath;
    mutable bool m_byPathValid = false;
};
