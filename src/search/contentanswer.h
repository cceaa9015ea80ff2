#pragma once
// A quicker source of a content search's hits than reading every file, which the search thread
// asks first: it either gives every hit, in tree order and exactly as the walk would, or
// declines before giving any, and the thread walks the tree as ever.

#include <atomic>
#include <functional>
#include <string>

struct FNode;
class TocTree;

class FContentAnswer {
public:
    virtual ~FContentAnswer() = default;
    // Called on the search thread. onHit takes a hit and the text around its first occurrence
    // (empty unless wantContext); answering ends early once stop is set. False: declined.
    virtual bool Answer(const TocTree &tree, const std::string &text, int encoding, bool fold,
                        bool wantContext, const std::atomic<bool> &stop,
                        const std::function<void(FNode *node, std::string context)> &onHit) = 0;
};
