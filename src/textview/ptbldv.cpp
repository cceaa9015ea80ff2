// TPrintableDV and TDVPrint: the page layout's life with its source, and the component.
#include "ptbldv.h"

#include "docview.h"

#include <QPrinter>

namespace textview {

TPrintableDV::TPrintableDV(QObject *parent) : QObject(parent) {}

TPrintableDV::~TPrintableDV() {
    QObject::disconnect(m_sourceGone);
}

void TPrintableDV::SetPrinter(QPrinter *printer) {
    // Always made anew: a printer at the same address may be another object by now.
    m_printer = printer;
    m_printerTarget.reset();
}

void TPrintableDV::SetPageMeasurer(std::unique_ptr<TDVMeasurer> measurer) {
    m_pageMeasurer = std::move(measurer);
}

TDVPrintTarget &TPrintableDV::target() {
    if (m_target) return *m_target;
    if (!m_printerTarget) {
        QPrinter *p = m_printer;
        if (!p) {
            if (!m_defaultPrinter)
                m_defaultPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
            p = m_defaultPrinter.get();
        }
        m_printerTarget = std::make_unique<TDVQPrinterTarget>(*p);
    }
    return *m_printerTarget;
}

void TPrintableDV::AssignSource(TDocView &source) {
    TDVPrintAppearance a;
    a.Style = source.Style();
    a.BackgroundBitmap = source.BackgroundBitmap();
    a.BackgroundStyle = source.BackgroundStyle();
    // The printout keeps the line spacing the reader chose; the formatter scales it.
    a.LineSpace = source.LineSpace;
    a.PunctBreak = source.PunctBreak;
    AssignDocument(source.Document(), a, &source);
}

void TPrintableDV::AssignDocument(const TDVDocument &doc, const TDVPrintAppearance &appearance,
                                  QObject *owner) {
    dropSource();
    m_doc = &doc;
    m_style = appearance.Style;
    m_backgroundBitmap = appearance.BackgroundBitmap;
    m_backgroundStyle = appearance.BackgroundStyle;
    LineSpace = appearance.LineSpace;
    PunctBreak = appearance.PunctBreak;
    // By the time destroyed() arrives the owner's document is gone: the pages and the layout
    // that name it go too.
    if (owner) m_sourceGone = connect(owner, &QObject::destroyed, this, [this] { dropSource(); });
    m_backgroundValid = false;
}

void TPrintableDV::Clear() {
    m_layout.Clear();
    m_state = TDVFormatState();
    Pages.clear();
}

void TPrintableDV::dropSource() {
    QObject::disconnect(m_sourceGone);
    m_doc = &m_noDocument;
    Clear();
}

void TPrintableDV::raiseFormatting(int page, TDVPrintingStep step) {
    if (OnFormatting) OnFormatting(this, page, step);
}

void TPrintableDV::raiseSending(int page, TDVPrintingStep step) {
    if (OnSendingToPrinter) OnSendingToPrinter(this, page, step);
}

bool TPrintableDV::Print(const std::string &title, int copies, bool collate) {
    return PrintPages(1, GetPagesCount(), title, copies, collate);
}

// --- the component ---

TDVPrint::TDVPrint(QObject *owner) : QObject(owner) {}

TDVPrint::~TDVPrint() = default;

void TDVPrint::SetMargins(int leftMM, int topMM, int rightMM, int bottomMM) {
    m_view.LeftMarginMM = leftMM;
    m_view.TopMarginMM = topMM;
    m_view.RightMarginMM = rightMM;
    m_view.BottomMarginMM = bottomMM;
}

void TDVPrint::AssignSource(TDocView *view) {
    if (view) m_view.AssignSource(*view);
}

void TDVPrint::Clear() {
    m_view.Clear();
    PagesCount = 0;
}

int TDVPrint::FormatPages(unsigned displayOptions) {
    m_view.DisplayOptions = displayOptions;
    m_view.OnFormatting = OnFormatting;
    PagesCount = 0;
    PagesCount = m_view.FormatPages();
    return PagesCount;
}

bool TDVPrint::Print(const std::string &title, int copies, bool collate) {
    m_view.OnSendingToPrinter = OnSendingToPrinter;
    return m_view.Print(title, copies, collate);
}

bool TDVPrint::PrintPages(int firstPage, int lastPage, const std::string &title, int copies,
                          bool collate) {
    m_view.OnSendingToPrinter = OnSendingToPrinter;
    return m_view.PrintPages(firstPage, lastPage, title, copies, collate);
}

void TDVPrint::MakePreview(int pageNo, QImage &bitmap) {
    m_view.MakePreview(pageNo, bitmap);
}

} // namespace textview
