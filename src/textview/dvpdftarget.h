#pragma once
// A printing target that writes a PDF file, widget-free: the page a PDF printer gives by default
// (A4, margins of 10 points) at a chosen resolution. A file cannot make copies, so the printing
// layout repeats the pages into it.

#include "dvprintable.h"

#include <QPainter>
#include <QPdfWriter>
#include <QString>

namespace textview {

class TDVPdfTarget : public TDVPrintTarget {
public:
    TDVPdfTarget(const QString &fileName, int resolution);
    ~TDVPdfTarget() override;

    int ResolutionX() const override;
    int ResolutionY() const override;
    QSize PagePixels() const override;
    QSize PageMillimetres() const override;
    bool MakesCopies() const override { return false; }
    int CopyCount() const override { return m_copies; }
    bool CollateCopies() const override { return m_collate; }
    void SetCopies(int count, bool collate) override;
    bool BeginJob(const std::string &title) override;
    bool NewPage() override;
    QPainter &PagePainter() override { return m_painter; }
    bool EndJob() override;
    // A file cannot take back what it wrote: the partial file goes, so it never passes for the
    // printout.
    void AbortJob() override;

private:
    QString m_fileName;
    QPdfWriter m_writer;
    QPainter m_painter;
    int m_copies = 1;
    bool m_collate = false;
};

} // namespace textview
