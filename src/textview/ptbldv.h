#pragma once
// Printing: a hidden view that borrows the source view's items, lays them out again for the
// printer's page and resolution, breaks them into pages at row boundaries and draws each page.

#include "docview.h"

#include <QObject>

#include <functional>
#include <stdexcept>
#include <vector>

class QImage;
class QPainter;
class QPrinter;

namespace textview {

enum TDVPrintingStep { dvpsStarting, dvpsProceeding, dvpsFinished };
using TDVPrintingEvent = std::function<void(TDocView *sender, int pageCompleted, TDVPrintingStep)>;

class EStyleNotAssigned : public std::runtime_error {
public:
    EStyleNotAssigned() : std::runtime_error("Style of printable TDocView component is not assigned") {}
};

class EInvalidPageNo : public std::runtime_error {
public:
    EInvalidPageNo() : std::runtime_error("Invalid page number is specified for printing") {}
};

struct TDVPageInfo {
    int StartY = 0;        // document y, in printer pixels, where the page's content begins
    int StartDrawLine = 0; // the page's first draw line
};

class TPrintableDV : public TDocView {
    Q_OBJECT
public:
    explicit TPrintableDV(QWidget *parent = nullptr);

    int LeftMarginMM = 20, RightMarginMM = 20, TopMarginMM = 20, BottomMarginMM = 20;
    std::vector<TDVPageInfo> Pages;
    TDVPrintingEvent OnFormatting;
    TDVPrintingEvent OnSendingToPrinter;

    // The printer the pages are laid out for and printed on; not owned. Null: the default printer.
    void SetPrinter(QPrinter *printer) { m_printer = printer; }
    QPrinter *Printer() const { return m_printer; }

    int FormatPages();
    void DrawPage(int pageNo, QPainter &canvas);
    void PrintPages(int firstPage, int lastPage, const std::string &title, int copies, bool collate);
    void Print(const std::string &title, int copies, bool collate);

private:
    QPrinter *m_printer = nullptr;
};

class TDVPrint : public QObject {
    Q_OBJECT
public:
    // The printing view's parent is owner, so that it has a window to live in.
    explicit TDVPrint(QWidget *owner);

    TPrintableDV &View() { return *m_view; }
    void SetMargins(int leftMM, int topMM, int rightMM, int bottomMM);
    void SetPrinter(QPrinter *printer) { m_view->SetPrinter(printer); }
    TDVPrintingEvent OnFormatting;
    TDVPrintingEvent OnSendingToPrinter;

    void AssignSource(TDocView *view);
    void Clear();
    int FormatPages(unsigned displayOptions);
    void Print(const std::string &title, int copies, bool collate);
    void PrintPages(int firstPage, int lastPage, const std::string &title, int copies, bool collate);
    void MakePreview(int pageNo, QImage &bitmap);
    int GetPagesCount() const { return PagesCount; }
    int PagesCount = 0;

private:
    TPrintableDV *m_view;
};

} // namespace textview
