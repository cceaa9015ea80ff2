// The reading document's find with folding: occurrences highlighted and found next in any
// simplified or traditional form, on character boundaries, each with its own length.
#include "reader/readingdoc.h"

#include "platform/codepage.h"
#include "support/testsupport.h"
#include "textview/dvstyle.h"
#include "textview/fakemeasure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::ansi;

namespace {

// The first line holds the traditional form and the second the simplified one, so one file serves
// both passes: a search for the simplified form meets one occurrence without folding and two with
// it.
TEST(ReadingDocumentFold, HighlightsAndFindsFoldedOccurrencesOnlyWhenAsked) {
    testsupport::TempDir dir;
    textview::TDVStyle style;
    MakeReadingStyles(style);
    const std::string file = dir.write("t.txt", ansi("佛說阿彌陀經\r\n阿弥陀经\r\n"));
    for (const bool fold : {false, true}) {
        ReadingDocument doc;
        doc.Style = &style;
        doc.FileName = file;
        // The find settings go in before Load, because the highlighted items are read straight
        // after it.
        doc.FindText = ansi("阿弥陀经");
        doc.FindFold = fold;
        ASSERT_TRUE(doc.Load());
        std::vector<std::string> found;
        for (int i = 0; i < doc.Document().Count(); ++i)
            if (doc.Document().Items()[static_cast<size_t>(i)].StyleNumber == kFindStyle)
                found.emplace_back(doc.Document().ItemText(i));
        const std::vector<std::string> want =
            fold ? std::vector<std::string>{ansi("阿彌陀經"), ansi("阿弥陀经")}
                 : std::vector<std::string>{ansi("阿弥陀经")};
        EXPECT_EQ(found, want) << "fold " << fold;

        tvtest::FakeMeasurer fonts;
        doc.Format(fonts, 400);
        // Starting from -1 lets the very first occurrence be the hit.
        const TReadingHit hit = doc.FindNext(doc.Layout(), doc.FindText, -1, fold);
        ASSERT_TRUE(hit);
        const std::string_view line =
            doc.Layout().DrawLines[static_cast<size_t>(hit.Line)].Text(doc.Document());
        // Pos counts from 1 and End is one past the last byte, so Pos 1 with End 9 would cut bytes
        // 0 to 7, four double-byte characters.
        EXPECT_EQ(line.substr(static_cast<size_t>(hit.Pos - 1), static_cast<size_t>(hit.End - hit.Pos)),
                  want.front())
            << "the first occurrence, fold " << fold;
    }
}

} // namespace
