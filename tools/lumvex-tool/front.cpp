// lumvex-tool: the headless face of the reader, for users' scripts and for the tests.
//
// This front runs the commands that need no Qt (catalog, decode, tokens and the title search)
// itself, so that they start as fast as a small C++ program does: the catalog is read with expat
// and printed with our own conversions, and no Qt library is loaded. Every other command is
// handed, with the same arguments, to lumvex-tool-qt beside it, which links Qt and holds them
// all.
#include "commands.h"
#include "usage.h"

#include "platform/codepage.h"
#include "uitext/uistrings.h"
#include "uitext/versiontext.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

namespace {

// Runs lumvex-tool-qt from this program's folder in place of this process.
int handOn(char **argv) {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string program = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
    program = program.substr(0, program.rfind('/') + 1) + "lumvex-tool-qt";
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "lumvex-tool: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    if (const int answered = answerHelpOrVersion(argc, argv); answered >= 0) return answered;
    const std::string_view first = argv[1];
    const ToolArgs args(argv + 2, argv + argc);
    int (*run)(const ToolArgs &) = nullptr;
    if (first == "catalog") run = cmdCatalog;
    if (first == "decode") run = cmdDecode;
    if (first == "tokens") run = cmdTokens;
    if (first == "search" && searchesTitlesOnly(args)) run = cmdSearchTitles;
    if (!run) return handOn(argv);
    try {
        return run(args);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "lumvex-tool %s: %s\n", argv[1], e.what());
        return 1;
    }
}
