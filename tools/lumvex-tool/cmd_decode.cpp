// decode [--encoding N] FILE: the decoded CP936 bytes of FILE, as a reading window gets them.
#include "commands.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "text/decode.h"

#include <charconv>
#include <cstdio>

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

    std::string text;
    if (const DecodeResult decoded = decodeFile(platform::ansiFromNative(file), encoding, text);
        !decoded) {
        std::fprintf(stderr, "lumvex-tool decode: %s: %s\n", file.c_str(), decoded.error.c_str());
        return 1;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    std::fprintf(stderr, "encoding %d\n", encoding);
    return 0;
}
