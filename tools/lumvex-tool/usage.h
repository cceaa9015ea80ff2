#pragma once
// The subcommands' usage lines, shown by --help and in usage errors. Both programs of the tool
// print them: the front that runs the catalog and title search without Qt, and the one behind it.

#include "platform/codepage.h"
#include "uitext/uistrings.h"
#include "uitext/versiontext.h"

#include <cstdio>
#include <string_view>

struct ToolCommandUsage {
    const char *name;
    const char *usage;
};

inline constexpr ToolCommandUsage kToolUsage[] = {
    {"catalog", "catalog [--default-encoding N] DIR"},
    {"decode", "decode [--encoding N] FILE"},
    {"tokens", "tokens FILE"},
    {"search", "search [--contents] [--fold] [--context] [--stats] [--no-index] DIR TEXT"},
    {"index", "index build|status|drop DIR"},
    {"qz", "qz list DIR | qz get DIR NAME OUT | qz pack OUTDIR NAME=GIF[:DESCRIPTION]..."},
    {"build", "build SRC DEST"},
    {"render",
     "render --png OUT [--size WxH] [--pos N] [--smooth] [--find TEXT] [READING OPTIONS] FILE"},
    {"layout", "layout [--width PX] [--break-anywhere] [READING OPTIONS] FILE"},
    {"export", "export (--text OUT [--width N] | --html OUT [--title T] [--prefix P]) [READING "
               "OPTIONS] FILE"},
    {"print", "print --pdf OUT [--copies N] [--collate] [READING OPTIONS] FILE"},
};

inline void printToolHelp() {
    std::printf("Usage: lumvex-tool COMMAND [ARGUMENTS]\n\nCommands:\n");
    for (const ToolCommandUsage &c : kToolUsage)
        std::printf("  %s\n", c.usage);
    std::printf("\n  --help       this text\n  --version    the program's name and version\n");
}

// The answers both programs give alike without running a command: the help (also when no
// command is named, then with status 2) and the version. -1 when argv names a command.
inline int answerHelpOrVersion(int argc, char **argv) {
    if (argc < 2) {
        printToolHelp();
        return 2;
    }
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") {
        printToolHelp();
        return 0;
    }
    if (first == "--version") {
        std::printf("%s\n",
                    platform::ansiToUtf8(UiString(kUiAppTitle) + GetVersionText()).c_str());
        return 0;
    }
    return -1;
}
