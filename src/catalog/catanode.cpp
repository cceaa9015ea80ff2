#include "catanode.h"

#include <algorithm>
#include <functional>

int TocNode::level() const {
    int n = 0;
    for (const TocNode *p = m_parent; p; p = p->m_parent)
        ++n;
    return n;
}

TocNode *TocNode::child(int row) const {
    return row >= 0 && row < childCount() ? m_children[static_cast<size_t>(row)].get() : nullptr;
}

TocTree::~TocTree() {
    if (m_observer) m_observer->treeDestroyed();
    m_observer = nullptr;
    clear();
}

TocNode *TocTree::addChild(TocNode *parent, std::string text, int imageIndex,
                           std::unique_ptr<FNode> data) {
    auto &siblings = parent ? parent->m_children : m_top;
    const int row = static_cast<int>(siblings.size());
    if (m_observer) m_observer->nodeAboutToBeAdded(parent, row);
    auto node = std::make_unique<TocNode>();
    node->m_text = std::move(text);
    node->m_image = imageIndex;
    node->m_data = std::move(data);
    if (node->m_data) node->m_data->TreeNode = node.get();
    node->m_parent = parent;
    node->m_row = row;
    TocNode *const added = node.get();
    siblings.push_back(std::move(node));
    m_byPathValid = false;
    if (m_observer) m_observer->nodeAdded(added);
    return added;
}

void TocTree::setImageIndex(TocNode *node, int imageIndex) {
    if (!node || node->m_image == imageIndex) return;
    node->m_image = imageIndex;
    if (m_observer) m_observer->imageIndexChanged(node);
}

void TocTree::clear() {
    if (m_top.empty()) return;
    if (m_observer) m_observer->treeAboutToBeCleared();
    m_byPath.clear();
    m_byPath.shrink_to_fit();
    m_byPathValid = false;
    // Flatten first: destroying a node with its children would recurse once per level.
    std::vector<std::unique_ptr<TocNode>> all = std::move(m_top);
    m_top.clear();
    for (size_t i = 0; i < all.size(); ++i) {
        std::vector<std::unique_ptr<TocNode>> kids = std::move(all[i]->m_children);
        for (auto &k : kids)
            all.push_back(std::move(k));
    }
    all.clear();
    if (m_observer) m_observer->treeCleared();
}

TocNode *TocTree::topLevel(int row) const {
    return row >= 0 && row < topLevelCount() ? m_top[static_cast<size_t>(row)].get() : nullptr;
}

int TocTree::childCount(const TocNode *parent) const {
    return parent ? parent->childCount() : topLevelCount();
}

TocNode *TocTree::child(const TocNode *parent, int row) const {
    return parent ? parent->child(row) : topLevel(row);
}

TocNode *TocTree::next(const TocNode *node) const {
    if (!node) return nullptr;
    if (!node->m_children.empty()) return node->m_children.front().get();
    for (const TocNode *n = node; n; n = n->m_parent) {
        if (TocNode *sibling = child(n->m_parent, n->m_row + 1)) return sibling;
    }
    return nullptr;
}

void TocTree::buildPathIndex() const {
    m_byPath.clear();
    const std::hash<std::string_view> hash;
    for (TocNode *n = first(); n; n = next(n))
        if (n->m_data) m_byPath.emplace_back(hash(n->m_data->Path), n);
    // Stable: nodes of one hash stay in tree order, so the first whose path matches is the
    // first in the tree.
    std::stable_sort(m_byPath.begin(), m_byPath.end(),
                     [](const auto &l, const auto &r) { return l.first < r.first; });
    m_byPathValid = true;
}

TocNode *TocTree::findByPath(std::string_view path) const {
    if (!m_byPathValid) buildPathIndex();
    const size_t h = std::hash<std::string_view>()(path);
    auto it = std::lower_bound(m_byPath.begin(), m_byPath.end(), h,
                               [](const auto &entry, size_t key) { return entry.first < key; });
    for (; it != m_byPath.end() && it->first == h; ++it)
        if (it->second->m_data->Path == path) return it->second;
    return nullptr;
}
