// lumvex-tool: the headless face of the reader, for users' scripts and for the tests.
#include "commands.h"

#include "platform/codepage.h"
#include "uitext/uistrings.h"
#include "uitext/versiontext.h"

#include "platform/fonts.h"

#include <QGuiApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>

namespace {

struct Command {
    const char *name;
    int (*run)(const ToolArgs &);
    // Fonts, images and the reading document need a QGuiApplication (offscreen is fine). Never
    // a QApplication: no command shows a widget, and under a QGuiApplication any widget made by
    // mistake stops the program at once instead of slipping in.
    bool needsGui;
    const char *usage;
};

const Command kCommands[] = {
    {"catalog", cmdCatalog, false, "catalog [--default-encoding N] DIR"},
    {"decode", cmdDecode, false, "decode [--encoding N] FILE"},
    {"tokens", cmdTokens, false, "tokens FILE"},
    {"search", cmdSearch, false,
     "search [--contents] [--fold] [--context] [--stats] [--no-index] DIR TEXT"},
    {"index", cmdIndex, false, "index build|status|drop DIR"},
    {"qz", cmdQz, true,
     "qz list DIR | qz get DIR NAME OUT | qz pack OUTDIR NAME=GIF[:DESCRIPTION]..."},
    {"build", cmdBuild, true, "build SRC DEST"},
    {"render", cmdRender, true,
     "render --png OUT [--size WxH] [--pos N] [--smooth] [--find TEXT] [READING OPTIONS] FILE"},
    {"layout", cmdLayout, true, "layout [--width PX] [--break-anywhere] [READING OPTIONS] FILE"},
    {"export", cmdExport, true,
     "export (--text OUT [--width N] | --html OUT [--title T] [--prefix P]) [READING OPTIONS] "
     "FILE"},
    {"print", cmdPrint, true, "print --pdf OUT [--copies N] [--collate] [READING OPTIONS] FILE"},
};

// Qt warns on every start when there is no runtime folder (cron jobs, containers, CI); a private
// one of our own keeps the tool's standard error for its own messages.
void ensureRuntimeDir() {
    if (std::getenv("XDG_RUNTIME_DIR")) return;
    const std::string dir = "/tmp/lumvex-runtime-" + std::to_string(::getuid());
    ::mkdir(dir.c_str(), 0700);
    struct stat st {};
    if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) {
        ::chmod(dir.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
}

void printHelp() {
    std::printf("Usage: lumvex-tool COMMAND [ARGUMENTS]\n\nCommands:\n");
    for (const Command &c : kCommands)
        std::printf("  %s\n", c.usage);
    std::printf("\n  --help       this text\n  --version    the program's name and version\n");
}

} // namespace

int usageError(const std::string &message) {
    std::fprintf(stderr, "lumvex-tool: %s\n", message.c_str());
    return 2;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        printHelp();
        return 2;
    }
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") {
        printHelp();
        return 0;
    }
    if (first == "--version") {
        std::printf("%s\n",
                    platform::ansiToUtf8(UiString(kUiAppTitle) + GetVersionText()).c_str());
        return 0;
    }
    for (const Command &c : kCommands) {
        if (first != c.name) continue;
        ToolArgs args(argv + 2, argv + argc);
        try {
            if (c.needsGui) {
                // Headless use never needs a display, nor a session's runtime folder.
                ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
                ensureRuntimeDir();
                QGuiApplication app(argc, argv);
                platform::installFontSubstitutions();
                return c.run(args);
            }
            return c.run(args);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "lumvex-tool %s: %s\n", c.name, e.what());
            return 1;
        }
    }
    return usageError("unknown command '" + std::string(first) + "'; see lumvex-tool --help");
}
