// export (--text OUT [--width N] | --html OUT [--title T] [--prefix P]) [READING OPTIONS] FILE:
// the reader's document written as plain text or as HTML with numbered picture files.
#include "commands.h"
#include "tool_reading.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "textview/docview.h"

#include <cstdio>

int cmdExport(const ToolArgs &args) {
    const char *usage = "usage: export (--text OUT [--width N] | --html OUT [--title T] "
                        "[--prefix P]) [READING OPTIONS] FILE";
    ReadingOptions reading;
    std::string text, html, title, prefix, file, error;
    bool haveTitle = false;
    int width = 80;
    for (size_t i = 0; i < args.size();) {
        const std::string &a = args[i];
        const int taken = takeReadingOption(args, i, reading, error);
        if (taken < 0) return usageError(error);
        if (taken > 0) continue;
        const bool hasValue = i + 1 < args.size();
        if (a == "--text" && hasValue) {
            text = args[i + 1];
        } else if (a == "--html" && hasValue) {
            html = args[i + 1];
        } else if (a == "--width" && hasValue) {
            if (!parseNumber(args[i + 1], 0, 100000, width))
                return usageError("bad width '" + args[i + 1] + "'");
        } else if (a == "--title" && hasValue) {
            title = args[i + 1];
            haveTitle = true;
        } else if (a == "--prefix" && hasValue) {
            prefix = args[i + 1];
        } else if (file.empty() && (a.empty() || a[0] != '-')) {
            file = a;
            ++i;
            continue;
        } else {
            return usageError(usage);
        }
        i += 2;
    }
    if (file.empty() || text.empty() == html.empty()) return usageError(usage);

    auto r = openReading("export", reading, file, QSize(800, 600));
    if (!r) return 1;
    textview::TDocView &view = *r->window->DocView1;
    const std::string out = platform::utf8ToAnsi(text.empty() ? html : text);
    const bool ok = text.empty()
                        ? view.SaveHTML(out,
                                        haveTitle ? platform::utf8ToAnsi(title)
                                                  : platform::fileNameOf(r->window->FFileName),
                                        platform::utf8ToAnsi(prefix), 0)
                        : view.SaveText(out, width);
    if (!ok) {
        std::fprintf(stderr, "lumvex-tool export: %s: cannot be written\n",
                     (text.empty() ? html : text).c_str());
        return 1;
    }
    return 0;
}
