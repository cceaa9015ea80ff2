#pragma once
// Conversion between the system's 8-bit text (CP936 bytes, "ANSI" below) and Unicode.
//
// Text inside the program is always CP936 bytes in a std::string. Unicode exists only at the
// edges: QString for display and input, UTF-8 for file names and the terminal, UTF-16 for the
// file decoders. Conversion to ANSI never loses a character: whatever CP936 cannot hold becomes
// the reference text "[U+XXXX]" that the missing-character store can draw, and a lone surrogate
// half becomes '?'. Every byte from 0x80 starts a two-byte character, so U+20AC (which the code
// page tables map to the lone byte 0x80) becomes a reference as well.

class QString;

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// True when b starts a two-byte character.
inline bool isLeadByte(unsigned char b) {
    return b >= 0x80;
}

// Appends the CP936 form of one code point (a reference when the code page lacks it).
void appendCodePoint(std::string &out, char32_t cp);
// Appends the UTF-8 form of one code point.
void appendUtf8(std::string &out, char32_t cp);

// The reference notation, written and read only here: "[U+", the code point in upper-case hex
// with at least four digits, "]". The conversion writes it, the file-system names and every
// library above read it, so a reference means the same character everywhere.
//
// The longest reference writeReference can write (eight digits).
constexpr size_t MaxReferenceBytes = 12;
// Writes the reference text for a code point at out and returns its length.
size_t writeReference(char *out, char32_t cp);
// The reference text for a code point: "[U+4E00]", "[U+20000]".
std::string codePointReference(char32_t cp);
// The value written in a reference at s[pos] (four to six upper-case hex digits, closed), with
// its length in len, whatever that value stands for; 0, len untouched, for none.
char32_t referenceValueAt(std::string_view s, size_t pos, size_t &len);
// The code point of a reference at s[pos] as the conversion writes it (referenceValueAt, for a
// character beyond ASCII), with its length in len; 0, len untouched, for none.
char32_t referenceAt(std::string_view s, size_t pos, size_t &len);

// Hexadecimal digits: references are written in upper case, byte dumps choose.
enum class EHexCase { Upper, Lower };
// Appends each byte as two hexadecimal digits.
void appendHex(std::string &out, std::string_view bytes, EHexCase letters = EHexCase::Upper);

std::string utf16ToAnsi(std::u16string_view text);
std::string utf8ToAnsi(std::string_view text);
// The same appended to out, for converting many strings into one reused buffer.
void appendAnsiFromUtf8(std::string &out, std::string_view text);
std::u16string ansiToUtf16(std::string_view ansi);
std::string ansiToUtf8(std::string_view ansi);

QString toQString(std::string_view ansi);
std::string fromQString(const QString &text);
// Internal text going out to a Unicode program: as toQString, with each "[U+XXXX]" reference
// (upper-case hex, four to six digits, a character beyond ASCII) turned back into its character.
QString toUnicodeText(std::string_view ansi);

// The two-byte code of a Unicode BMP character in CP936 (lead << 8 | trail), a single byte below
// 0x80, or 0 when the code page lacks it. Exposed for the decoders' fast paths.
uint16_t ansiCodeOf(char16_t ch);
// The BMP character of a two-byte CP936 code, or U+FFFD when it decodes to nothing.
char16_t unicodeOfPair(unsigned char lead, unsigned char trail);

} // namespace platform
