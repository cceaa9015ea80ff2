#pragma once
// Escaping CP936 text for the markup the program writes. Byte by byte, without regard to lead
// bytes: no trail byte of the code page is one of the characters escaped, and a '<' after a
// stray lead byte is still markup to whatever reads the file.

#include <string>
#include <string_view>

// The HTML export's text: &, > and < as entities without a closing semicolon, and each run of
// n >= 2 spaces as n - 1 non-breaking spaces followed by a space.
void AppendEscapedHtml(std::string &out, std::string_view text);
std::string EscapeHtml(std::string_view text);

// Where an XML or HTML text goes: element text, or an attribute value in double quotes.
enum class EXmlPart { Text, Attribute };
// The full entity forms, which every reader decodes wherever they stand: &amp; &lt; &gt;, and
// &quot; in an attribute value.
std::string EscapeXml(std::string_view text, EXmlPart part);
