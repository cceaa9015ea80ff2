// The markup scanner and the tag parser on any text: every call must advance, and the pieces it
// returns must fit in what it passed over.
#include "reader/tagattr.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    FTagAttr attr;
    std::string before, value;
    size_t pos = 0;
    for (;;) {
        const size_t start = pos;
        const int kind = NextToken(text, pos, before, value, attr);
        if (pos > text.size() || before.size() + value.size() > pos - start) std::abort();
        if (kind == tkEnd) break;
        if (pos <= start || (kind != tkReference && kind != tkElement)) std::abort();
        if (kind == tkElement) {
            if (attr.FCount < 0 || attr.FCount > FTagAttr::MaxAttrs) std::abort();
            attr.GetAttr("file");
        }
    }
    attr.Parse(text);
    if (attr.FCount > FTagAttr::MaxAttrs) std::abort();
    for (int i = 0; i < attr.FCount; ++i)
        attr.GetAttr(attr.FNames[i]);
    return 0;
}
