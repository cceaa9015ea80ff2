#include "catanode.h"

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
