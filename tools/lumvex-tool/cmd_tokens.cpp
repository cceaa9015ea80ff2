// tokens FILE: the markup tokens of FILE (decoded with code 0), one NextToken call per line.
#include "commands.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "reader/decode.h"
#include "reader/tagattr.h"

#include <cstdio>

namespace {

void appendHex(std::string &out, std::string_view bytes) {
    static const char hex[] = "0123456789abcdef";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += hex[b >> 4];
        out += hex[b & 0xF];
    }
}

} // namespace

int cmdTokens(const ToolArgs &args) {
    if (args.size() != 1 || args[0].empty()) return usageError("usage: tokens FILE");
    int encoding = encDefault;
    std::string text;
    if (const DecodeResult decoded = decodeFile(platform::ansiFromNative(args[0]), encoding, text);
        !decoded) {
        std::fprintf(stderr, "lumvex-tool tokens: %s: %s\n", args[0].c_str(),
                     decoded.error.c_str());
        return 1;
    }
    FTagAttr attr;
    std::string before, value, out;
    size_t pos = 0;
    for (;;) {
        const int kind = NextToken(text, pos, before, value, attr);
        out += static_cast<char>('0' + kind);
        out += '\t';
        appendHex(out, before);
        out += '\t';
        appendHex(out, value);
        if (kind == tkElement) {
            out += '\t';
            appendHex(out, attr.FTagName);
            for (int i = 0; i < attr.FCount; ++i) {
                out += '\t';
                appendHex(out, attr.FNames[i]);
                out += '=';
                appendHex(out, attr.FValues[i]);
            }
        }
        out += '\n';
        if (kind == tkEnd) break;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
