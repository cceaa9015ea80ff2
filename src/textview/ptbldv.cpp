// TDVPrint: the component that prints a view's document on a printer.
#include "ptbldv.h"

#include "docview.h"

#include <QPrinter>
#include <QWidget>

namespace textview {

TDVPrint::TDVPrint(QObject *owner) : QObject(owner) {}

// Defined here, where QPrinter is a complete type: the header only declares it, and the unique_ptr
// to the default printer needs the full type to delete it.
TDVPrint::~TDVPrint() = default;

void TDVPrint::SetMargins(int leftMM, int topMM, int rightMM, int bottomMM) {
    m_view.LeftMarginMM = leftMM;
    m_view.TopMarginMM = topMM;
    m_view.RightMarginMM = rightMM;
    m_view.BottomMarginMM = bottomMM;
}

void TDVPrint::SetPrinter(QPrinter *printer) {
    // Always made anew: a printer at the same address may be another object by now.
    m_printer = printer;
    m_printerTarget.reset();
}

// Picks the target in order: the one given to SetPrintTarget, else one on the chosen printer, else
// one on the default printer. The printer's target is kept between calls until SetPrinter drops
// it.
TPrintableDV &TDVPrint::onTarget() {
    TDVPrintTarget *t = m_target;
    if (!t) {
        if (!m_printerTarget) {
            QPrinter *p = m_printer;
            if (!p) {
                if (!m_defaultPrinter)
                    m_defaultPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
                p = m_defaultPrinter.get();
            }
            m_printerTarget = std::make_unique<TDVQPrinterTarget>(*p);
        }
        t = m_printerTarget.get();
    }
    m_view.SetPrintTarget(t);
    return m_view;
}

void TDVPrint::AssignSource(TDocView *view) {
    if (!view) return;
    m_view.AssignDocument(view->Document(), view->ViewState(), view,
                          [](QWidget *w) { return w ? w->size() : QSize(); });
}

void TDVPrint::Clear() {
    m_view.Clear();
    PagesCount = 0;
}

int TDVPrint::FormatPages(unsigned displayOptions) {
    TPrintableDV &v = onTarget();
    v.DisplayOptions = displayOptions;
    v.OnFormatting = OnFormatting;
    // Zeroed first so that a formatting callback, or a caller after an exception, sees no count
    // from the earlier layout.
    PagesCount = 0;
    PagesCount = v.FormatPages();
    return PagesCount;
}

bool TDVPrint::Print(const std::string &title, int copies, bool collate) {
    TPrintableDV &v = onTarget();
    // Handed over at each call, so a handler assigned since the last one takes effect.
    v.OnSendingToPrinter = OnSendingToPrinter;
    return v.Print(title, copies, collate);
}

bool TDVPrint::PrintPages(int firstPage, int lastPage, const std::string &title, int copies,
                          bool collate) {
    TPrintableDV &v = onTarget();
    v.OnSendingToPrinter = OnSendingToPrinter;
    return v.PrintPages(firstPage, lastPage, title, copies, collate);
}

// Unlike formatting and printing, a preview does not go through onTarget, so the layout keeps
// whatever target it already has.
void TDVPrint::MakePreview(int pageNo, QImage &bitmap) {
    m_view.MakePreview(pageNo, bitmap);
}

} // namespace textview
