// Escaping for the markup the program writes: the HTML export's text, and XML text and
// attribute values.
#include "text/textescape.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs tables of input and expected output through EscapeHtml and EscapeXml. The HTML form writes
// its entities without semicolons and turns all but the last space of a run into nbsp, so four
// spaces give three nbsp and a space. The XML form ends each entity with a semicolon and escapes a
// double quote only in an attribute value. Both pass two-byte characters through whole, yet still
// escape a markup byte that follows a stray lead byte.
TEST(ExportEscape, EntitiesWithoutSemicolonsAndSpaceRuns) {
    const struct {
        const char *name;
        std::string in, out;
    } rows[] = {
        {"markup characters become entities", "a<b & c", "a&ltb &amp c"},
        {"an inserted entity is not escaped again", "&amp;", "&ampamp;"},
        {"greater-than", "x>y", "x&gty"},
        {"four spaces become three nbsp and one space", "a    b", "a&nbsp&nbsp&nbsp b"},
        {"a lone space stays a space", "a b", "a b"},
        {"runs are counted separately", "  x   ", "&nbsp x&nbsp&nbsp "},
        {"a stray lead byte does not shield the next markup byte", "\xB0<", "\xB0&lt"},
        {"two-byte characters pass unchanged", testsupport::ansi("如是我聞"),
         testsupport::ansi("如是我聞")},
    };
    for (const auto &r : rows)
        EXPECT_EQ(EscapeHtml(r.in), r.out) << r.name;
}

// An ampersand is escaped without a look at what follows it, so escaping a text twice changes it
// again: "&amp;" comes out as "&amp;amp;". Callers have to pass raw text, and pass it once.
TEST(XmlEscape, FullEntitiesAndQuotesOnlyInAttributes) {
    const struct {
        const char *fault;
        std::string in;
        EXmlPart part;
        std::string out;
    } rows[] = {
        {"markup characters in element text", "a<b & c>d", EXmlPart::Text, "a&lt;b &amp; c&gt;d"},
        {"a quote in element text stays", "say \"x\"", EXmlPart::Text, "say \"x\""},
        {"a quote in an attribute value", "say \"x\"", EXmlPart::Attribute, "say &quot;x&quot;"},
        {"an entity already there is escaped again", "&amp;", EXmlPart::Attribute, "&amp;amp;"},
        {"a stray lead byte does not shield the next markup byte", "\xB0<", EXmlPart::Text,
         "\xB0&lt;"},
        {"two-byte characters pass unchanged", testsupport::ansi("如是我聞"), EXmlPart::Attribute,
         testsupport::ansi("如是我聞")},
    };
    for (const auto &r : rows)
        EXPECT_EQ(EscapeXml(r.in, r.part), r.out) << r.fault;
}

} // namespace
