#include "ptbldv.h"

#include <QImage>

namespace textview {

// Placeholders until printing is built: they keep the interface the reading window calls.
TPrintableDV::TPrintableDV(QWidget *parent) : TDocView(parent) {
    SetSharedItems(true);
    hide();
}
int TPrintableDV::FormatPages() { return 0; }
void TPrintableDV::DrawPage(int, QPainter &) {}
void TPrintableDV::PrintPages(int, int, const std::string &, int, bool) {}
void TPrintableDV::Print(const std::string &title, int copies, bool collate) {
    PrintPages(1, static_cast<int>(Pages.size()), title, copies, collate);
}

TDVPrint::TDVPrint(QWidget *owner) : QObject(owner), m_view(new TPrintableDV(owner)) {}
void TDVPrint::SetMargins(int leftMM, int topMM, int rightMM, int bottomMM) {
    m_view->LeftMarginMM = leftMM;
    m_view->TopMarginMM = topMM;
    m_view->RightMarginMM = rightMM;
    m_view->BottomMarginMM = bottomMM;
}
void TDVPrint::AssignSource(TDocView *view) {
    m_view->ShareLinesFrom(*view);
    m_view->SetStyle(view->Style());
    m_view->SetBackBitmap(view->BackgroundBitmap());
    m_view->SetBackgroundStyle(view->BackgroundStyle());
}
void TDVPrint::Clear() { m_view->Clear(); }
int TDVPrint::FormatPages(unsigned displayOptions) {
    m_view->DisplayOptions = displayOptions;
    m_view->OnFormatting = OnFormatting;
    PagesCount = m_view->FormatPages();
    return PagesCount;
}
void TDVPrint::Print(const std::string &title, int copies, bool collate) {
    m_view->OnSendingToPrinter = OnSendingToPrinter;
    m_view->Print(title, copies, collate);
}
void TDVPrint::PrintPages(int firstPage, int lastPage, const std::string &title, int copies,
                          bool collate) {
    m_view->OnSendingToPrinter = OnSendingToPrinter;
    m_view->PrintPages(firstPage, lastPage, title, copies, collate);
}
void TDVPrint::MakePreview(int, QImage &) {}

} // namespace textview
