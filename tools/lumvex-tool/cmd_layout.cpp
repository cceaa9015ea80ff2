// layout [--width PX] [--break-anywhere] [READING OPTIONS] FILE: the draw lines of FILE laid out
// as a reading window's view of that client width lays it out, one per line: top, left, width,
// height, the item kind (a text style number, or break, picture, hotspot, control, bullet, qz)
// and the segment's text in UTF-8, tab-separated. In the text a backslash, tab, carriage return
// and line feed are written \\, \t, \r and \n, so that every draw line stays one line of fields.
#include "commands.h"
#include "tool_reading.h"

#include "platform/codepage.h"

#include <cstdio>
#include <string>

namespace {

std::string kindName(int kind) {
    switch (kind) {
    case textview::kindBreak:
        return "break";
    case textview::kindCheckPoint:
        return "checkpoint";
    case textview::kindPicture:
        return "picture";
    case textview::kindHotSpot:
        return "hotspot";
    case textview::kindControl:
        return "control";
    case textview::kindBullet:
        return "bullet";
    case textview::kindQz:
        return "qz";
    default:
        // A text style, or a stray negative code laid out as text.
        return std::to_string(kind);
    }
}

std::string escaped(const std::string &utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

int cmdLayout(const ToolArgs &args) {
    const char *usage = "usage: layout [--width PX] [--break-anywhere] [READING OPTIONS] FILE";
    ReadingOptions options;
    std::string file;
    // The width of the render command's default view.
    int width = 800;
    const std::vector<ToolOption> own = {
        {"--width", [&](const std::string &v) { return parseNumber(v, 1, 20000, width); }, "width"},
    };
    if (const int status = parseReadingCommand(args, own, options, file, usage)) return status;
    if (file.empty()) return usageError(usage);

    auto r = openReading("layout", options, file, QSize(width, 600));
    if (!r) return 1;
    const textview::TDVDocument &doc = r->reading.Document();
    std::string out;
    for (const textview::TDrawLineInfo &dl : r->reading.Layout().DrawLines) {
        const int kind = doc.Item(dl.ItemIndex).StyleNumber;
        out += std::to_string(dl.Top) + '\t' + std::to_string(dl.Left) + '\t' +
               std::to_string(dl.Width) + '\t' + std::to_string(dl.Height) + '\t' + kindName(kind) +
               '\t' + escaped(platform::ansiToUtf8(dl.Text(doc))) + '\n';
        if (out.size() >= 1 << 16) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "lumvex-tool layout: the output cannot be written\n");
        return 1;
    }
    return 0;
}
