// Selection: its bounds, its text and the clipboard.
#include "docview.h"

namespace textview {

// Placeholders until selection is built: they keep the interface the reading window calls.
void TDocView::SetSelText(int startDrawLine, int endDrawLine, int startPos, int endPos) {
    SelStartNo = startDrawLine;
    SelEndNo = endDrawLine;
    SelStartOffs = startPos;
    SelEndOffs = endPos;
    viewport()->update();
}
void TDocView::SelectAll() {}
bool TDocView::SelectionExists() const { return false; }
void TDocView::GetSelBounds(int &startNo, int &endNo, int &startOffs, int &endOffs) const {
    startNo = endNo = -1;
    startOffs = endOffs = 0;
}
std::string TDocView::GetSelText() const { return {}; }
void TDocView::CopyText() {}
void TDocView::StoreSelBounds(int &, int &, int &, int &) const {}
void TDocView::RestoreSelBounds(int, int, int, int) {}
void TDocView::FindItemForSel(int, int, int &drawLine, int &pos) const {
    drawLine = -1;
    pos = 0;
}
int TDocView::FindItemAtPos(int, int) const { return -1; }
bool TDocView::FindClickedWord(std::string &, int &) const { return false; }
void TDocView::InvalidateJumpRect(int) {}

} // namespace textview
