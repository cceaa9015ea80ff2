// render --png OUT [--size WxH] [--pos N] [--smooth] [--find TEXT] [READING OPTIONS] FILE: one
// screenful of the reading view as the reader paints it, painted from the reading document with
// no widget.
#include "commands.h"
#include "tool_reading.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "text/texttrim.h"
#include "uitext/uistrings.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

// Renders a single view of a document to a PNG file. The options are parsed and the output name
// checked before the document is opened, so a bad name costs no layout. The view is then sized and
// placed at the requested position; a search, if given, may reload the document and move the view
// to its first hit, overriding that position. Painting comes last, because it draws the scroll
// position, selection and smoothing that the earlier steps left in the shared screen state.
int cmdRender(const ToolArgs &args) {
    const char *usage = "usage: render --png OUT [--size WxH] [--pos N] [--smooth] [--find TEXT] "
                        "[READING OPTIONS] FILE";
    ReadingOptions options;
    std::string png, find, file;
    QSize size(800, 600);
    int pos = 0;
    bool smooth = false, haveFind = false;
    // Each handler's return value tells the parser whether the value was accepted, so the handlers
    // that assign true also report success. An empty --png is refused, while an empty --find is
    // accepted and later ignored.
    const std::vector<ToolOption> own = {
        {"--png", [&](const std::string &v) { return !(png = v).empty(); }},
        {"--size", [&](const std::string &v) { return parseSize(v, size); }, "size"},
        {"--pos", [&](const std::string &v) { return parseNumber(v, 0, 10000, pos); }, "position"},
        {"--find",
         [&](const std::string &v) {
             find = v;
             return haveFind = true;
         }},
        {"--smooth", [&](const std::string &) { return smooth = true; }, nullptr, false},
    };
    if (const int status = parseReadingCommand(args, own, options, file, usage)) return status;
    if (png.empty() || file.empty()) return usageError(usage);
    if (const platform::Status s = platform::checkOutputName(png); !s.ok) {
        std::fprintf(stderr, "lumvex-tool render: %s\n", s.error.c_str());
        return 1;
    }

    auto r = openReading("render", options, file, size);
    if (!r) return 1;
    ReadingDocument &reading = r->reading;
    TReadingScreen &screen = reading.Viewport();
    screen.Size = size;
    reading.SetReadPos(screen, pos);
    if (haveFind) {
        // The find dialog's own path: trimmed, highlighted everywhere after a reload (which
        // starts the view at the top), the first hit selected at the top of the view.
        const std::string what =
            TrimBlanks(platform::fromQString(platform::toQString(platform::utf8ToAnsi(find))));
        if (!what.empty()) {
            // The reload is needed only when the text differs from the one the document already
            // carries. The references to the reading and its screen are used again afterwards, so
            // reloadReading must renew the document in place.
            if (what != reading.FindText) {
                reading.FindText = what;
                reloadReading(*r);
                screen.VPos = 0;
            }
            // The layout is asked for again here because a reload may have replaced it; hit.Line
            // indexes the draw lines of this layout.
            if (const TReadingHit hit = reading.FindNext(reading.Layout(), what, -1)) {
                reading.ScrollTo(screen,
                                 reading.Layout().DrawLines[static_cast<size_t>(hit.Line)].Top);
                screen.SelStartNo = screen.SelEndNo = hit.Line;
                screen.SelStartOffs = hit.Pos;
                screen.SelEndOffs = hit.End;
            } else {
                // A search without a hit is only reported: the picture is still painted and
                // written, and the exit status stays 0.
                std::fprintf(stderr, "lumvex-tool render: %s\n",
                             platform::ansiToUtf8(UiString(kUiNotFound)).c_str());
            }
        }
    }
    screen.Smooth = smooth;
    const QImage image = reading.PaintScreen(screen, r->fonts, QGuiApplication::palette());
    QByteArray bytes;
    // The PNG is encoded in memory first, so a failed encoding leaves an existing output file
    // untouched.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        std::fprintf(stderr, "lumvex-tool render: %s: the picture could not be encoded\n",
                     png.c_str());
        return 1;
    }
    // The view carries an explicit length because PNG data contain zero bytes; it borrows from
    // bytes, which must stay unchanged until the write returns.
    const platform::Status written = platform::writeNativeFileAtomic(
        png, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!written.ok) {
        std::fprintf(stderr, "lumvex-tool render: %s\n", written.error.c_str());
        return 1;
    }
    return 0;
}
