// Finding a text on character boundaries, as the reading window's find and highlighting and the
// search all do: plain, and folded over simplified and traditional forms.
#include "text/textmatch.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <string>

using testsupport::ansi;

namespace {

// Builds an FNeedle from each row's search text and checks the byte offset and length that find
// reports. A hit counts only if it begins on a character boundary of the CP936 text, so the search
// has to step through the text by characters rather than compare bytes anywhere. With the fold on,
// simplified and traditional forms match each other, and a character written as a [U+XXXX]
// reference matches too.
TEST(BoundaryFind, FindsWholeCharactersOnly) {
    const std::string lead = "\xB0";
    const size_t none = FNeedle::npos;
    struct Row {
        const char *fault;
        std::string text, what; // CP936
        bool fold;
        size_t from;
        size_t pos; // none: no occurrence
        size_t length;
    };
    // Offsets and lengths are in bytes of the text searched, not of the text typed. In B0 41 41
    // the first "A" is the trail byte of a character, so the hit is at 2. The reference "[U+4CA0]"
    // takes 8 bytes where the typed character takes 2, so with one more character after it the
    // length is 10.
    const Row rows[] = {
        {"a match inside a character is skipped for the next real one", lead + "AA", "A", false, 0,
         2, 1},
        {"a match inside a character with no other is none", lead + "A", "A", false, 0, none, 0},
        {"an overlapping later start is still found", lead + "AAB", "AB", false, 0, 2, 2},
        {"an empty find text finds nothing", "abc", "", false, 0, none, 0},
        {"a two-byte find text matches whole characters", "x" + lead + "\xA1" + lead + "\xA1",
         lead + "\xA1", false, 0, 1, 2},
        {"bytes across two characters are no occurrence", "\xB0\xA1\xB0\xBE\xAD\xB0", ansi("“经"),
         false, 0, none, 0},
        {"bytes across two characters are no occurrence, folded", "\xB0\xA1\xB0\xBE\xAD\xB0",
         ansi("“经"), true, 0, none, 0},
        {"simplified text for a traditional what", ansi("佛说阿弥陀经"), ansi("彌陀經"), true, 0, 6,
         6},
        {"traditional text for a simplified what", ansi("佛說阿彌陀經"), ansi("弥陀经"), true, 0, 6,
         6},
        {"without the fold another form is no occurrence", ansi("佛說阿彌陀經"), ansi("弥陀经"),
         false, 0, none, 0},
        {"from skips an earlier occurrence", ansi("經甲經"), ansi("经"), true, 2, 4, 2},
        {"a counterpart CP936 lacks as its reference", ansi("甲") + "[U+4CA0]", ansi("鰆"), true, 0,
         2, 8},
        {"the reference is longer than the character typed", ansi("甲") + "[U+4CA0]" + ansi("乙"),
         ansi("鰆乙"), true, 0, 2, 10},
        {"a character with no other form is only itself", ansi("甲乙"), ansi("丙"), true, 0, none,
         0},
    };
    // The length is compared only for rows that expect a hit; the 0 in the other rows is a filler
    // and promises nothing about length after a failed find.
    for (const Row &r : rows) {
        size_t length = 0;
        const FNeedle needle(r.what, EMatchCoding::Ansi, r.fold);
        EXPECT_EQ(needle.find(r.text, r.from, &length), r.pos) << r.fault;
        if (r.pos != none) {
            EXPECT_EQ(length, r.length) << r.fault;
        }
    }
    EXPECT_TRUE(FNeedle(ansi("“经"), EMatchCoding::Ansi, true).folded())
        << "the folded row across two characters runs the folded search";
}

} // namespace
