// lumvex-tool-qt: every command of lumvex-tool, the ones that need Qt among them. The front
// (front.cpp) runs the catalog and the title search itself and hands everything else to this
// program.
#include "commands.h"
#include "usage.h"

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
};

const Command kCommands[] = {
    {"catalog", cmdCatalog, false}, {"decode", cmdDecode, false}, {"tokens", cmdTokens, false},
    {"search", cmdSearch, false},   {"index", cmdIndex, false},   {"qz", cmdQz, true},
    {"build", cmdBuild, true},      {"render", cmdRender, true},  {"layout", cmdLayout, true},
    {"export", cmdExport, true},    {"print", cmdPrint, true},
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

} // namespace

int main(int argc, char **argv) {
    if (const int answered = answerHelpOrVersion(argc, argv); answered >= 0) return answered;
    const std::string_view first = argv[1];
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
