#pragma once
// Trimming text at both ends, by one of two rules.
//
// Text a user types (a find or search text, a picture's file name, the selection handed to the
// dictionary) loses blanks, control characters and the full-width space, which a Chinese input
// method types as readily as a blank: the same typed text finds the same thing in the find
// dialog and in the search box. The markup's tag text loses only the bytes up to the blank, as
// the file format has it, so a stored file parses as it always has.

#include <string>
#include <string_view>

// A blank of typed text: a blank or control character (a byte up to 0x20) or DEL (0x7F).
inline bool IsBlankByte(unsigned char b) {
    return b <= 0x20 || b == 0x7F;
}

// Typed text without blanks (IsBlankByte) and full-width spaces (A1 A1) at both ends; a trailing
// A1 A1 counts only where it starts a character. Empty means nothing is left to look for.
std::string TrimBlanks(std::string_view text);

// Text without the bytes up to 0x20 at both ends.
std::string_view TrimControls(std::string_view text);
