#pragma once
// Decoding of a collection's text files into the system's 8-bit text (CP936).
//
// The reading window's LoadFile hands a file and its encoding code to decodeFile and goes on
// with one CP936 string. Files are read in fixed blocks into fixed buffers, so nothing is
// allocated per character; the text grows by one append per block or piece. Given a drain, a
// reader hands the text on after each block instead (the tool's decode writes it out).
//
// Every UTF reader converts through one stateful writer, so a surrogate pair cut by a block or
// a piece boundary still becomes one character. U+0000 and U+FEFF are dropped wherever they
// occur, NUL bytes likewise in 8-bit files, and what CP936 cannot hold becomes "[U+XXXX]".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Encoding codes, as the catalog's ENCODING keyword gives them. Any other value means detection.
enum EEncoding : int {
    encDefault = 0,
    encUtf7 = 1,
    encUtf8 = 2,
    encUtf16 = 3,  // little-endian
    encUtf16B = 4, // big-endian
};

// Every reader reads the file in blocks of this size.
constexpr size_t DecodeBlockSize = 10240;
// The UTF-8 reader carries at most this many bytes of an unfinished sequence into the next block.
constexpr size_t Utf8CarryBytes = 5;
// The UTF-8 reader collects code units in an array of this size and converts it as soon as it
// holds Utf8FlushUnits or more (a code point adds at most two units, so it never overflows).
constexpr size_t Utf8UnitCapacity = 4096;
constexpr size_t Utf8FlushUnits = 4086;
// The conversion to CP936 takes at most this many code units at a time.
constexpr size_t WidePieceUnits = 4096;

// True when the first UTF-8 sequence of bytes decodes to a byte-order mark: the low 16 bits of
// the code point are FEFF or FFFE.
bool HasUtf8Mark(const unsigned char *bytes, size_t count);

// Decodes one code point at data[pos] (pos < count) and advances pos past it. A byte that does
// not start a well-formed sequence within count (ASCII, a stray continuation, FE, FF, a lead
// byte whose continuation bytes are wrong or missing) is its own value and advances by one.
// Five- and six-byte forms decode to values up to 31 bits; overlong forms and surrogate values
// are not rejected.
uint32_t Utf8NextChar(const unsigned char *data, size_t count, size_t &pos);

// Writes the surrogate pair of a code point above U+FFFF and returns 2. Bits above the 20 a pair
// carries are dropped.
int PutSurrogates(uint32_t c, char16_t *units);

// Converts UTF-16 code units (byteCount / 2 of them) to CP936 and appends the result. A pair
// within the units is one character; a half without its partner becomes '?'.
void WideToAnsi(const char16_t *units, size_t byteCount, std::string &text);

// Where a reader hands its text on as it goes, so that a file of any size is decoded in the
// memory of a block: called, when set, with the text decoded so far after every block read and
// once at the end, it takes the text and empties it. The pieces joined are the text a reader
// without a drain makes: the UTF readers keep what a block cut (a partial sequence, an odd
// byte, a high surrogate) until the next block completes it, and the 8-bit reader hands its
// bytes as they come, so one of its pieces may end in the lead byte the next one continues.
// False stops the reader, which then returns ECANCELED.
using DecodeDrain = std::function<bool(std::string &text)>;

// The readers: each reads the descriptor from its current position to the end of the file and
// appends the decoded text. A read error ends the reader, the text keeping what was decoded
// before it; the result is its errno, 0 when the reader reached the end of the file.
int ReadAnsi(int fd, std::string &text, const DecodeDrain &drain = {});
int ReadUtf16LE(int fd, std::string &text, const DecodeDrain &drain = {});
int ReadUtf16BE(int fd, std::string &text, const DecodeDrain &drain = {});
// Every line end (CR LF, a lone CR, a lone LF) becomes one CR LF.
int ReadUtf8(int fd, std::string &text, const DecodeDrain &drain = {});
// RFC 2152. Line ends pass unchanged, as in the UTF-16 readers.
int ReadUtf7(int fd, std::string &text, const DecodeDrain &drain = {});

// The reader choice of LoadFile on a descriptor positioned at 0: a definite code picks its
// reader, anything else detects by the first bytes and writes a detected UTF code (2, 3 or 4)
// back into encoding; detection that ends in the 8-bit reader leaves the code as it was. Returns
// the errno of a failed read or seek, 0 when the whole file was read. Without a drain the text
// is given room for the whole file first.
int decodeOpenFile(int fd, int &encoding, std::string &text, const DecodeDrain &drain = {});

// What decodeFile made of a file.
struct DecodeResult {
    bool ok = false;
    bool opened = false;  // the file was opened: when not ok, a read failed after that
    bool missing = false; // there is no such file
    std::string error;    // why it was not read whole (the system's text), empty when ok
    explicit operator bool() const { return ok; }
};

// Opens the file (CP936 path, through the case-insensitive fallback) and decodes it into text,
// or through text into drain. Only regular files are read: a FIFO or a device is refused without
// blocking. Not ok when the file cannot be opened (text stays as it was) or a read fails (text
// keeps what came before).
DecodeResult decodeFile(std::string_view ansiPath, int &encoding, std::string &text,
                        const DecodeDrain &drain = {});
