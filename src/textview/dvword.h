#pragma once
// The word at a point of a laid-out document, as a double click selects it: a run of Han
// characters (missing characters among them) up to punctuation, a blank or anything else, or a
// run of ASCII letters and digits. Texts are CP936; the rows of punctuation and symbols (lead
// bytes A1 to A9) end a Han run. A word runs on over a line the formatter wrapped and into the
// next item of the same line (a highlighted occurrence, a missing character), never over a line
// break.

#include "dvlayout.h"

namespace textview {

// A selection in draw-line terms (positions as the view's SetSelText takes them). Empty: the
// point is on no word.
struct TDVWordSpan {
    int StartLine = -1;
    int StartPos = 0;
    int EndLine = -1;
    int EndPos = 0;
    explicit operator bool() const { return StartLine >= 0; }
};

// The word holding position pos of draw line drawLine (the byte under the point for text, as
// FindItemForSel gives it; 0 or 1 for an object).
TDVWordSpan WordAt(const TDVDocument &doc, const TDVLayout &layout, int drawLine, int pos);

} // namespace textview
