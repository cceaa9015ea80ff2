// TPrintableDV: its life with its source, laying the document out for the target, breaking it
// into pages, and the print job.
#include "dvprintable.h"

#include "dvqtmeasure.h"

#include <algorithm>

namespace textview {

TPrintableDV::TPrintableDV(QObject *parent) : QObject(parent) {}

TPrintableDV::~TPrintableDV() {
    QObject::disconnect(m_sourceGone);
}

void TPrintableDV::SetPageMeasurer(std::unique_ptr<TDVMeasurer> measurer) {
    m_pageMeasurer = std::move(measurer);
    // The pages are drawn with what they were measured with: a new measurer needs a new layout.
    m_fonts = nullptr;
}

void TPrintableDV::AssignDocument(const TDVDocument &doc, const TDVViewState &view, QObject *owner,
                                  std::function<QSize(QWidget *)> controlSize) {
    dropSource();
    m_doc = &doc;
    m_style = view.Style;
    m_backgroundBitmap = view.BackgroundBitmap;
    m_backgroundStyle = view.BackgroundStyle;
    // The printout keeps the line spacing the reader chose; the formatter scales it.
    LineSpace = view.Settings.LineSpace;
    PunctBreak = view.Settings.PunctBreak;
    m_controlSize = std::move(controlSize);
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

void TPrintableDV::checkPage(int pageNo) const {
    if (!Style()) throw EStyleNotAssigned();
    if (pageNo < 1 || pageNo > GetPagesCount()) throw EInvalidPageNo();
}

void TPrintableDV::formatForTarget(TDVPrintTarget &t) {
    const int px = std::max(1, t.ResolutionX()), py = std::max(1, t.ResolutionY());
    const QSize page = t.PagePixels();
    const QSize mm = t.PageMillimetres();
    // A negative margin would print outside the printable page and counts as none, and so do
    // margins that leave no room for text: a printout of one character per page helps nobody.
    // The cut to ten metres keeps the sums below from overflowing.
    const auto sane = [](int mm) { return std::clamp(mm, 0, 10000); };
    int left = sane(LeftMarginMM), right = sane(RightMarginMM);
    int top = sane(TopMarginMM), bottom = sane(BottomMarginMM);
    // MulDiv(mm, 5, 127) is the millimetres in whole inches, rounded.
    m_pageWidth = page.width() - px * MulDiv(left + right, 5, 127);
    m_pageHeight = page.height() - py * MulDiv(top + bottom, 5, 127);
    if (m_pageWidth < 1) {
        left = right = 0;
        m_pageWidth = std::max(1, page.width());
    }
    if (m_pageHeight < 1) {
        top = bottom = 0;
        m_pageHeight = std::max(1, page.height());
    }
    // A page without a size in millimetres has no margins rather than a division by zero.
    const auto perMM = [](int margin, int pixels, int millimetres) {
        return millimetres > 0 ? std::max(0, MulDiv(margin, pixels, millimetres)) : 0;
    };
    m_marginsPx.Left = perMM(left, page.width(), mm.width());
    m_marginsPx.Top = perMM(top, page.height(), mm.height());
    m_marginsPx.Right = perMM(right, page.width(), mm.width());
    m_marginsPx.Bottom = perMM(bottom, page.height(), mm.height());

    m_fonts = m_pageMeasurer.get();
    if (!m_fonts) {
        if (!m_qtFonts || m_qtFonts->DevicePpiX() != px || m_qtFonts->DevicePpiY() != py)
            m_qtFonts = std::make_unique<TDVQtMeasurer>(px, py, TDVQtMeasurer::ScreenLogicalPpiX(),
                                                        TDVQtMeasurer::ScreenLogicalPpiY());
        m_fonts = m_qtFonts.get();
    }
    // Laid out into this printout's own lists: the source's layout, link numbers and controls
    // stay as they are.
    FormatDocument(*m_doc, *Style(), *m_fonts, TDVPageFormat(*this, m_pageWidth, m_controlSize),
                   m_layout, m_state);
}

int TPrintableDV::FormatPages() {
    if (!Style()) throw EStyleNotAssigned();
    raiseFormatting(0, dvpsStarting);
    Pages.clear();
    if (!m_target) return 0;
    formatForTarget(*m_target);
    m_backgroundValid = false;
    if (DrawLines().empty()) return 0;
    Pages.push_back({0, 0});
    raiseFormatting(0, dvpsProceeding);
    breakPages();
    const int count = GetPagesCount();
    raiseFormatting(count, dvpsProceeding);
    raiseFormatting(count, dvpsFinished);
    return count;
}

void TPrintableDV::breakPages() {
    const auto &lines = DrawLines();
    const int n = static_cast<int>(lines.size());
    const int pageHeight = m_pageHeight;
    int i = 0;
    while (i < n) {
        const TDVPageInfo current = Pages.back();
        if (lines[i].Bottom() <= current.StartY + pageHeight) {
            ++i;
            continue;
        }
        // Back to the start of draw line i's row: the earliest draw line reached while the one
        // before still ends below draw line i's top.
        const int top = lines[i].Top;
        int j = i;
        while (j > 0 && lines[j - 1].Bottom() > top)
            --j;
        // A row taller than a page keeps the page to itself. A row that reaches back above the
        // page's first draw line (a cell standing inside a taller picture's row) would start
        // an earlier page again and never end: the walk moves on past that first line too.
        if (j <= current.StartDrawLine) j = current.StartDrawLine + 1;
        if (j >= n) break;
        const int bottom = lines[j].Bottom();
        int startY = lines[j].Top;
        for (int k = j + 1; k < n && lines[k].Top < bottom; ++k)
            startY = std::min(startY, lines[k].Top);
        raiseFormatting(GetPagesCount(), dvpsProceeding);
        Pages.push_back({startY, j});
        i = j;
    }
}

bool TPrintableDV::PrintPages(int firstPage, int lastPage, const std::string &title, int copies,
                              bool collate) {
    if (!Style()) throw EStyleNotAssigned();
    // An empty range (last = first - 1, the whole of an empty document) prints an empty job.
    if (firstPage < 1 || lastPage > GetPagesCount() || firstPage > lastPage + 1)
        throw EInvalidPageNo();
    copies = std::max(1, copies);
    if (!m_target) return false;
    TDVPrintTarget &t = *m_target;

    raiseSending(0, dvpsStarting);
    const int oldCount = t.CopyCount();
    const bool oldCollate = t.CollateCopies();
    int runs = copies;
    if (t.MakesCopies()) {
        t.SetCopies(copies, collate);
        runs = 1;
    } else {
        t.SetCopies(1, oldCollate);
    }
    const auto finish = [&] {
        t.SetCopies(oldCount, oldCollate);
        raiseSending(0, dvpsFinished);
    };

    if (!t.BeginJob(title)) {
        finish();
        return false;
    }
    const long long pages = lastPage - firstPage + 1;
    const long long sheets = pages * runs;
    try {
        for (long long k = 0; k < sheets; ++k) {
            const int page = firstPage + static_cast<int>(collate ? k % pages : k / runs);
            DrawPage(page, t.PagePainter());
            raiseSending(page, dvpsProceeding);
            if (k + 1 < sheets && !t.NewPage()) {
                t.AbortJob();
                finish();
                return false;
            }
        }
    } catch (...) {
        // No job is left open behind an error, whoever raised it.
        t.AbortJob();
        t.SetCopies(oldCount, oldCollate);
        try {
            raiseSending(0, dvpsFinished);
        } catch (...) {
        }
        throw;
    }
    const bool ended = t.EndJob();
    finish();
    return ended;
}

} // namespace textview
