// print --pdf OUT [--copies N] [--collate] [READING OPTIONS] FILE: the reader's print path into a
// PDF file at 600 dots per inch; prints the number of pages.
#include "commands.h"
#include "tool_reading.h"

#include <QPrinter>

#include <cstdio>

int cmdPrint(const ToolArgs &args) {
    const char *usage = "usage: print --pdf OUT [--copies N] [--collate] [READING OPTIONS] FILE";
    ReadingOptions reading;
    std::string pdf, file, error;
    int copies = 1;
    bool collate = false;
    for (size_t i = 0; i < args.size();) {
        const std::string &a = args[i];
        const int taken = takeReadingOption(args, i, reading, error);
        if (taken < 0) return usageError(error);
        if (taken > 0) continue;
        const bool hasValue = i + 1 < args.size();
        if (a == "--pdf" && hasValue) {
            pdf = args[i + 1];
        } else if (a == "--copies" && hasValue) {
            if (!parseNumber(args[i + 1], 1, 999, copies))
                return usageError("bad number of copies '" + args[i + 1] + "'");
        } else if (a == "--collate") {
            collate = true;
            ++i;
            continue;
        } else if (file.empty() && (a.empty() || a[0] != '-')) {
            file = a;
            ++i;
            continue;
        } else {
            return usageError(usage);
        }
        i += 2;
    }
    if (pdf.empty() || file.empty()) return usageError(usage);

    auto r = openReading("print", reading, file, QSize(800, 600));
    if (!r) return 1;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setResolution(600);
    const int pages = r->window->PrintTo(printer, copies, collate);
    if (pages < 0) {
        std::fprintf(stderr, "lumvex-tool print: %s: cannot be written\n", pdf.c_str());
        return 1;
    }
    std::printf("%d\n", pages);
    return 0;
}
