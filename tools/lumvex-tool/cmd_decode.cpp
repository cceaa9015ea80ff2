// decode [--encoding N] FILE: the decoded CP936 bytes of FILE, as a reading window gets them.
#include "commands.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "text/decode.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>

int cmdDecode(const ToolArgs &args) {
    int encoding = encDefault;
    std::string file;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--encoding") {
            if (i + 1 >= args.size()) return usageError("decode: --encoding needs a number");
            const std::string &v = args[++i];
            const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), encoding);
            if (ec != std::errc() || p != v.data() + v.size())
                return usageError("decode: --encoding needs a number, not '" + v + "'");
        } else if (file.empty() && !args[i].empty()) {
            file = args[i];
        } else {
            return usageError("usage: decode [--encoding N] FILE");
        }
    }
    if (file.empty()) return usageError("usage: decode [--encoding N] FILE");

    // The text goes out as each block of the file is decoded, so that a file of any size takes
    // the memory of a block, not of the file.
    int writeError = 0;
    const DecodeDrain toOutput = [&writeError](std::string &text) {
        writeError = platform::writeAll(STDOUT_FILENO, text) ? 0 : errno;
        text.clear();
        return writeError == 0;
    };
    std::string text;
    DecodeResult decoded;
    try {
        decoded = decodeFile(platform::ansiFromNative(file), encoding, text, toOutput);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "lumvex-tool decode: %s: the memory ran out while it was read\n",
                     file.c_str());
        return 1;
    }
    if (writeError != 0) {
        std::fprintf(stderr, "lumvex-tool decode: standard output: %s\n",
                     std::strerror(writeError));
        return 1;
    }
    // A read that fails after the start leaves what came before it written, as cat does.
    if (!decoded) {
        std::fprintf(stderr, "lumvex-tool decode: %s: %s\n", file.c_str(), decoded.error.c_str());
        return 1;
    }
    std::fprintf(stderr, "encoding %d\n", encoding);
    return 0;
}
