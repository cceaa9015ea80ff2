// Prints a 1 MB text into a PDF file at 600 dpi with our print path (FormatPages and Print of
// TDVPrint) and, as the peer, with QTextDocument::print on the same text in the same font and
// size with the same 20 mm margins, in one run. Prints pages per second, MB per second and the
// ratio.
#include "benchgoal.h"
#include "benchinput.h"
#include "benchtime.h"

#include "platform/codepage.h"
#include "platform/fonts.h"
#include "textview/docview.h"
#include "textview/ptbldv.h"

#include <QApplication>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>

#include <chrono>
#include <cstdio>
#include <functional>

using namespace textview;

namespace {

constexpr size_t kBytes = 1 << 20;
constexpr int kRuns = 3;
constexpr int kPointSize = 12;
constexpr int kMarginMM = 20;

struct Run {
    double ms = 1e300; // the best run
    int pages = 0;
    benchtime::Sample runs;
};

// At least kRuns runs, more while they disagree and time allows.
Run best(const std::function<int()> &f) {
    Run r;
    r.runs = benchtime::sample(
        [&] {
            r.pages = f();
            if (r.pages <= 0) {
                std::fprintf(stderr, "a run printed nothing\n");
                std::exit(1);
            }
        },
        benchtime::atLeast(kRuns, 10));
    r.ms = r.runs.best() * 1e3;
    return r;
}

void setUp(QPrinter &printer, const QString &file, double marginMM) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(600);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(marginMM, marginMM, marginMM, marginMM),
                           QPageLayout::Millimeter);
    printer.setOutputFileName(file);
}

// Page objects in a PDF file written by Qt: "/Type /Page" not followed by "s".
int pdfPageCount(const QString &file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray pdf = f.readAll();
    int n = 0;
    for (qsizetype at = pdf.indexOf("/Type /Page"); at >= 0;
         at = pdf.indexOf("/Type /Page", at + 1))
        if (at + 11 >= pdf.size() || pdf[at + 11] != 's') ++n;
    return n;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    platform::installFontSubstitutions();
    std::string source;
    const std::string text = benchinput::classicsText("bench_print", kBytes, source);
    const std::string face = platform::utf8ToAnsi("宋体");

    QTemporaryDir dir;
    const QString oursFile = dir.filePath("ours.pdf"), peerFile = dir.filePath("peer.pdf");

    // Ours: the printer's whole page is printable and the component keeps the margins.
    TDVStyle style;
    const int styleNo = style.TextStyles.Count();
    style.TextStyles.AddFont(face, kPointSize, clBlack, 0);
    TDocView view;
    view.SetStyle(&style);
    view.AddText(text, styleNo);
    QPrinter ourPrinter(QPrinter::HighResolution);
    setUp(ourPrinter, oursFile, 0);
    TDVPrint print(nullptr);
    print.SetMargins(kMarginMM, kMarginMM, kMarginMM, kMarginMM);
    print.SetPrinter(&ourPrinter);
    double layoutMs = 1e300;
    const Run ours = best([&] {
        const auto t0 = std::chrono::steady_clock::now();
        print.Clear();
        print.AssignSource(&view);
        const int pages = print.FormatPages(0);
        layoutMs = std::min(layoutMs, std::chrono::duration<double, std::milli>(
                                          std::chrono::steady_clock::now() - t0)
                                          .count());
        return print.Print("bench", 1, false) ? pages : 0;
    });

    // The peer: the printer's margins, which QTextDocument::print lays its pages out within.
    QTextDocument doc;
    QFont font(platform::toQString(face));
    font.setPointSize(kPointSize);
    doc.setDefaultFont(font);
    doc.setPlainText(platform::toQString(text));
    QPrinter peerPrinter(QPrinter::HighResolution);
    setUp(peerPrinter, peerFile, kMarginMM);
    const Run peer = best([&] {
        doc.print(&peerPrinter);
        return pdfPageCount(peerFile);
    });

    const double mb = static_cast<double>(text.size()) / (1 << 20);
    const auto pps = [](const Run &r) { return r.pages / (r.ms / 1000.0); };
    const auto mbps = [&](const Run &r) { return mb / (r.ms / 1000.0); };
    std::printf("input: %s, %.2f MB; A4 at 600 dpi, %d pt, %d mm margins; best of at least %d "
                "runs\n",
                source.c_str(), mb, kPointSize, kMarginMM, kRuns);
    std::printf("  TDVPrint               %9.1f ms  %5d pages  %8.1f pages/s  %6.2f MB/s\n",
                ours.ms, ours.pages, pps(ours), mbps(ours));
    std::printf("    of which FormatPages %9.1f ms\n", layoutMs);
    std::printf("  QTextDocument::print   %9.1f ms  %5d pages  %8.1f pages/s  %6.2f MB/s\n",
                peer.ms, peer.pages, pps(peer), mbps(peer));
    std::printf("  pages/s ours / peer    %9.2f\n", pps(ours) / pps(peer));
    // The peer fits less on a page, so text per second is the fairer comparison.
    std::printf("  MB/s ours / peer       %9.2f\n", mbps(ours) / mbps(peer));
    std::printf("  runs: TDVPrint %s\n        QTextDocument::print %s\n",
                ours.runs.describe().c_str(), peer.runs.describe().c_str());
    benchgoal::figure("print", "print 1MB to PDF (peer QTextDocument::print)", mbps(ours),
                      mbps(peer), "MB/s", mbps(ours) / mbps(peer),
                      {ours.runs.spread(), peer.runs.spread()});
    return 0;
}
