/*
 * Builds and owns a tree of nodes whose memory, strings and folder parts sit in blocks that are
 * released together. Adding a node takes three steps: a slot in the last node block, its strings
 * in the tree's storage, then a link that gives it a row under its parent and tells the observer.
 * Marks split these steps, so a batch can be made first and then linked or dropped. A path is put
 * together from the folder chain and the name on demand, and a lookup by path uses a sorted hash
 * index, rebuilt after nodes have been linked or cleared.
 */
#include "catanode.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Nodes come in blocks that grow to this many: a small catalog takes a little, a collection of
// 400,000 texts about a hundred blocks.
constexpr size_t MaxNodeBlock = 4096;
// Each further block doubles the last one's capacity, so without reservations the sizes run 16,
// 32, 64 and so on up to 4096, then stay there.
constexpr size_t FirstNodeBlock = 16;
// Strings share blocks of this size; a longer one gets a block of its own.
constexpr size_t StringBlock = 64 * 1024;
constexpr size_t FolderBlock = 256;

} // namespace

void TocBytesFree::operator()(void *p) const noexcept {
    std::free(p);
}

// A size of 0 still asks for one byte, because malloc(0) may return null and would look like a
// failure. The memory is aligned for any ordinary type, which lets addBlock treat it as an array
// of nodes.
TocBytes TocAllocateBytes(size_t size) {
    void *p = std::malloc(std::max<size_t>(size, 1));
    if (!p) throw std::bad_alloc();
    return TocBytes(static_cast<char *>(p));
}

// Filled from the back, since the chain runs from the innermost folder outwards. With "books/"
// above "vol1/" the length is 11: "vol1/" is written at 6, then "books/" at 0.
std::string TocFolder::path() const {
    std::string out(m_length, '\0');
    size_t end = m_length;
    for (const TocFolder *f = this; f; f = f->m_parent) {
        end -= f->m_partSize;
        // An empty part may have a null pointer, which must not be passed to memcpy even with a
        // size of 0.
        if (f->m_partSize) std::memcpy(out.data() + end, f->m_part, f->m_partSize);
    }
    return out;
}

size_t FNode::PathLength() const {
    return (m_folder ? m_folder->length() : 0) + m_nameSize;
}

std::string FNode::Path() const {
    std::string out(PathLength(), '\0');
    size_t end = out.size() - m_nameSize;
    if (m_nameSize) std::memcpy(out.data() + end, m_name, m_nameSize);
    for (const TocFolder *f = m_folder; f; f = f->parent()) {
        const std::string_view part = f->part();
        end -= part.size();
        if (!part.empty()) std::memcpy(out.data() + end, part.data(), part.size());
    }
    return out;
}

// Compares piece by piece from the end without building the path. The length test comes first and
// is what keeps the subtractions below from wrapping under zero.
bool FNode::PathEquals(std::string_view path) const {
    if (path.size() != PathLength()) return false;
    size_t end = path.size() - m_nameSize;
    if (path.substr(end) != PathName()) return false;
    for (const TocFolder *f = m_folder; f; f = f->parent()) {
        const std::string_view part = f->part();
        end -= part.size();
        if (path.substr(end, part.size()) != part) return false;
    }
    return true;
}

int TocNode::level() const {
    int n = 0;
    for (const TocNode *p = m_parent; p; p = p->m_parent)
        ++n;
    return n;
}

TocNode *TocNode::child(int row) const {
    return row >= 0 && static_cast<uint32_t>(row) < m_childCount ? m_children[row] : nullptr;
}

// The result depends only on the bytes in order, not on where they are split: hashing "a.txt" from
// the state left by "vol1/" equals hashing "vol1/a.txt" at once. The index relies on this.
uint64_t TocTree::PathHash(uint64_t state, std::string_view bytes) {
    // FNV-1a: byte by byte, so that it goes on from a folder over a name.
    for (const char c : bytes) {
        state ^= static_cast<unsigned char>(c);
        state *= 0x100000001b3ULL;
    }
    return state;
}

TocTree::TocTree() = default;

TocTree::~TocTree() {
    if (m_observer) m_observer->treeDestroyed();
    // Cleared so that the clear below sends no further notices to an observer already told of the
    // destruction.
    m_observer = nullptr;
    clear();
}

std::string_view TocTree::store(std::string_view bytes) {
    if (bytes.empty()) return {};
    // The limit is 16 KB. A string that shares is never longer than that, so less than 16 KB is
    // left unused at the end of a block when the next one is started.
    if (bytes.size() > StringBlock / 4) {
        // A block of its own, so that the shared one goes on filling.
        TocBytes own = TocAllocateBytes(bytes.size());
        std::memcpy(own.get(), bytes.data(), bytes.size());
        // Taken before the move, which leaves own empty; the bytes themselves stay where they are.
        const char *at = own.get();
        keepStorage(std::move(own), bytes.size());
        return {at, bytes.size()};
    }
    if (m_storage.empty() || m_storage.back().capacity - m_storage.back().used < bytes.size()) {
        Storage s;
        s.bytes = TocAllocateBytes(StringBlock);
        s.capacity = StringBlock;
        m_storage.push_back(std::move(s));
    }
    Storage &s = m_storage.back();
    char *at = s.bytes.get() + s.used;
    std::memcpy(at, bytes.data(), bytes.size());
    s.used += bytes.size();
    return {at, bytes.size()};
}

void TocTree::keepStorage(TocBytes bytes, size_t size) {
    m_kept.push_back(std::move(bytes));
    m_keptBytes += size;
}

const TocFolder *TocTree::addFolder(const TocFolder *parent, std::string_view part) {
    return addStoredFolder(parent, store(part));
}

// Keeps the view's pointer as it is, so the bytes must live until the clear. Folders sit in fixed
// arrays, so their addresses hold while the list of blocks grows. Length and hash build on the
// parent's, which must therefore be complete already.
const TocFolder *TocTree::addStoredFolder(const TocFolder *parent, std::string_view part) {
    if (m_foldersUsed == m_folderCapacity) {
        m_folderBlocks.push_back(std::make_unique<TocFolder[]>(FolderBlock));
        m_foldersUsed = 0;
        m_folderCapacity = FolderBlock;
    }
    TocFolder *f = &m_folderBlocks.back()[m_foldersUsed++];
    f->m_parent = parent;
    f->m_part = part.data();
    f->m_partSize = static_cast<uint32_t>(part.size());
    f->m_length = static_cast<uint32_t>((parent ? parent->length() : 0) + part.size());
    f->m_hash = PathHash(parent ? parent->m_hash : PathHashStart, part);
    return f;
}

void TocTree::addBlock(size_t capacity) {
    NodeBlock b;
    b.bytes = TocAllocateBytes(capacity * sizeof(TocNode));
    b.nodes = reinterpret_cast<TocNode *>(b.bytes.get());
    b.capacity = capacity;
    m_blocks.push_back(std::move(b));
}

// Any room left in the current block is given up when a new one is added, since newNode looks only
// at the last block.
void TocTree::reserveNodes(size_t count) {
    if (m_blocks.empty() || m_blocks.back().capacity - m_blocks.back().used < count)
        addBlock(count);
}

TocNode *TocTree::newNode() {
    if (m_blocks.empty() || m_blocks.back().used == m_blocks.back().capacity)
        addBlock(m_blocks.empty() ? FirstNodeBlock
                                  : std::min(MaxNodeBlock, m_blocks.back().capacity * 2));
    NodeBlock &b = m_blocks.back();
    // Made where it is first needed, so that each page of the block is written once. The nodes
    // own nothing their destructor frees (clear frees their children): a block goes whole.
    return new (&b.nodes[b.used++]) TocNode();
}

// A position rather than a pointer, so it also works before any block exists. With a full last
// block of 16 at index 0 it gives {0, 16}, and the nodes that follow start in block 1.
TocTree::Mark TocTree::mark() const {
    if (m_blocks.empty()) return {};
    return {m_blocks.size() - 1, m_blocks.back().used};
}

// The node knows its parent, but the parent does not count it yet: it has no row and cannot be
// reached by walking the tree until link runs.
TocNode *TocTree::makeNode(TocNode *parent, std::string_view text, int imageIndex, ENodeKind kind,
                           const TocFolder *folder, std::string_view name) {
    TocNode *node = newNode();
    const std::string_view t = store(text);
    const std::string_view n = store(name);
    node->m_text = t.data();
    node->m_textSize = static_cast<uint32_t>(t.size());
    node->m_image = imageIndex;
    node->m_parent = parent;
    node->m_data.Kind = kind;
    node->m_data.TreeNode = node;
    node->m_data.m_folder = folder;
    node->m_data.m_name = n.data();
    node->m_data.m_nameSize = static_cast<uint32_t>(n.size());
    return node;
}

// Expects node->m_parent to be set, and must run just once per node, since each call appends it
// again.
void TocTree::link(TocNode *node) {
    TocNode *parent = node->m_parent;
    const uint32_t row = parent ? parent->m_childCount : static_cast<uint32_t>(m_top.size());
    if (m_observer) m_observer->nodeAboutToBeAdded(parent, static_cast<int>(row));
    node->m_row = row;
    if (!parent) {
        m_top.push_back(node);
    } else {
        // Room for a power of two of children: full when the count is one.
        if ((row & (row - 1)) == 0) {
            // Rows 0, 1, 2 and 4 grow the array to 1, 2, 4 and 8 places; row 3 fits in the room
            // made at row 2.
            const size_t room = row == 0 ? 1 : size_t{row} * 2;
            void *grown = std::realloc(parent->m_children, room * sizeof(TocNode *));
            if (!grown) throw std::bad_alloc();
            parent->m_children = static_cast<TocNode **>(grown);
        }
        parent->m_children[row] = node;
        ++parent->m_childCount;
    }
    m_byPathValid = false;
    ++m_size;
    if (m_observer) m_observer->nodeAdded(node);
}

TocNode *TocTree::addChild(TocNode *parent, std::string_view text, int imageIndex, ENodeKind kind,
                           const TocFolder *folder, std::string_view name) {
    TocNode *node = makeNode(parent, text, imageIndex, kind, folder, name);
    link(node);
    return node;
}

// Nothing is copied here: text and name must point at bytes that the tree keeps until it is
// cleared.
TocNode *TocTree::addStoredChild(TocNode *parent, std::string_view text, int imageIndex,
                                 ENodeKind kind, const TocFolder *folder, std::string_view name) {
    TocNode *node = newNode();
    node->m_text = text.data();
    node->m_textSize = static_cast<uint32_t>(text.size());
    node->m_image = imageIndex;
    node->m_parent = parent;
    node->m_data.Kind = kind;
    node->m_data.TreeNode = node;
    node->m_data.m_folder = folder;
    node->m_data.m_name = name.data();
    node->m_data.m_nameSize = static_cast<uint32_t>(name.size());
    link(node);
    return node;
}

TocNode *TocTree::addChild(TocNode *parent, std::string_view text, int imageIndex, ENodeKind kind,
                           std::string_view path) {
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path becomes the
    // name. For an item "vol1/a.txt" the cut is 5.
    const size_t cut = kind == nkFolder ? path.size() : path.rfind('/') + 1;
    const std::string_view folder = path.substr(0, cut);
    // The last root has no parent, so its part is its whole path and comparing that is enough.
    // Items of one folder added in a row share one record.
    if (!m_lastRoot || m_lastRoot->part() != folder) m_lastRoot = addFolder(nullptr, folder);
    return addChild(parent, text, imageIndex, kind, m_lastRoot, path.substr(cut));
}

// Only makeNode may have been used since the mark: a node that addChild made after it is already
// linked and would be linked a second time.
void TocTree::adoptFrom(Mark from) {
    for (size_t b = from.block; b < m_blocks.size(); ++b) {
        NodeBlock &block = m_blocks[b];
        for (size_t i = b == from.block ? from.used : 0; i < block.used; ++i)
            link(&block.nodes[i]);
    }
}

// To be called instead of adoptFrom, not after it, as linked nodes would leave pointers to dropped
// slots in the tree. The block of the mark is kept and its slots are filled again.
void TocTree::dropFrom(Mark from) {
    // Nodes not yet in the tree own nothing; their strings stay in the storage until the clear.
    if (m_blocks.empty()) return;
    m_blocks.resize(std::min(m_blocks.size(), from.block + 1));
    m_blocks.back().used = std::min(m_blocks.back().used, from.used);
}

// An unchanged index returns early, so the observer hears of real changes only. The path index
// stays valid, as images play no part in it.
void TocTree::setImageIndex(TocNode *node, int imageIndex) {
    if (!node || node->m_image == imageIndex) return;
    node->m_image = imageIndex;
    if (m_observer) m_observer->imageIndexChanged(node);
}

void TocTree::clear() {
    if (m_top.empty() && m_blocks.empty() && m_storage.empty() && m_kept.empty() &&
        m_folderBlocks.empty())
        return;
    // Nodes made but never linked are released without notice, since the observer was not told of
    // them.
    const bool tell = !m_top.empty();
    if (tell && m_observer) m_observer->treeAboutToBeCleared();
    m_byPath.clear();
    m_byPath.shrink_to_fit();
    m_byPathValid = false;
    m_top.clear();
    m_top.shrink_to_fit();
    m_size = 0;
    // The child arrays come from realloc and hang on the nodes, so they are freed while the node
    // blocks still exist. Going through the blocks in a flat loop needs no recursion.
    for (NodeBlock &b : m_blocks)
        for (size_t i = 0; i < b.used; ++i)
            std::free(b.nodes[i].m_children);
    m_blocks.clear();
    m_storage.clear();
    m_kept.clear();
    m_keptBytes = 0;
    m_folderBlocks.clear();
    m_foldersUsed = m_folderCapacity = 0;
    m_lastRoot = nullptr;
    if (tell && m_observer) m_observer->treeCleared();
}

TocNode *TocTree::topLevel(int row) const {
    return row >= 0 && row < topLevelCount() ? m_top[static_cast<size_t>(row)] : nullptr;
}

int TocTree::childCount(const TocNode *parent) const {
    return parent ? parent->childCount() : topLevelCount();
}

TocNode *TocTree::child(const TocNode *parent, int row) const {
    return parent ? parent->child(row) : topLevel(row);
}

// Goes down to the first child if there is one, otherwise climbs until an ancestor has a following
// sibling. It relies on child returning null for a row past the end.
TocNode *TocTree::next(const TocNode *node) const {
    if (!node) return nullptr;
    if (node->m_childCount > 0) return node->m_children[0];
    for (const TocNode *n = node; n; n = n->m_parent) {
        if (TocNode *sibling = child(n->m_parent, n->row() + 1)) return sibling;
    }
    return nullptr;
}

// Child arrays are counted by the room they hold, worked out from the count as link grows them: 5
// children occupy 8 places.
size_t TocTree::memoryUsed() const {
    size_t bytes = m_top.capacity() * sizeof(TocNode *);
    for (const NodeBlock &b : m_blocks) {
        bytes += b.capacity * sizeof(TocNode);
        for (size_t i = 0; i < b.used; ++i)
            if (b.nodes[i].m_childCount)
                bytes += std::bit_ceil(b.nodes[i].m_childCount) * sizeof(TocNode *);
    }
    for (const Storage &s : m_storage)
        bytes += s.capacity;
    bytes += m_keptBytes;
    bytes += m_folderBlocks.size() * FolderBlock * sizeof(TocFolder);
    return bytes;
}

void TocTree::buildPathIndex() const {
    m_byPath.clear();
    for (TocNode *n = first(); n; n = next(n)) {
        const FNode &d = n->m_data;
        m_byPath.emplace_back(
            PathHash(d.m_folder ? d.m_folder->m_hash : PathHashStart, d.PathName()), n);
    }
    // Stable: nodes of one hash stay in tree order, so the first whose path matches is the
    // first in the tree.
    std::stable_sort(m_byPath.begin(), m_byPath.end(),
                     [](const auto &l, const auto &r) { return l.first < r.first; });
    m_byPathValid = true;
}

// A binary search finds the first entry with the hash, then PathEquals decides among all entries
// sharing it, because different paths can have equal hashes.
TocNode *TocTree::findByPath(std::string_view path) const {
    if (!m_byPathValid) buildPathIndex();
    const uint64_t h = PathHash(PathHashStart, path);
    auto it = std::lower_bound(m_byPath.begin(), m_byPath.end(), h,
                               [](const auto &entry, uint64_t key) { return entry.first < key; });
    for (; it != m_byPath.end() && it->first == h; ++it)
        if (it->second->m_data.PathEquals(path)) return it->second;
    return nullptr;
}
