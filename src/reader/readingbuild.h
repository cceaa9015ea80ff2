#pragma once
// The reading build, widget-free: turning a decoded text into the document (the items) of a
// reading document, and the styles it is written in. The reading window, the command-line tool
// and the benchmark all build through BuildDocument, so what the tool renders, exports and prints
// is what a reader sees.

#include "textview/dvdocument.h"
#include "textview/dvstyle.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class FQzClass;

namespace platform {
class Picture;
}

// Fixed style numbers of the shared style component; the body style's number is its Tag.
enum : int { kFindStyle = 3, kLinkStyle = 4 };

struct TDocBuildContext {
    // Highlighted wherever it occurs on a character boundary; empty for none.
    std::string FindText;
    // Highlights every simplified or traditional form of FindText's characters (text/textfold.h).
    bool FindFold = false;
    const FQzClass *Qz = nullptr;
    // The first picture folder, ending in '/' (the collection's images/ folder).
    std::string ImageDir;
    // The folder whose images/ subfolder is the second candidate, ending in '/'.
    std::string SecondDir;
    int BodyStyle = 0;
    // A "[U+XXXX]" reference is drawn as its character from an installed font that has it, and
    // only without one as the store's picture or its text. Off: references are pictures from
    // the store or their text, nothing else.
    bool FontRareChars = true;
    // Receives the user-facing messages of the build (CP936); none: they are dropped.
    std::function<void(const std::string &message)> OnMessage;
};

struct TDocBuildResult {
    // The target of jump number n (counted from the view's FirstJumpNo) at index n. A link text
    // spanning several lines makes several link items, each with its own number and the target.
    std::vector<std::string> Links;
    // Every picture the document shows, each picture file and each store entry decoded once:
    // the items that name it again share it. The view refers to them and never frees them, and
    // the document is set to keep them (DeleteLines must not free a shared picture).
    std::vector<std::unique_ptr<platform::Picture>> Pictures;
};

// Adds the text's items to the document; neither clears nor formats it. The document takes the
// text as its buffer (without copying it when the document is empty) and its items refer to it,
// so a caller that moves its decoded text in holds it once.
TDocBuildResult BuildDocument(textview::TDVDocument &doc, std::string text,
                              const TDocBuildContext &context);

// The reading font as the settings hold it.
struct TReadingFont {
    std::string Name;
    int Size = 10;
    textview::TColor Color = textview::clBlack;
    uint8_t Style = 0; // fsBold | fsItalic | fsUnderline | fsStrikeOut
    uint8_t CharSet = textview::GB2312_CHARSET;
};

// The main window's design styles: the six permanent styles with the GB2312 character set, and
// the body style appended as number 6, whose number goes into Tag.
void MakeReadingStyles(textview::TDVStyle &style);
// Puts the reading font into the body style (style bits are only added), its name, size and
// character set into the find and link styles, and its cell into Width and Height: the widest
// character, and the height less the external leading, in screen pixels.
void ApplyReadingFont(textview::TDVStyle &style, const TReadingFont &font);
