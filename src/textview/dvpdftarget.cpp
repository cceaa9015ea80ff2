/*
 * Prints a job by keeping one painter open on a PDF writer from BeginJob to EndJob or AbortJob.
 * Whether that painter is active is the only record of an open job, and the page sizes all come
 * from the writer's layout.
 */
#include "dvpdftarget.h"

#include "platform/codepage.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>

namespace textview {

TDVPdfTarget::TDVPdfTarget(const QString &fileName, int resolution)
    : m_fileName(fileName), m_writer(fileName) {
    m_writer.setResolution(resolution);
    m_writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                       QMarginsF(10, 10, 10, 10), QPageLayout::Point));
}

TDVPdfTarget::~TDVPdfTarget() {
    // EndJob leaves the painter inactive, so a finished file survives; a job still open here is
    // removed.
    if (m_painter.isActive()) AbortJob();
}

int TDVPdfTarget::ResolutionX() const {
    return m_writer.resolution();
}

int TDVPdfTarget::ResolutionY() const {
    return m_writer.resolution();
}

QSize TDVPdfTarget::PagePixels() const {
    return m_writer.pageLayout().paintRectPixels(m_writer.resolution()).size();
}

QSize TDVPdfTarget::PageMillimetres() const {
    // The same printable rectangle as the pixels, so that pixels per millimetre come out right.
    const QSizeF mm = m_writer.pageLayout().paintRect(QPageLayout::Millimeter).size();
    // A4 less 10 points (about 3.53 mm) a side is 202.94 x 289.94 mm, giving 203 x 290.
    return QSize(qRound(mm.width()), qRound(mm.height()));
}

void TDVPdfTarget::SetCopies(int count, bool collate) {
    m_copies = count;
    m_collate = collate;
}

bool TDVPdfTarget::BeginJob(const std::string &title) {
    m_writer.setTitle(platform::toQString(title));
    // Beginning the painter opens the first page, so NewPage is called only between pages.
    return m_painter.begin(&m_writer);
}

bool TDVPdfTarget::NewPage() {
    return m_writer.newPage();
}

bool TDVPdfTarget::EndJob() {
    return m_painter.isActive() && m_painter.end();
}

void TDVPdfTarget::AbortJob() {
    // The painter ends first, so the writer is done with the file before it is removed.
    if (m_painter.isActive()) m_painter.end();
    QFile::remove(m_fileName);
}

} // namespace textview
