#pragma once
// Printing: a page layout that borrows the source's document, lays it out again for the
// printer's page and resolution with the widget-free formatter, breaks it into pages at row
// boundaries and draws each page onto any canvas. No widget is involved; the source's document,
// layout and controls are only read. It lives beside the view for the printer (QPrinter) alone.

#include "dvdocument.h"
#include "dvformat.h"
#include "dvlayout.h"
#include "dvmeasure.h"
#include "dvpainter.h"
#include "dvstyle.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QPainter;
class QPrinter;

namespace textview {

class TDocView;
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

// What printing needs of a printer. Production wraps a QPrinter (TDVQPrinterTarget); tests put a
// recording stand-in here.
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

// The printing target on a QPrinter, which it does not own.
class TDVQPrinterTarget : public TDVPrintTarget {
public:
    explicit TDVQPrinterTarget(QPrinter &printer);
    ~TDVQPrinterTarget() override;

    int ResolutionX() const override;
    int ResolutionY() const override;
    QSize PagePixels() const override;
    QSize PageMillimetres() const override;
    bool MakesCopies() const override;
    int CopyCount() const override;
    bool CollateCopies() const override;
    void SetCopies(int count, bool collate) override;
    bool BeginJob(const std::string &title) override;
    bool NewPage() override;
    QPainter &PagePainter() override;
    bool EndJob() override;
    void AbortJob() override;

private:
    QPrinter &m_printer;
    std::unique_ptr<QPainter> m_painter;
};

// The page margins in printer pixels, from the millimetre margins.
struct TDVPageMargins {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// What a printout takes from the source besides its document.
struct TDVPrintAppearance {
    TDVStyle *Style = nullptr;
    QImage BackgroundBitmap;
    TBackgroundStyle BackgroundStyle = bsNoBitmap;
    int LineSpace = 0; // screen pixels
    bool PunctBreak = false;
};

class TPrintableDV : public QObject {
    Q_OBJECT
public:
    explicit TPrintableDV(QObject *parent = nullptr);
    ~TPrintableDV() override;

    int LeftMarginMM = 20, RightMarginMM = 20, TopMarginMM = 20, BottomMarginMM = 20;
    // The layout's own settings in screen pixels, as a view's.
    int LineSpace = 0;
    bool PunctBreak = false; // see TDVFormatter
    int LeftMargin = 5;
    int RightMargin = 5;
    unsigned DisplayOptions = dvdoAll;
    std::vector<TDVPageInfo> Pages;
    TDVPrintingEvent OnFormatting;
    TDVPrintingEvent OnSendingToPrinter;

    // The printer the pages are laid out for and printed on; not owned. Null: a default
    // QPrinter in high resolution, made when first needed.
    void SetPrinter(QPrinter *printer);
    QPrinter *Printer() const { return m_printer; }
    // Another target instead of a printer (not owned); null goes back to the printer.
    void SetPrintTarget(TDVPrintTarget *target) { m_target = target; }
    // What the pages are measured with; null: Qt's fonts at the printer's resolution. Tests put
    // exact metrics here, with the printer's resolution as the device's.
    void SetPageMeasurer(std::unique_ptr<TDVMeasurer> measurer);

    // Borrows the source view's document and takes its style, background and line spacing.
    void AssignSource(TDocView &source);
    // Borrows doc with that appearance. The document is dropped when owner (whose document it
    // is) goes away, so nothing is read from it afterwards; no owner: the caller keeps doc alive.
    void AssignDocument(const TDVDocument &doc, const TDVPrintAppearance &appearance,
                        QObject *owner);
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
    // False when the printer could not begin, turn or end the job. An exception while pages are
    // drawn aborts the job before it reaches the caller.
    bool PrintPages(int firstPage, int lastPage, const std::string &title, int copies,
                    bool collate);
    bool Print(const std::string &title, int copies, bool collate);
    // The whole page, margins included, at screen resolution into bitmap (resized as needed).
    void MakePreview(int pageNo, QImage &bitmap);

private:
    TDVPrintTarget &target();
    void checkPage(int pageNo) const;
    void formatForTarget(TDVPrintTarget &t);
    void breakPages();
    void raiseFormatting(int page, TDVPrintingStep step);
    void raiseSending(int page, TDVPrintingStep step);
    const QImage &pageBackground();
    void dropSource();

    QPrinter *m_printer = nullptr;
    std::unique_ptr<QPrinter> m_defaultPrinter;
    std::unique_ptr<TDVPrintTarget> m_printerTarget;
    TDVPrintTarget *m_target = nullptr;
    std::unique_ptr<TDVMeasurer> m_pageMeasurer;
    const TDVDocument m_noDocument;
    const TDVDocument *m_doc = &m_noDocument;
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

class TDVPrint : public QObject {
    Q_OBJECT
public:
    explicit TDVPrint(QObject *owner);
    ~TDVPrint() override;

    TPrintableDV &View() { return m_view; }
    void SetMargins(int leftMM, int topMM, int rightMM, int bottomMM);
    void SetPrinter(QPrinter *printer) { m_view.SetPrinter(printer); }
    void SetPrintTarget(TDVPrintTarget *target) { m_view.SetPrintTarget(target); }
    TDVPrintingEvent OnFormatting;
    TDVPrintingEvent OnSendingToPrinter;

    void AssignSource(TDocView *view);
    void Clear();
    int FormatPages(unsigned displayOptions);
    bool Print(const std::string &title, int copies, bool collate);
    bool PrintPages(int firstPage, int lastPage, const std::string &title, int copies,
                    bool collate);
    void MakePreview(int pageNo, QImage &bitmap);
    int GetPagesCount() const { return m_view.GetPagesCount(); }
    int PagesCount = 0;

private:
    TPrintableDV m_view;
};

} // namespace textview
