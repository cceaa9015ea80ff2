#pragma once
// The printing layout, widget-free: a page layout that borrows a document, lays it out again for
// a printing target's page and resolution with the formatter, breaks it into pages at row
// boundaries and draws each page onto any canvas. A page is the screen's own painting
// (DrawDrawLine) shifted to the page, scaled to the canvas and clipped to the text area; what
// printing adds is only the page's furniture (its background) and the page breaks. The source's
// document, layout and controls are only read. The component on a printer is TDVPrint
// (ptbldv.h); the command-line tool prints through a PDF target (dvpdftarget.h) with no widget.

#include "dvdocument.h"
#include "dvformat.h"
#include "dvlayout.h"
#include "dvmeasure.h"
#include "dvpainter.h"
#include "dvstyle.h"
#include "dvview.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QPainter;

namespace textview {

class TPrintableDV;

enum TDVPrintingStep { dvpsStarting, dvpsProceeding, dvpsFinished };
using TDVPrintingEvent =
    std::function<void(TPrintableDV *sender, int pageCompleted, TDVPrintingStep)>;

class EStyleNotAssigned : public std::runtime_error {
public:
    EStyleNotAssigned()
        : std::runtime_error("Style of printable TDocView component is not assigned") {}
};

class EInvalidPageNo : public std::runtime_error {
public:
    EInvalidPageNo() : std::runtime_error("Invalid page number is specified for printing") {}
};

struct TDVPageInfo {
    int StartY = 0;        // document y, in printer pixels, where the page's content begins
    int StartDrawLine = 0; // the page's first draw line

    void Assign(const TDVPageInfo &source) { *this = source; }
    bool operator==(const TDVPageInfo &) const = default;
};

// What printing needs of a printer. A QPrinter (TDVQPrinterTarget, ptbldv.h) and a PDF file
// (TDVPdfTarget) are two; tests put a recording stand-in here.
class TDVPrintTarget {
public:
    virtual ~TDVPrintTarget() = default;

    // Pixels per inch of the page.
    virtual int ResolutionX() const = 0;
    virtual int ResolutionY() const = 0;
    // The printable part of the page, in pixels at that resolution and in whole millimetres.
    virtual QSize PagePixels() const = 0;
    virtual QSize PageMillimetres() const = 0;

    // Whether the printer makes copies itself; its copy settings, kept over a job.
    virtual bool MakesCopies() const = 0;
    virtual int CopyCount() const = 0;
    virtual bool CollateCopies() const = 0;
    virtual void SetCopies(int count, bool collate) = 0;

    // A job: begin (the first page is open), new page, end; abort ends it without printing
    // what was drawn, wherever the printer can. Begin, NewPage and End report failure.
    virtual bool BeginJob(const std::string &title) = 0;
    virtual bool NewPage() = 0;
    virtual QPainter &PagePainter() = 0;
    virtual bool EndJob() = 0;
    virtual void AbortJob() = 0;
};

// The page margins in printer pixels, from the millimetre margins.
struct TDVPageMargins {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Its settings (line spacing, punctuation rule, margins in screen pixels, display options) are
// the layout's own, as a view's: AssignDocument takes the source's line spacing and punctuation
// rule, FormatPages the display options; the margins stay the printout's.
class TPrintableDV : public QObject, public TDVViewSettings {
    Q_OBJECT
public:
    explicit TPrintableDV(QObject *parent = nullptr);
    ~TPrintableDV() override;

    int LeftMarginMM = 20, RightMarginMM = 20, TopMarginMM = 20, BottomMarginMM = 20;
    std::vector<TDVPageInfo> Pages;
    TDVPrintingEvent OnFormatting;
    TDVPrintingEvent OnSendingToPrinter;

    // What the pages are laid out for and printed on (not owned); none: nothing is laid out and
    // nothing printed.
    void SetPrintTarget(TDVPrintTarget *target) { m_target = target; }
    // What the pages are measured with; null: Qt's fonts at the target's resolution. Tests put
    // exact metrics here, with the printer's resolution as the device's.
    void SetPageMeasurer(std::unique_ptr<TDVMeasurer> measurer);

    // Borrows doc, shown through view: its style, a copy of its background, its line spacing and
    // punctuation rule. The document is dropped when owner (whose document it is) goes away, so
    // nothing is read from it afterwards; no owner: the caller keeps doc alive. controlSize
    // gives the size of a control item's control (none: 0 x 0).
    void AssignDocument(const TDVDocument &doc, const TDVViewState &view, QObject *owner,
                        std::function<QSize(QWidget *)> controlSize = {});
    // Empties the layout and the pages; the borrowed document stays.
    void Clear();

    const TDVDocument &Document() const { return *m_doc; }
    const std::vector<TLineInfo> &Items() const { return m_doc->Items(); }
    int GetLineCount() const { return m_doc->Count(); }
    const TDVLayout &Layout() const { return m_layout; }
    const std::vector<TDrawLineInfo> &DrawLines() const { return m_layout.DrawLines; }
    const TScreenAndDevice &ScreenAndDevice() const { return m_state.SaD; }
    int TextWidth() const { return m_state.TextWidth; }
    TDVStyle *Style() const { return m_style.data(); }
    void SetStyle(TDVStyle *style) { m_style = style; }
    const QImage &BackgroundBitmap() const { return m_backgroundBitmap; }
    TBackgroundStyle BackgroundStyle() const { return m_backgroundStyle; }

    int FormatPages();
    int GetPagesCount() const { return static_cast<int>(Pages.size()); }
    // The text area (printer pixels) and the margins around it, from the last FormatPages.
    int PageWidth() const { return m_pageWidth; }
    int PageHeight() const { return m_pageHeight; }
    const TDVPageMargins &MarginsPx() const { return m_marginsPx; }

    // Draws page pageNo (from 1) onto any canvas: a printer page, a preview image.
    void DrawPage(int pageNo, QPainter &canvas);
    // False when there is no target or it could not begin, turn or end the job. An exception
    // while pages are drawn aborts the job before it reaches the caller.
    bool PrintPages(int firstPage, int lastPage, const std::string &title, int copies,
                    bool collate);
    bool Print(const std::string &title, int copies, bool collate);
    // The whole page, margins included, at screen resolution into bitmap (resized as needed).
    void MakePreview(int pageNo, QImage &bitmap);

private:
    void checkPage(int pageNo) const;
    void formatForTarget(TDVPrintTarget &t);
    void breakPages();
    void raiseFormatting(int page, TDVPrintingStep step);
    void raiseSending(int page, TDVPrintingStep step);
    const QImage &pageBackground();
    void dropSource();

    TDVPrintTarget *m_target = nullptr;
    std::unique_ptr<TDVMeasurer> m_pageMeasurer;
    // Qt's fonts at the target's resolution when no measurer is given: the pages are measured
    // with them and drawn in them.
    std::unique_ptr<TDVMeasurer> m_qtFonts;
    TDVMeasurer *m_fonts = nullptr;
    const TDVDocument m_noDocument;
    const TDVDocument *m_doc = &m_noDocument;
    std::function<QSize(QWidget *)> m_controlSize;
    QPointer<TDVStyle> m_style;
    QImage m_backgroundBitmap;
    TBackgroundStyle m_backgroundStyle = bsNoBitmap;
    TDVLayout m_layout;
    TDVFormatState m_state;
    QMetaObject::Connection m_sourceGone;
    int m_pageWidth = 0, m_pageHeight = 0;
    TDVPageMargins m_marginsPx;
    // Every page has the same background, so it is made once: a printer then keeps one copy.
    QImage m_background;
    bool m_backgroundValid = false;
};

} // namespace textview
