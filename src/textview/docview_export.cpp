// Export of the document to HTML and plain text.
#include "docview.h"

namespace textview {

// Placeholders until the writers are plugged in.
bool TDocView::SaveHTML(const std::string &, const std::string &, const std::string &, unsigned) {
    return false;
}
bool TDocView::SaveText(const std::string &, int) { return false; }

} // namespace textview
