#pragma once
// Printing on a printer: the component TDVPrint, which owns a printing layout (TPrintableDV,
// dvprintable.h), gives it a view's document and appearance and prints it on a QPrinter, the
// printer the dialogs of the program choose. The widget-free parts of printing live in the
// printing layout; this part stands beside the view for the printer alone.

#include "dvprintable.h"

#include <QObject>

#include <memory>
#include <string>

class QPainter;
class QPrinter;

namespace textview {

class TDocView;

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

class TDVPrint : public QObject {
    Q_OBJECT
public:
    explicit TDVPrint(QObject *owner);
    ~TDVPrint() override;

    TPrintableDV &View() { return m_view; }
    void SetMargins(int leftMM, int topMM, int rightMM, int bottomMM);
    // The printer the pages are laid out for and printed on; not owned. Null: a default
    // QPrinter in high resolution, made when first needed.
    void SetPrinter(QPrinter *printer);
    QPrinter *Printer() const { return m_printer; }
    // Another target instead of a printer (not owned); null goes back to the printer.
    void SetPrintTarget(TDVPrintTarget *target) { m_target = target; }
    TDVPrintingEvent OnFormatting;
    TDVPrintingEvent OnSendingToPrinter;

    // The printing layout borrows the view's document and takes its appearance (dvprintable.h).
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
    // The layout's target from now on: the given one, else the printer's.
    TPrintableDV &onTarget();

    TPrintableDV m_view;
    QPrinter *m_printer = nullptr;
    std::unique_ptr<QPrinter> m_defaultPrinter;
    std::unique_ptr<TDVPrintTarget> m_printerTarget;
    TDVPrintTarget *m_target = nullptr;
};

} // namespace textview
