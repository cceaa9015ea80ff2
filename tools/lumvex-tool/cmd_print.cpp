// print --pdf OUT [--copies N] [--collate] [READING OPTIONS] FILE: the reader's print path into a
// PDF file at 600 dots per inch, from the reading document with no widget; prints the number of
// pages.
#include "commands.h"
#include "tool_reading.h"

#include "platform/fs.h"
#include "textview/dvpdftarget.h"
#include "textview/dvprintable.h"

#include <cstdio>

int cmdPrint(const ToolArgs &args) {
    const char *usage = "usage: print --pdf OUT [--copies N] [--collate] [READING OPTIONS] FILE";
    ReadingOptions options;
    std::string pdf, file;
    int copies = 1;
    bool collate = false;
    const std::vector<ToolOption> own = {
        {"--pdf", [&](const std::string &v) { return !(pdf = v).empty(); }},
        {"--copies", [&](const std::string &v) { return parseNumber(v, 1, 999, copies); },
         "number of copies"},
        {"--collate", [&](const std::string &) { return collate = true; }, nullptr, false},
    };
    if (const int status = parseReadingCommand(args, own, options, file, usage)) return status;
    if (pdf.empty() || file.empty()) return usageError(usage);
    // The printer writes a scratch file in the PDF's folder, renamed onto OUT once it is whole:
    // a printer or a disk that fails leaves an earlier PDF as it was, and OUT is used byte for
    // byte, which the printer's own file name (a QString) could not promise.
    platform::ScratchOutput scratch(pdf);
    if (!scratch.status().ok) {
        std::fprintf(stderr, "lumvex-tool print: %s\n", scratch.status().error.c_str());
        return 1;
    }

    auto r = openReading("print", options, file, QSize(800, 600));
    if (!r) return 1;
    textview::TDVPdfTarget printer(QString::fromStdString(scratch.path()), 600);
    // A reading window's print: its margins, no display options, the caption as the title.
    textview::TPrintableDV print;
    print.LeftMarginMM = print.TopMarginMM = print.RightMarginMM = print.BottomMarginMM =
        kReadingPrintMarginMM;
    print.SetPrintTarget(&printer);
    const ReadingDocument &reading = r->reading;
    print.AssignDocument(reading.Document(), reading.ViewState(), nullptr);
    print.DisplayOptions = 0;
    print.FormatPages();
    const int pages = print.Print(reading.Caption, copies, collate) ? print.GetPagesCount() : -1;
    if (pages < 0) {
        std::fprintf(stderr, "lumvex-tool print: %s: cannot be written\n", pdf.c_str());
        return 1;
    }
    if (const platform::Status s = scratch.commit(); !s.ok) {
        std::fprintf(stderr, "lumvex-tool print: %s\n", s.error.c_str());
        return 1;
    }
    std::printf("%d\n", pages);
    return 0;
}
