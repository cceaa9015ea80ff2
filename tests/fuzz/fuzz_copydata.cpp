// A receiving window's reader on any bytes of a connection, split into reads of any sizes: the
// verdict must not depend on how the bytes arrived, and a message it accepts is exactly the
// bytes it was given.
//
// Input: one byte that seeds the read sizes, then the bytes of the connection.
#include "dictlink/copydata.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using dictlink::CopyDataReader;

namespace {

// Feeds text in reads of 1 to 16 bytes drawn from seed, as recv may hand them over.
CopyDataReader::State feedInPieces(CopyDataReader &reader, const std::string &text, uint32_t seed) {
    size_t pos = 0;
    CopyDataReader::State state = reader.state();
    while (pos < text.size()) {
        seed = seed * 1103515245u + 12345u;
        const size_t n = std::min<size_t>(1 + (seed >> 16) % 16, text.size() - pos);
        state = reader.feed(text.data() + pos, n);
        pos += n;
    }
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const uint32_t seed = data[0];
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);

    CopyDataReader whole;
    const CopyDataReader::State once = whole.feed(text.data(), text.size());
    CopyDataReader pieces;
    const CopyDataReader::State split = feedInPieces(pieces, text, seed);

    if (once != whole.state() || split != pieces.state()) std::abort();
    if (once != split) std::abort();
    if (once == CopyDataReader::Complete) {
        const dictlink::CopyData &m = whole.message();
        if (m.bytes.size() > dictlink::kMaxCopyDataBytes) std::abort();
        if (dictlink::encodeCopyData(m) != text) std::abort();
        const dictlink::CopyData &p = pieces.message();
        if (p.sender != m.sender || p.dwData != m.dwData || p.bytes != m.bytes) std::abort();
    }
    if (once == CopyDataReader::NeedMore &&
        text.size() >= dictlink::kCopyDataHeaderBytes + dictlink::kMaxCopyDataBytes)
        std::abort(); // every message fits in that many bytes: the reader must have decided
    // Bytes after the verdict do not change it back.
    if (once != CopyDataReader::NeedMore && whole.feed("x", 1) == CopyDataReader::NeedMore)
        std::abort();
    return 0;
}
