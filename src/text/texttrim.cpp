/*
 * Trims by moving two ends inward: TrimBlanks returns a copy of what is left, while TrimControls
 * narrows the caller's view and so lives only as long as its bytes.
 */
#include "texttrim.h"

#include "text/textmatch.h"

namespace {

bool isFullWidthSpace(std::string_view s, size_t pos) {
    return pos + 1 < s.size() && static_cast<unsigned char>(s[pos]) == 0xA1 &&
           static_cast<unsigned char>(s[pos + 1]) == 0xA1;
}

} // namespace

std::string TrimBlanks(std::string_view s) {
    size_t begin = 0, end = s.size();
    for (;;) {
        if (begin < end && IsBlankByte(static_cast<unsigned char>(s[begin]))) {
            ++begin;
        } else if (begin + 1 < end && isFullWidthSpace(s, begin)) {
            begin += 2;
        } else {
            break;
        }
    }
    // A single blank byte needs no boundary check, as CP936 has no second byte up to 0x20 or equal
    // to 0x7F. A1 A1 does: in B0 A1 A1 the last two bytes straddle a character, so they stay.
    for (;;) {
        if (end > begin && IsBlankByte(static_cast<unsigned char>(s[end - 1]))) {
            --end;
        } else if (end >= begin + 2 && isFullWidthSpace(s, end - 2) &&
                   IsAnsiBoundary(reinterpret_cast<const unsigned char *>(s.data()), end - 2,
                                  begin)) {
            end -= 2;
        } else {
            break;
        }
    }
    return std::string(s.substr(begin, end - begin));
}

std::string_view TrimControls(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20)
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20)
        s.remove_suffix(1);
    return s;
}
