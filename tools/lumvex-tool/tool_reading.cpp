// The READING OPTIONS and the reading window of the render, export and print commands.
#include "tool_reading.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/picture.h"
#include "platform/sysinfo.h"
#include "reader/frmrvunt_build.h"
#include "textview/docview.h"
#include "uitext/uistrings.h"

#include <QCoreApplication>

#include <charconv>
#include <cstdio>

bool parseNumber(const std::string &text, int low, int high, int &value) {
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
    value = v;
    return true;
}

bool parseSize(const std::string &text, QSize &size) {
    const size_t x = text.find('x');
    int w = 0, h = 0;
    if (x == std::string::npos || !parseNumber(text.substr(0, x), 1, 20000, w) ||
        !parseNumber(text.substr(x + 1), 1, 20000, h))
        return false;
    size = QSize(w, h);
    return true;
}

int takeReadingOption(const ToolArgs &args, size_t &i, ReadingOptions &o, std::string &error) {
    const std::string &name = args[i];
    const bool known = name == "--encoding" || name == "--qz" || name == "--images" ||
                       name == "--font" || name == "--font-size" || name == "--line-space" ||
                       name == "--background";
    if (!known) return 0;
    if (i + 1 >= args.size()) {
        error = name + " needs a value";
        return -1;
    }
    const std::string &value = args[i + 1];
    bool ok = true;
    if (name == "--encoding")
        ok = parseNumber(value, 0, 4, o.encoding);
    else if (name == "--font-size")
        ok = parseNumber(value, 1, 500, o.fontSize);
    else if (name == "--line-space")
        ok = parseNumber(value, 0, 1000, o.lineSpace);
    else if (name == "--qz")
        o.qzDir = value;
    else if (name == "--images")
        o.imagesDir = value;
    else if (name == "--font")
        o.font = value;
    else
        o.background = value;
    if (!ok) {
        error = "bad value '" + value + "' for " + name;
        return -1;
    }
    i += 2;
    return 1;
}

std::unique_ptr<ToolReading> openReading(const char *command, const ReadingOptions &o,
                                         const std::string &file, QSize viewSize) {
    // File names reach the file system byte for byte, UTF-8 or not.
    const std::string path = platform::absolutePath(platform::ansiFromNative(file));
    auto r = std::make_unique<ToolReading>();
    MakeReadingStyles(r->style);
    TReadingFont font;
    font.Name = o.font.empty() ? UiString(kUiDefaultFontName) : platform::utf8ToAnsi(o.font);
    font.Size = o.fontSize;
    ApplyReadingFont(r->style, font);
    // A fresh settings file's page: black text on white.
    r->style.Color = textview::clWhite;

    r->qz.Dir = o.qzDir.empty() ? platform::withTrailingSlash(platform::programFolder()) + "qz/"
                                : platform::withTrailingSlash(platform::ansiFromNative(o.qzDir));
    r->qz.Load();

    r->window = std::make_unique<TFrmRv>();
    TFrmRv &w = *r->window;
    const std::string name = command;
    w.OnMessage = [name](const std::string &m) {
        std::fprintf(stderr, "lumvex-tool %s: %s\n", name.c_str(), platform::ansiToUtf8(m).c_str());
    };
    w.FEncoding = o.encoding;
    w.SetDVStyle(&r->style);
    w.SetLineSpace(o.lineSpace);
    if (!o.background.empty()) {
        const std::string background = platform::ansiFromNative(o.background);
        if (const auto bytes = platform::readWholeFile(background); !bytes.ok) {
            std::fprintf(stderr, "lumvex-tool %s: %s: %s\n", command, o.background.c_str(),
                         bytes.reason.c_str());
            return nullptr;
        }
        platform::Picture picture;
        if (!picture.loadFromFile(background)) {
            std::fprintf(stderr, "lumvex-tool %s: %s: not a picture\n", command,
                         o.background.c_str());
            return nullptr;
        }
        r->background = picture.image();
        w.SetBkBitmap(&r->background);
    }
    w.FFileName = path;
    w.SetCaption(path);
    w.FQz = &r->qz;
    w.FImageDir = o.imagesDir.empty()
                      ? CollectionFolderOf(path) + "images/"
                      : platform::withTrailingSlash(platform::ansiFromNative(o.imagesDir));

    // The view is sized first, so the document is formatted once, for exactly that width.
    w.resize(viewSize);
    // Laid out and painted like a shown window, without a window on any screen.
    w.setAttribute(Qt::WA_DontShowOnScreen);
    w.show();
    QCoreApplication::processEvents();
    const QSize chrome = w.size() - w.DocView1->viewport()->size();
    w.resize(viewSize + chrome);
    QCoreApplication::processEvents();
    w.LoadFile();
    // The reader shows nothing for a file it cannot read; a script asking for it must hear why.
    if (!w.loadError().empty()) {
        std::fprintf(stderr, "lumvex-tool %s: %s: %s\n", command, file.c_str(),
                     w.loadError().c_str());
        return nullptr;
    }
    return r;
}

int parseReadingCommand(const ToolArgs &args, const std::vector<ToolOption> &own,
                        ReadingOptions &reading, std::string &file, const char *usage) {
    std::string error;
    for (size_t i = 0; i < args.size();) {
        const std::string &a = args[i];
        const int taken = takeReadingOption(args, i, reading, error);
        if (taken < 0) return usageError(error);
        if (taken > 0) continue;
        const ToolOption *option = nullptr;
        for (const ToolOption &o : own)
            if (a == o.name) option = &o;
        if (option && !option->takesValue) {
            option->set(std::string());
            ++i;
        } else if (option && i + 1 < args.size()) {
            if (!option->set(args[i + 1]))
                return usageError(std::string("bad ") + (option->what ? option->what : "value") +
                                  " '" + args[i + 1] + "'");
            i += 2;
        } else if (!option && file.empty() && (a.empty() || a[0] != '-')) {
            file = a;
            ++i;
        } else {
            return usageError(usage);
        }
    }
    return 0;
}
