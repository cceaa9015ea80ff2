/*
 * Feeds small marked-up strings to NextToken and single tags to FTagAttr::Parse and compares
 * everything that comes back. The scanner tests loop over one text with a shared position, which
 * NextToken moves past each token, while one FTagAttr is filled again by each element found. The
 * parser tests skip the scanner and hand a tag straight to Parse, then read its name, its pairs
 * and GetAttr lookups. In both halves bytes are paired into double-byte characters first, so a
 * second byte that equals a delimiter or a letter must be left alone.
 */
#include "reader/tagattr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every NextToken call up to the end as "kind|before|value", elements with "|NAME" added.
std::vector<std::string> tokens(std::string_view text) {
    std::vector<std::string> out;
    FTagAttr attr;
    std::string before, value;
    size_t pos = 0;
    // The bound stops a scan whose position does not advance; the test then fails on a list of 100
    // tokens instead of hanging.
    for (int guard = 0; guard < 100; ++guard) {
        const int kind = NextToken(text, pos, before, value, attr);
        std::string t = std::to_string(kind) + "|" + before + "|" + value;
        // attr lives across calls, so the name is added for elements alone; on another kind it
        // could be left over from an earlier element.
        if (kind == tkElement) t += "|" + attr.FTagName;
        out.push_back(t);
        // The end token is pushed before leaving, because its before part carries the plain text
        // after the last markup: "T<PIC>p.jpg</PIC>U" ends in "0|U|".
        if (kind == tkEnd) break;
    }
    return out;
}

// The name becomes part of the test's name, so it may hold just letters, digits and underscores
// and must differ from the other cases.
struct TokenCase {
    const char *name;
    std::string text;
    std::vector<std::string> tokens;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TokenCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const TokenCase &c, std::ostream *os) {
    *os << c.name;
}

class Markup : public ::testing::TestWithParam<TokenCase> {};

TEST_P(Markup, GivesTokens) {
    EXPECT_EQ(tokens(GetParam().text), GetParam().tokens);
}

// In "A[x[y]B" the second bracket starts the reference anew, so "A[x" comes back as plain text and
// "y" as the reference. In "[\x81]]z" the lead byte 0x81 takes the first ] as its second byte, and
// the reference ends at the next one. The strings with a NUL need their length given, since
// construction from a bare literal would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Texts, Markup,
    ::testing::Values(
        TokenCase{"plain_text_ends_scan", "abc", {"0|abc|"}},
        TokenCase{"reference_between_text", "A[x]B", {"1|A|x", "0|B|"}},
        TokenCase{"later_bracket_restarts_reference", "A[x[y]B", {"1|A[x|y", "0|B|"}},
        TokenCase{"empty_reference", "[]", {"1||", "0||"}},
        TokenCase{"lone_closing_delimiters_are_plain", "a]b>c", {"0|a]b>c|"}},
        TokenCase{"picture_element", "T<PIC>p.jpg</PIC>U", {"2|T|p.jpg|PIC", "0|U|"}},
        TokenCase{"lower_case_tag_never_closes", "<pic>p.jpg</pic>", {"0|<pic>p.jpg</pic>|"}},
        TokenCase{
            "name_with_attributes_kept_as_written", "<Link file=a>x</Link>", {"2||x|Link", "0||"}},
        TokenCase{"nested_markup_stays_raw_in_content",
                  "<LINK file=a>x<B>y</B>z</LINK>",
                  {"2||x<B>y</B>z|LINK", "0||"}},
        TokenCase{"references_stay_raw_in_content", "<PIC>[x]</PIC>", {"2||[x]|PIC", "0||"}},
        TokenCase{"tag_abandons_unfinished_reference", "x[a<PIC>p</PIC>", {"2|x[a|p|PIC", "0||"}},
        TokenCase{"second_lt_restarts_opening_tag", "a<b<PIC>p</PIC>", {"2|a<b|p|PIC", "0||"}},
        TokenCase{"closing_tag_must_match_exactly",
                  "<PIC>a</PIC >b</PIC>c",
                  {"2||a</PIC >b|PIC", "0|c|"}},
        TokenCase{"elements_in_a_row", "<PIC>a</PIC><PIC>b</PIC>", {"2||a|PIC", "2||b|PIC", "0||"}},
        TokenCase{"unfinished_reference_is_plain", "a[b", {"0|a[b|"}},
        TokenCase{"unfinished_tag_is_plain", "a<b", {"0|a<b|"}},
        TokenCase{"unclosed_element_is_plain_to_the_end", "x<PIC>a<b>", {"0|x<PIC>a<b>|"}},
        TokenCase{"trail_byte_5d_does_not_end_reference", "[\x81]]z", {"1||\x81]", "0|z|"}},
        TokenCase{"trail_byte_3c_does_not_open_tag", "a\x81<b>", {"0|a\x81<b>|"}},
        TokenCase{"lead_byte_at_text_end", "a[\x81", {"0|a[\x81|"}},
        TokenCase{"double_byte_text_in_reference_and_content",
                  "\xC4\xE3[\xD5Z]<PIC>\xC4\xE3</PIC>",
                  {"1|\xC4\xE3|\xD5Z", "2||\xC4\xE3|PIC", "0||"}},
        // Decoded text holds no NUL, but a string that does must not lose what follows.
        TokenCase{"embedded_nul_does_not_end_text",
                  std::string("a\0[x]b", 6),
                  {std::string("1|a\0|x", 6), "0|b|"}}),
    [](const auto &info) { return info.param.name; });

// A plain TEST does not use the fixture class of the same name. The parameterized tests are
// registered as Texts/Markup, so the two suites do not collide.
TEST(Markup, PositionMovesPastEachToken) {
    const std::string text = "ab[x]cd<PIC>p</PIC>e";
    FTagAttr attr;
    std::string before, value;
    size_t pos = 0;
    EXPECT_EQ(NextToken(text, pos, before, value, attr), tkReference);
    // "ab[x]" fills bytes 0 to 4, so scanning goes on at 5, just after the closing bracket.
    EXPECT_EQ(pos, 5u);
    EXPECT_EQ(NextToken(text, pos, before, value, attr), tkElement);
    // The element ends with its closing tag at byte 18 of 20, which leaves the final "e" at 19.
    EXPECT_EQ(pos, text.size() - 1);
    EXPECT_EQ(NextToken(text, pos, before, value, attr), tkEnd);
    EXPECT_EQ(before, "e");
    // A position past the end is the end.
    pos = text.size() + 5;
    EXPECT_EQ(NextToken(text, pos, before, value, attr), tkEnd);
    // The "e" of the call before must be cleared, not left in the caller's string.
    EXPECT_EQ(before, "");
}

TEST(Markup, LinkAttributeFoundIgnoringCase) {
    FTagAttr attr;
    std::string before, value;
    size_t pos = 0;
    ASSERT_EQ(NextToken("<LINK file=a.txt>see</LINK>", pos, before, value, attr), tkElement);
    EXPECT_EQ(attr.GetAttr("FILE"), "a.txt");
    EXPECT_EQ(attr.GetAttr("file"), "a.txt");
    // A missing attribute gives an empty string, so a caller cannot tell it from one that is
    // present with an empty value.
    EXPECT_EQ(attr.GetAttr("href"), "");
}

// attrs lists the pairs in the order they stand in the tag, and the comparison depends on that
// order.
struct ParseCase {
    const char *name;
    std::string tag;
    std::string tagName;
    std::vector<std::pair<std::string, std::string>> attrs;
};

void PrintTo(const ParseCase &c, std::ostream *os) {
    *os << c.name;
}

class TagParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(TagParse, SplitsNameAndAttributes) {
    const ParseCase &c = GetParam();
    FTagAttr attr;
    attr.Parse(c.tag);
    EXPECT_EQ(attr.FTagName, c.tagName);
    std::vector<std::pair<std::string, std::string>> got;
    // FCount says how many slots belong to this tag, so the loop goes by it and not by the size of
    // the arrays.
    for (int i = 0; i < attr.FCount; ++i)
        got.emplace_back(attr.FNames[i], attr.FValues[i]);
    EXPECT_EQ(got, c.attrs);
}

// Gives "LINK a0=0 a1=1" and so on up to "a11=11", two pairs more than the parser stores.
std::string twelvePairs() {
    std::string s = "LINK";
    for (int i = 0; i < 12; ++i)
        s += " a" + std::to_string(i) + "=" + std::to_string(i);
    return s;
}

std::vector<std::pair<std::string, std::string>> firstTen() {
    std::vector<std::pair<std::string, std::string>> v;
    for (int i = 0; i < 10; ++i)
        v.emplace_back("a" + std::to_string(i), std::to_string(i));
    return v;
}

// A tag without a blank is all name and is upper-cased whole, which is why the tab case gives
// "LINK\tFILE=A". In "file = a.txt" the value ends at the blank right after the equals sign, so it
// is empty, and the leftover word has no equals sign and adds no pair. The "\x81" literals are
// split because a and b are hex digits and would extend the escape.
INSTANTIATE_TEST_SUITE_P(
    Tags, TagParse,
    ::testing::Values(
        ParseCase{"name_alone_upper_cased", "pic", "PIC", {}},
        ParseCase{"name_before_blank_kept_as_written", "Link file=a", "Link", {{"file", "a"}}},
        ParseCase{"controls_around_tag_trimmed", "\t LINK file=a \r\n", "LINK", {{"file", "a"}}},
        ParseCase{"tab_is_no_blank", "link\tfile=a", "LINK\tFILE=A", {}},
        ParseCase{"quotes_stay_in_value", "LINK file=\"a.txt\"", "LINK", {{"file", "\"a.txt\""}}},
        ParseCase{"blank_around_equals_empties_value", "LINK file = a.txt", "LINK", {{"file", ""}}},
        ParseCase{"value_ends_at_blank", "LINK file=a b=c", "LINK", {{"file", "a"}, {"b", "c"}}},
        ParseCase{"word_without_equals_joins_next_name", "LINK x y=1", "LINK", {{"x y", "1"}}},
        ParseCase{"twelve_attributes_store_ten", twelvePairs(), "LINK", firstTen()},
        ParseCase{"upper_casing_leaves_trail_bytes",
                  "\x81"
                  "ab",
                  "\x81"
                  "aB",
                  {}}),
    [](const auto &info) { return info.param.name; });

TEST(TagParse, FirstMatchWinsAndParseReplacesPreviousTag) {
    FTagAttr attr;
    attr.Parse("LINK File=one FILE=two");
    EXPECT_EQ(attr.GetAttr("file"), "one");
    EXPECT_EQ(attr.FTagText, "LINK File=one FILE=two");
    attr.Parse("PIC");
    // The second Parse has to reset the count, or the pairs of the LINK tag would still answer
    // GetAttr for PIC.
    EXPECT_EQ(attr.FCount, 0);
    EXPECT_EQ(attr.GetAttr("file"), "");
    EXPECT_EQ(attr.FTagText, "PIC");
}

TEST(TagParse, AttributeNameMatchLeavesTrailBytesAlone) {
    // "\x81\x61" and "\x81\x41" are different characters; folding the trail would merge them.
    FTagAttr attr;
    attr.Parse("T \x81\x61=1");
    EXPECT_EQ(attr.GetAttr("\x81\x61"), "1");
    EXPECT_EQ(attr.GetAttr("\x81\x41"), "");
}

} // namespace
