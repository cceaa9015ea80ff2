// The settings object on any settings file, bookmarks and the list of windows to reopen
// included. A load must give members within their ranges; a save and a second load must give
// back every member (the saved ones and the hand-edited ones alike), and a second save must
// write the very same file.
#include "settings/cfg.h"

#include "platform/fs.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Empty until scratchFolder has made the folder, then its path with a closing slash, so a file
// name can be appended as it is. It is global because an exit handler takes no argument.
std::string g_scratch;

void removeScratch() {
    ::unlink((g_scratch + "s.ini").c_str());
    ::rmdir(g_scratch.c_str());
}

// In memory where there is a place for it: every save is written through and synced.
std::string scratchFolder() {
    // mkdtemp writes the chosen letters over the six X's, so the templates are writable arrays,
    // and each place gets its own.
    char shm[] = "/dev/shm/fuzz_settings.XXXXXX";
    char tmp[] = "/tmp/fuzz_settings.XXXXXX";
    const char *dir = ::mkdtemp(shm);
    if (!dir) dir = ::mkdtemp(tmp);
    if (!dir) return {};
    g_scratch = std::string(dir) + "/";
    // Registered only after the folder exists, and only once in the process, because the caller
    // keeps the result in a static. An empty result is kept as well and makes later inputs return
    // at once.
    std::atexit(removeScratch);
    return g_scratch;
}

// The failed condition is printed, so that the log says what went wrong.
#define check(condition)                                                                           \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "fuzz_settings: failed: %s\n", #condition);                       \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

// Both ends belong to the range: for 1 to 1000, 1000 passes and 0 does not.
bool inRange(int v, int low, int high) {
    return v >= low && v <= high;
}

// Called on the object just loaded from raw input, so a number out of range in the file has to be
// brought within its bounds by Load itself and not by a later save.
void checkRanges(const FMyConfig &c) {
    check(inRange(c.HistroyNum, 0, 1000) && inRange(c.MaxOpen, 1, 1000));
    check(inRange(c.LineSpace, 0, 1000) && inRange(c.DefaultEncode, 0, 4));
    for (const FontSetting *f : {&c.MainFont, &c.TocFont})
        check(inRange(f->FontSize, 1, 500));
    for (const Bookmark &b : c.Bookmarks)
        check(inRange(b.Position, 0, 10000));
    for (const LastFile &f : c.LastFiles)
        check(inRange(f.Left, -10000, 10000) && inRange(f.Top, -10000, 10000) &&
              inRange(f.Width, 0, 10000) && inRange(f.Height, 0, 10000) &&
              inRange(f.Position, 0, 10000));
}

bool sameFont(const FontSetting &a, const FontSetting &b) {
    return a.FontName == b.FontName && a.FontSize == b.FontSize && a.FontCharset == b.FontCharset &&
           a.FontColor == b.FontColor && a.FontBold == b.FontBold && a.FontItalic == b.FontItalic &&
           a.FontUnderline == b.FontUnderline && a.FontStrikeOut == b.FontStrikeOut &&
           a.BkType == b.BkType && a.BkColor == b.BkColor && a.BkFileName == b.BkFileName &&
           a.BkBmpMode == b.BkBmpMode;
}

void checkSame(const FMyConfig &a, const FMyConfig &b) {
    check(a.Title == b.Title && a.BaseDir == b.BaseDir && a.DefaultEncode == b.DefaultEncode);
    check(a.HistroyNum == b.HistroyNum && a.MaxOpen == b.MaxOpen && a.LineSpace == b.LineSpace);
    check(a.PunctBreak == b.PunctBreak && a.FontRareChars == b.FontRareChars);
    check(a.MainWinState == b.MainWinState && a.LastOpenFile == b.LastOpenFile);
    check(a.SearchFold == b.SearchFold);
    check(sameFont(a.MainFont, b.MainFont) && sameFont(a.TocFont, b.TocFont));
    for (size_t i = 0; i < a.Bookmarks.size(); ++i) {
        const Bookmark &x = a.Bookmarks[i], &y = b.Bookmarks[i];
        check(x.FileName == y.FileName && x.Position == y.Position && x.Caption == y.Caption);
    }
    check(a.LastMainWinState == b.LastMainWinState);
    check(a.MainWinStateLeft == b.MainWinStateLeft && a.MainWinStateTop == b.MainWinStateTop);
    check(a.MainWinStateWidth == b.MainWinStateWidth &&
          a.MainWinStateHeight == b.MainWinStateHeight);
    check(a.LastToc == b.LastToc && a.LastActive == b.LastActive);
    // The sizes are compared first, as the loop below indexes both lists by the length of the
    // first.
    check(a.LastFiles.size() == b.LastFiles.size());
    for (size_t i = 0; i < a.LastFiles.size(); ++i) {
        const LastFile &x = a.LastFiles[i], &y = b.LastFiles[i];
        // Maximized is compared as a truth value: a 5 that comes back as 1 counts as the same.
        check(x.FileName == y.FileName && x.Left == y.Left && x.Top == y.Top &&
              x.Width == y.Width && x.Height == y.Height && x.Position == y.Position &&
              (x.Maximized != 0) == (y.Maximized != 0));
    }
}

// Aborts if the file cannot be read, so that two failed reads cannot pass as equal empty strings.
std::string fileBytes(const std::string &path) {
    const auto r = platform::readWholeFile(path);
    check(r.ok);
    return r.value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string folder = scratchFolder();
    if (folder.empty()) return 0;
    const std::string path = folder + "s.ini";
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    FMyConfig first;
    first.IniFileName = path;
    first.Load();
    checkRanges(first);
    check(first.Save());
    // Read before the second save writes over the same path. The input itself is not compared with
    // it, because a load may correct values and the first save may then differ from the input.
    const std::string saved = fileBytes(path);

    // A new object, so that a member the save left out shows its default here and not the value
    // the first load gave it.
    FMyConfig second;
    second.IniFileName = path;
    second.Load();
    checkSame(first, second);
    check(second.Save());
    // Equal members are not enough: a file whose text grows or changes order with each save could
    // pass checkSame and would fail here.
    check(fileBytes(path) == saved);
    return 0;
}
