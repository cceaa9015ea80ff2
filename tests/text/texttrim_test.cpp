// Trimming: typed text by one rule wherever it is typed, the markup's tag text by its own.
#include "text/texttrim.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <string>

using testsupport::ansi;

namespace {

TEST(Trim, TypedTextLosesBlanksControlsAndFullWidthSpacesAtTheEnds) {
    const struct {
        const char *fault;
        std::string typed, trimmed;
    } rows[] = {
        {"blanks, controls and a full-width space at both ends", " \t\x01" + ansi("甲　") + " \r\n",
         ansi("甲")},
        {"a full-width space typed before the text", ansi("　经"), ansi("经")},
        {"DEL at the end", ansi("甲") + "\x7F", ansi("甲")},
        {"nothing but spaces leaves nothing", ansi("　　 "), ""},
        {"a blank inside stays", ansi("甲 乙"), ansi("甲 乙")},
        // The last A1 A1 here is the trail of one character and the lead of a cut-off one.
        {"a trailing A1 A1 that starts no character stays", "\xA1\xA1\xA1", "\xA1"},
        {"A1 A1 across two characters is no space", "\xB0\xA1\xA1", "\xB0\xA1\xA1"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(TrimBlanks(r.typed), r.trimmed) << r.fault;
}

TEST(Trim, TagTextLosesOnlyBytesUpToTheBlank) {
    const struct {
        const char *fault;
        std::string text, trimmed;
    } rows[] = {
        {"blanks and controls at both ends", "\t LINK file=a \r\n", "LINK file=a"},
        {"DEL is part of the tag", "\x7FLINK", "\x7FLINK"},
        {"a full-width space is part of the tag", ansi("　LINK"), ansi("　LINK")},
        {"nothing but blanks leaves nothing", " \r\n", ""},
    };
    for (const auto &r : rows)
        EXPECT_EQ(TrimControls(r.text), r.trimmed) << r.fault;
}

} // namespace
