// tokens FILE: the markup tokens of FILE (decoded with code 0), one NextToken call per line.
#include "commands.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "reader/tagattr.h"
#include "text/decode.h"

#include <cstdio>

// Decodes the whole file into one string, then calls NextToken on it until tkEnd. The position and
// the three output objects persist between calls, so the scan resumes where the last token ended.
// Each line is gathered in memory and written at the end; a failed decode returns 1 with nothing
// on standard output.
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
        // Hex keeps tabs and line breaks inside the text from being read as field or line
        // separators.
        platform::appendHex(out, before, platform::EHexCase::Lower);
        out += '\t';
        platform::appendHex(out, value, platform::EHexCase::Lower);
        if (kind == tkElement) {
            out += '\t';
            platform::appendHex(out, attr.FTagName, platform::EHexCase::Lower);
            for (int i = 0; i < attr.FCount; ++i) {
                out += '\t';
                platform::appendHex(out, attr.FNames[i], platform::EHexCase::Lower);
                out += '=';
                platform::appendHex(out, attr.FValues[i], platform::EHexCase::Lower);
            }
        }
        out += '\n';
        // Tested after the line is complete, so the output ends with the tkEnd token's own line.
        if (kind == tkEnd) break;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
