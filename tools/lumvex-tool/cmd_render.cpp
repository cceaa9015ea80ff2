// render --png OUT [--size WxH] [--pos N] [--smooth] [--find TEXT] [READING OPTIONS] FILE: one
// screenful of the reading view as the reader paints it.
#include "commands.h"
#include "tool_reading.h"

#include "platform/codepage.h"
#include "textview/docview.h"

#include <QImage>
#include <QLineEdit>

#include <cstdio>

int cmdRender(const ToolArgs &args) {
    const char *usage = "usage: render --png OUT [--size WxH] [--pos N] [--smooth] [--find TEXT] "
                        "[READING OPTIONS] FILE";
    ReadingOptions reading;
    std::string png, find, file, error;
    QSize size(800, 600);
    int pos = 0;
    bool smooth = false, haveFind = false;
    for (size_t i = 0; i < args.size();) {
        const std::string &a = args[i];
        const int taken = takeReadingOption(args, i, reading, error);
        if (taken < 0) return usageError(error);
        if (taken > 0) continue;
        const bool hasValue = i + 1 < args.size();
        if (a == "--png" && hasValue) {
            png = args[i + 1];
        } else if (a == "--size" && hasValue) {
            if (!parseSize(args[i + 1], size)) return usageError("bad size '" + args[i + 1] + "'");
        } else if (a == "--pos" && hasValue) {
            if (!parseNumber(args[i + 1], 0, 10000, pos))
                return usageError("bad position '" + args[i + 1] + "'");
        } else if (a == "--find" && hasValue) {
            find = args[i + 1];
            haveFind = true;
        } else if (a == "--smooth") {
            smooth = true;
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
    if (png.empty() || file.empty()) return usageError(usage);

    auto r = openReading("render", reading, file, size);
    if (!r) return 1;
    TFrmRv &w = *r->window;
    w.SetReadPos(pos);
    if (haveFind) {
        // The find dialog's own path: trimmed, highlighted everywhere, the first hit selected.
        w.FindDialog1Text->setText(platform::toQString(platform::utf8ToAnsi(find)));
        w.FindDialog1Find();
    }
    if (smooth) w.SetSmooth(2);
    const QImage image = w.DocView1->viewport()->grab().toImage();
    if (!image.save(QString::fromStdString(png), "PNG")) {
        std::fprintf(stderr, "lumvex-tool render: %s: cannot be written\n", png.c_str());
        return 1;
    }
    return 0;
}
