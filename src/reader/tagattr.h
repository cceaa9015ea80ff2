#pragma once
// The text markup: "[name]" stands for a character the code page lacks, "<TAG attr=v>content
// </TAG>" for a picture or a cross-reference link. NextToken cuts the decoded text of a file
// into plain runs and those two kinds of token; FTagAttr splits an opening tag into its name and
// attributes.

#include <cstddef>
#include <string>
#include <string_view>

class FTagAttr {
public:
    static constexpr int MaxAttrs = 10;

    // Trims the tag text and splits it into name and attributes, replacing the previous tag.
    void Parse(std::string_view tagText);
    // The value of the first stored attribute whose name matches ignoring case, or empty.
    std::string GetAttr(std::string_view name) const;

    int FCount = 0;
    std::string FTagText;
    std::string FTagName;
    std::string FNames[MaxAttrs];
    std::string FValues[MaxAttrs];
};

// Token kinds returned by NextToken.
enum ETokenKind : int { tkEnd = 0, tkReference = 1, tkElement = 2 };

// Scans src from pos: the plain text before the next token goes to before, the reference's name
// or the element's content to value, an element's opening tag into attr; pos is advanced past
// the token. Returns tkEnd with the rest of the text in before once nothing more is found.
int NextToken(std::string_view src, size_t &pos, std::string &before, std::string &value,
              FTagAttr &attr);
