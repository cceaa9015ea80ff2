// The READING OPTIONS and the reading window of the render, export and print commands.
#include "tool_reading.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/picture.h"
#include "platform/sysinfo.h"
#include "reader/readingbuild.h"
#include "uitext/uistrings.h"

#include <charconv>
#include <cstdio>

// Turns command-line text into a loaded, laid-out reading document. parseReadingCommand walks the
// arguments, offering each first to takeReadingOption, then to the command's own options, and last
// as the FILE. The ReadingOptions it fills go to openReading, which prepares style, store and
// background inside one ToolReading before loading. reloadReading repeats only the load and layout
// on that same object. The number and size parsers leave their output untouched when they refuse a
// text.
bool parseNumber(const std::string &text, int low, int high, int &value) {
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be used up: "12px" stops at 'p' and is refused, as are an empty text, a
    // leading '+' and a number too large for int.
    if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
    value = v;
    return true;
}

// Splits at the first 'x' and allows 1 to 20000 on each side. "800x600" gives 800 and 600;
// "800x600x2" fails because "600x2" is not a whole number.
bool parseSize(const std::string &text, QSize &size) {
    const size_t x = text.find('x');
    int w = 0, h = 0;
    if (x == std::string::npos || !parseNumber(text.substr(0, x), 1, 20000, w) ||
        !parseNumber(text.substr(x + 1), 1, 20000, h))
        return false;
    size = QSize(w, h);
    return true;
}

// The index moves only when 1 is returned: by one for the flag, by two for an option with a value.
// On 0 the caller can therefore try the same argument against its own options.
int takeReadingOption(const ToolArgs &args, size_t &i, ReadingOptions &o, std::string &error) {
    const std::string &name = args[i];
    if (name == "--break-anywhere") {
        o.punctBreak = false;
        ++i;
        return 1;
    }
    const bool known = name == "--encoding" || name == "--qz" || name == "--images" ||
                       name == "--font" || name == "--font-size" || name == "--line-space" ||
                       name == "--background" || name == "--rare-chars";
    if (!known) return 0;
    if (i + 1 >= args.size()) {
        error = name + " needs a value";
        return -1;
    }
    // The next argument is the value whatever it looks like, even when it starts with "--".
    const std::string &value = args[i + 1];
    bool ok = true;
    if (name == "--encoding")
        ok = parseNumber(value, 0, 4, o.encoding);
    else if (name == "--font-size")
        ok = parseNumber(value, 1, 500, o.fontSize);
    else if (name == "--line-space")
        ok = parseNumber(value, 0, 1000, o.lineSpace);
    else if (name == "--rare-chars")
        ok = parseNumber(value, 0, 1, o.rareChars);
    else if (name == "--qz")
        o.qzDir = value;
    else if (name == "--images")
        o.imagesDir = value;
    else if (name == "--font")
        o.font = value;
    else
        o.background = value;
    // Only the numeric options can fail here; folder, font and picture texts are stored as given,
    // and openReading converts them later.
    if (!ok) {
        error = "bad value '" + value + "' for " + name;
        return -1;
    }
    i += 2;
    return 1;
}

namespace {

void say(const ToolReading &r, const std::string &message) {
    std::fprintf(stderr, "lumvex-tool %s: %s\n", r.command.c_str(),
                 platform::ansiToUtf8(message).c_str());
}

// Load and layout; false when nothing could be opened. A window says the first picture error of
// a load once the document is built; so does the tool.
bool loadAndFormat(ToolReading &r) {
    // Only the first message is kept, and it is printed after Format, once the document stands.
    std::string firstMessage;
    r.reading.OnMessage = [&firstMessage](const std::string &m) {
        if (firstMessage.empty()) firstMessage = m;
    };
    const bool rebuilt = r.reading.Load();
    // The handler refers to a local variable, so it must be removed before this function returns,
    // on failure too.
    r.reading.OnMessage = nullptr;
    if (!rebuilt) return false;
    r.reading.Format(r.fonts, r.viewSize.width());
    if (!firstMessage.empty()) say(r, firstMessage);
    return true;
}

} // namespace

std::unique_ptr<ToolReading> openReading(const char *command, const ReadingOptions &o,
                                         const std::string &file, QSize viewSize) {
    // File names reach the file system byte for byte, UTF-8 or not.
    const std::string path = platform::absolutePath(platform::ansiFromNative(file));
    // Allocated up front because the setup below takes the addresses of its style, background and
    // store; handing on the unique_ptr does not move the object.
    auto r = std::make_unique<ToolReading>();
    r->command = command;
    r->viewSize = viewSize;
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

    if (!o.background.empty()) {
        const std::string background = platform::ansiFromNative(o.background);
        // Reading the bytes first separates a file that cannot be read, reported with its reason,
        // from one that reads but is no picture.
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
    }

    TReadingSetup setup;
    setup.FileName = path;
    setup.Encoding = o.encoding;
    setup.LineSpace = o.lineSpace;
    setup.PunctBreak = o.punctBreak;
    setup.FontRareChars = o.rareChars != 0;
    setup.Style = &r->style;
    // A null pointer stands for no picture, leaving the white page colour set above.
    setup.Background = r->background.isNull() ? nullptr : &r->background;
    setup.Qz = &r->qz;
    if (!o.imagesDir.empty()) setup.ImageDir = platform::ansiFromNative(o.imagesDir);
    ApplyReadingSetup(setup, r->reading);

    const bool loaded = loadAndFormat(*r);
    // The reader shows nothing for a file it cannot read; a script asking for it must hear why.
    if (!loaded || !r->reading.loadError().empty()) {
        std::fprintf(stderr, "lumvex-tool %s: %s: %s\n", command, file.c_str(),
                     r->reading.loadError().c_str());
        return nullptr;
    }
    return r;
}

bool reloadReading(ToolReading &r) {
    return loadAndFormat(r);
}

// A reading option wins over an own option of the same name, since it is tried first. The file
// text must come in empty, or the first plain argument is refused as a second FILE.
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
        // A flag uses up one argument, and what its set returns is ignored.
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
            // Reached by an unknown option, an own option without its value, a second FILE, or a
            // lone "-".
            return usageError(usage);
        }
    }
    // Also reached when no FILE was given; file is then still empty.
    return 0;
}
