// export (--text OUT [--width N] | --html OUT [--title T] [--prefix P]) [READING OPTIONS] FILE:
// the reader's document written as plain text or as HTML with numbered picture files, its links
// to files of the collection as links to those files.
#include "commands.h"
#include "tool_reading.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "reader/readingsetup.h"
#include "textview/dvexport.h"

#include <QGuiApplication>

#include <cstdio>

int cmdExport(const ToolArgs &args) {
    const char *usage = "usage: export (--text OUT [--width N] | --html OUT [--title T] "
                        "[--prefix P]) [READING OPTIONS] FILE";
    ReadingOptions options;
    std::string text, html, title, prefix, file;
    bool haveTitle = false;
    int width = 80;
    const std::vector<ToolOption> own = {
        {"--text", [&](const std::string &v) { return !(text = v).empty(); }},
        {"--html", [&](const std::string &v) { return !(html = v).empty(); }},
        {"--width", [&](const std::string &v) { return parseNumber(v, 0, 100000, width); },
         "width"},
        {"--title",
         [&](const std::string &v) {
             title = v;
             return haveTitle = true;
         }},
        {"--prefix",
         [&](const std::string &v) {
             prefix = v;
             return true;
         }},
    };
    if (const int status = parseReadingCommand(args, own, options, file, usage)) return status;
    if (file.empty() || text.empty() == html.empty()) return usageError(usage);

    // The file is written under a scratch name in its folder and renamed onto OUT: the name is
    // then used exactly as given, byte for byte, and a failed export leaves an old file as it was.
    // The pictures of HTML go into the same folder, beside the existing ones.
    const std::string &target = text.empty() ? html : text;
    platform::ScratchOutput scratch(target);
    if (!scratch.status().ok) {
        std::fprintf(stderr, "lumvex-tool export: %s\n", scratch.status().error.c_str());
        return 1;
    }

    auto r = openReading("export", options, file, QSize(800, 600));
    if (!r) return 1;
    const ReadingDocument &reading = r->reading;
    const QPalette palette = QGuiApplication::palette();
    textview::TDVExportSource source =
        textview::TDVExportSource::Of(reading.Document(), reading.ViewState(), &palette);
    const std::string collection = CollectionFolderOf(reading.FileName);
    source.OnURLNeeded = [&](textview::TDocView *, int id, std::string &url) {
        const long long n = static_cast<long long>(id) - source.FirstJumpNo;
        if (n >= 0 && n < static_cast<long long>(reading.Links.size()))
            url = textview::CollectionLinkHref(html, collection,
                                               reading.Links[static_cast<size_t>(n)]);
    };
    textview::TDVExporter exporter(source);
    const std::string out = platform::ansiFromNative(scratch.path());
    const bool ok = text.empty()
                        ? exporter.SaveHTML(out,
                                            haveTitle ? platform::utf8ToAnsi(title)
                                                      : platform::fileNameOf(reading.FileName),
                                            platform::utf8ToAnsi(prefix), 0)
                        : exporter.SaveText(out, width);
    if (!ok) {
        std::fprintf(stderr, "lumvex-tool export: %s: cannot be written\n", target.c_str());
        return 1;
    }
    if (const platform::Status s = scratch.commit(); !s.ok) {
        std::fprintf(stderr, "lumvex-tool export: %s\n", s.error.c_str());
        return 1;
    }
    return 0;
}
