// The decoders on any file content, with every encoding code. The UTF readers must produce
// well-formed code-page text: no NUL, every lead byte followed by a trail byte; and a decode
// that hands its text on as it goes must hand on, joined, the text it makes whole.
#include "text/decode.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void checkAnsi(const std::string &text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == 0) std::abort();
        if (b >= 0x80) {
            if (b == 0x80 || b == 0xFF || i + 1 >= text.size()) std::abort();
            const auto t = static_cast<unsigned char>(text[++i]);
            if (t < 0x40 || t == 0x7F || t == 0xFF) std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const int fd = ::memfd_create("fuzz_decode", 0);
    if (fd < 0) return 0;
    if (::ftruncate(fd, 0) != 0) return 0;
    if (size > 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    for (int code : {0, 1, 2, 3, 4, 5}) {
        if (::lseek(fd, 0, SEEK_SET) != 0) return 0;
        int encoding = code;
        std::string text;
        decodeOpenFile(fd, encoding, text);
        if (encoding >= encUtf7 && encoding <= encUtf16B) checkAnsi(text);

        if (::lseek(fd, 0, SEEK_SET) != 0) return 0;
        int drainedEncoding = code;
        std::string piece, joined;
        decodeOpenFile(fd, drainedEncoding, piece, [&joined](std::string &t) {
            joined += t;
            t.clear();
            return true;
        });
        if (drainedEncoding != encoding || !piece.empty() || joined != text) std::abort();
    }
    if (size > 0) {
        size_t pos = 0;
        while (pos < size) {
            const size_t before = pos;
            Utf8NextChar(data, size, pos);
            if (pos <= before || pos > size) std::abort();
        }
    }
    return 0;
}
