// TPrintableDV and TDVPrint: the printing view's life with its source, and the component.
#include "ptbldv.h"

#include <QPrinter>
#include <QResizeEvent>

namespace textview {

TPrintableDV::TPrintableDV(QWidget *parent) : TDocView(parent) {
    SetSharedItems(true);
    setFrameStyle(QFrame::NoFrame);
    SetVScrollVisible(false);
    hide();
}

TPrintableDV::~TPrintableDV() {
    QObject::disconnect(m_sourceGone);
}

void TPrintableDV::resizeEvent(QResizeEvent *e) {
    TDVScroller::resizeEvent(e);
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
    dropSource();
    ShareLinesFrom(source);
    SetStyle(source.Style());
    SetBackBitmap(source.BackgroundBitmap());
    SetBackgroundStyle(source.BackgroundStyle());
    // The printout keeps the line spacing the reader chose; the formatter scales it.
    LineSpace = source.LineSpace;
    m_source = &source;
    // By the time destroyed() arrives the source's items are gone: the pages and the layout
    // that name them go too.
    m_sourceGone = connect(&source, &QObject::destroyed, this, [this] { dropSource(); });
    m_backgroundValid = false;
}

void TPrintableDV::dropSource() {
    QObject::disconnect(m_sourceGone);
    m_source = nullptr;
    // Switching the sharing off and on again lets go of the borrowed list without touching it.
    SetSharedItems(false);
    SetSharedItems(true);
    Pages.clear();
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

TDVPrint::TDVPrint(QWidget *owner) : QObject(owner), m_view(new TPrintableDV(owner)) {}

TDVPrint::~TDVPrint() {
    // With an owner the view goes with the owner's window; without one it is ours.
    if (m_view && !m_view->parent()) delete m_view.data();
}

void TDVPrint::SetMargins(int leftMM, int topMM, int rightMM, int bottomMM) {
    m_view->LeftMarginMM = leftMM;
    m_view->TopMarginMM = topMM;
    m_view->RightMarginMM = rightMM;
    m_view->BottomMarginMM = bottomMM;
}

void TDVPrint::AssignSource(TDocView *view) {
    if (view) m_view->AssignSource(*view);
}

void TDVPrint::Clear() {
    m_view->Clear();
    m_view->Pages.clear();
    PagesCount = 0;
}

int TDVPrint::FormatPages(unsigned displayOptions) {
    m_view->DisplayOptions = displayOptions;
    m_view->OnFormatting = OnFormatting;
    PagesCount = 0;
    PagesCount = m_view->FormatPages();
    return PagesCount;
}

bool TDVPrint::Print(const std::string &title, int copies, bool collate) {
    m_view->OnSendingToPrinter = OnSendingToPrinter;
    return m_view->Print(title, copies, collate);
}

bool TDVPrint::PrintPages(int firstPage, int lastPage, const std::string &title, int copies,
                          bool collate) {
    m_view->OnSendingToPrinter = OnSendingToPrinter;
    return m_view->PrintPages(firstPage, lastPage, title, copies, collate);
}

void TDVPrint::MakePreview(int pageNo, QImage &bitmap) {
    m_view->MakePreview(pageNo, bitmap);
}

} // namespace textview
