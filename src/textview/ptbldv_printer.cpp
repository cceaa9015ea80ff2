// The printing target on a QPrinter: its resolution, printable page, copies and job.
#include "ptbldv.h"

#include "platform/codepage.h"

#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

namespace textview {

TDVQPrinterTarget::TDVQPrinterTarget(QPrinter &printer) : m_printer(printer) {}

TDVQPrinterTarget::~TDVQPrinterTarget() {
    if (m_painter && m_painter->isActive()) AbortJob();
}

int TDVQPrinterTarget::ResolutionX() const {
    return m_printer.resolution();
}

int TDVQPrinterTarget::ResolutionY() const {
    return m_printer.resolution();
}

QSize TDVQPrinterTarget::PagePixels() const {
    return m_printer.pageLayout().paintRectPixels(m_printer.resolution()).size();
}

QSize TDVQPrinterTarget::PageMillimetres() const {
    // The same printable rectangle as the pixels, so that pixels per millimetre come out right.
    const QSizeF mm = m_printer.pageLayout().paintRect(QPageLayout::Millimeter).size();
    return QSize(qRound(mm.width()), qRound(mm.height()));
}

bool TDVQPrinterTarget::MakesCopies() const {
    return m_printer.supportsMultipleCopies();
}

int TDVQPrinterTarget::CopyCount() const {
    return m_printer.copyCount();
}

bool TDVQPrinterTarget::CollateCopies() const {
    return m_printer.collateCopies();
}

void TDVQPrinterTarget::SetCopies(int count, bool collate) {
    m_printer.setCopyCount(count);
    m_printer.setCollateCopies(collate);
}

bool TDVQPrinterTarget::BeginJob(const std::string &title) {
    m_printer.setDocName(platform::toQString(title));
    m_painter = std::make_unique<QPainter>();
    if (m_painter->begin(&m_printer)) return true;
    m_painter.reset();
    return false;
}

bool TDVQPrinterTarget::NewPage() {
    return m_printer.newPage();
}

QPainter &TDVQPrinterTarget::PagePainter() {
    if (!m_painter) m_painter = std::make_unique<QPainter>();
    return *m_painter;
}

bool TDVQPrinterTarget::EndJob() {
    if (!m_painter) return false;
    const bool ok = m_painter->end() && m_printer.printerState() != QPrinter::Error;
    m_painter.reset();
    return ok;
}

void TDVQPrinterTarget::AbortJob() {
    m_printer.abort();
    if (m_painter) {
        if (m_painter->isActive()) m_painter->end();
        m_painter.reset();
    }
    // A file printer cannot abort: what it wrote is a partial document, which must not pass for
    // the printout.
    if (m_printer.outputFormat() == QPrinter::PdfFormat && !m_printer.outputFileName().isEmpty())
        QFile::remove(m_printer.outputFileName());
}

} // namespace textview
