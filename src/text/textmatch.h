#pragma once
// Finding a text on character boundaries: a case-sensitive byte comparison in which an
// occurrence counts only where it starts a character, found without scanning from the start.
// The reading window's find and highlighting and the title and content search all match
// through FNeedle, so what one finds the other finds too.
//
// A text to find is CP936. A file is matched in the encoding its reading window decodes it
// with, so the text is first put into that encoding; the file itself is never decoded.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class EMatchCoding {
    Ansi,    // CP936: a byte from 0x80 starts a two-byte character
    Utf8,    // self-synchronising: a valid needle can only match at a character start
    Utf16LE, // only even offsets from the start of the file are code unit starts
    Utf16BE,
};

// The search text in a coding. Against Unicode files a "[U+XXXX]" reference becomes its
// character again, since the decoder writes such references for what CP936 lacks; CP936 files
// hold the reference text itself, so Ansi keeps the text as it stands.
std::string EncodeSearchText(std::string_view ansi, EMatchCoding coding);

// True when pos starts a character of the CP936 text data. Looks back only as far as the
// nearest byte below 0x80 (after which a character always starts) or lowerBound, which the
// caller knows to start a character.
bool IsAnsiBoundary(const unsigned char *data, size_t pos, size_t lowerBound = 0);

// A text to find, prepared for one coding: the bytes to look for and the rarest of them, which
// memchr finds first so that the comparison runs only at candidates.
//
// Folded (fold true, text/textfold.h), each character stands for all its simplified and
// traditional forms, in the coding's bytes. The search then looks for the forms of one anchor
// character, the one whose forms are fewest and rarest, all in one pass, each by two of its
// bytes, and checks the characters before and after it around each candidate. A text none of whose
// characters has another form is searched exactly as unfolded.
class FNeedle {
public:
    static constexpr size_t npos = std::string::npos;

    FNeedle() = default;
    FNeedle(std::string_view ansiText, EMatchCoding coding, bool fold = false);

    EMatchCoding coding() const { return m_coding; }
    // The bytes of the text as typed (every character in its own form).
    const std::string &bytes() const { return m_bytes; }
    bool empty() const { return m_bytes.empty(); }
    bool folded() const { return !m_forms.empty(); }

    // The first occurrence in data[0, size) on a character boundary, or npos; length, when
    // given, receives its length in bytes.
    size_t find(const unsigned char *data, size_t size, size_t *length = nullptr) const;
    // The same in text, for occurrences starting at or after from, which starts a character.
    size_t find(std::string_view text, size_t from, size_t *length = nullptr) const;

    // The same for occurrences starting in [from, to) (to <= size), which may run on to size.
    // known is a position at or before from that starts a character; it moves forward, so
    // that consecutive calls over one text never look back past what they have seen.
    size_t findIn(const unsigned char *data, size_t size, size_t from, size_t to, size_t &known,
                  size_t *length = nullptr) const;

private:
    struct Form {
        std::string bytes;
        size_t rare = 0;          // offset of its rarest byte
        size_t probe[2] = {0, 0}; // offsets of the two bytes a candidate is found by
    };

    static Form makeForm(std::string bytes, EMatchCoding coding);

    bool onBoundary(const unsigned char *data, size_t pos, size_t &known) const;
    size_t findFolded(const unsigned char *data, size_t size, size_t from, size_t to, size_t &known,
                      size_t *length) const;
    // The end of the characters after the anchor matched from pos, or npos.
    size_t matchAfter(const unsigned char *data, size_t size, size_t pos, size_t index) const;
    // The smallest start at or after lowest of the characters before index matched back from
    // pos (their end), or npos.
    size_t matchBefore(const unsigned char *data, size_t pos, size_t index, size_t lowest) const;

    std::string m_bytes;
    EMatchCoding m_coding = EMatchCoding::Ansi;
    size_t m_rare = 0; // offset of the rarest byte in m_bytes

    // Folded only: the forms of each character, its own first; the anchor character; the
    // shortest and longest bytes of the characters before it.
    std::vector<std::vector<Form>> m_forms;
    size_t m_anchor = 0;
    size_t m_beforeMin = 0, m_beforeMax = 0;
};
