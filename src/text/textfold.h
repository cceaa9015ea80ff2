#pragma once
// Folding simplified and traditional forms: a search text whose characters each stand for
// every form of themselves, so that 经 finds 經 and 發 finds 发.
//
// The forms come from the converter library's character dictionaries, both ways (simplified
// to traditional and back) and with the regional variants (為 and 爲), read once on first use
// and never changed, so every thread may use them. A character's forms are itself, its
// counterparts and theirs: two steps, so that 髮 reaches 發 through 发, while the relation stays
// symmetric (a text found by A is found by B exactly when B's is found by A). A character
// with several counterparts (发: 發 and 髮; 后: 後 and 后) matches all of them.
//
// Nothing here converts a text: FNeedle (text/textmatch.h) looks for each character's forms in
// place, in the reading window's find and in the search alike.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The other forms of a code point, in code order and without the code point itself; empty for a
// character that has none, and for all of them when the dictionaries could not be read.
const std::u32string &FoldCounterparts(char32_t cp);
// False when no dictionary could be read; folding then finds what plain matching finds.
bool FoldAvailable();

// One character of a CP936 text, split as the search encodes it: a "[U+XXXX]" reference is its
// character, a lead byte takes the next byte with it, a lone lead byte at the end is U+FFFD.
struct FFoldChar {
    std::string Ansi;      // the character's bytes in the text, as they stand
    char32_t Code = 0;     // its code point
    std::u32string Others; // FoldCounterparts(Code)
};
std::vector<FFoldChar> FoldChars(std::string_view ansi);
