#pragma once
// The reading document of the render, export and print commands: the READING OPTIONS, the
// shared style set up as the main window sets it for the reading font, and a reading document
// that is loaded, built and laid out exactly as a reading window does it, with no widget.

#include "commands.h"

#include "reader/readingdoc.h"
#include "reader/uqz.h"
#include "textview/dvqtmeasure.h"
#include "textview/dvstyle.h"

#include <QImage>
#include <QSize>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct ReadingOptions {
    int encoding = 0;
    std::string qzDir;     // UTF-8; empty: qz/ beside the program
    std::string imagesDir; // UTF-8; empty: images/ of the file's collection
    std::string font;      // UTF-8; empty: the settings' default face
    int fontSize = 10;
    int lineSpace = 2;
    bool punctBreak = true; // --break-anywhere: off
    std::string background; // UTF-8 picture file; empty: a white page
    int rareChars = 1;      // the FontRareChars setting: 1 "[U+XXXX]" drawn from a font, 0 not
};

// Takes the READING OPTION at args[i] (and its value), advancing i past it. 1: taken; 0: not a
// reading option; -1: a bad value, with the reason in error.
int takeReadingOption(const ToolArgs &args, size_t &i, ReadingOptions &options, std::string &error);

// One option of a command beside the READING OPTIONS. With a value, set receives it and returns
// false for a bad one ("bad <what> '<value>'"); a flag's set receives an empty string.
struct ToolOption {
    const char *name;
    std::function<bool(const std::string &value)> set;
    const char *what = nullptr; // for the message about a bad value
    bool takesValue = true;
};

// Parses READING OPTIONS, the command's own options and one FILE, in any order. 0 when all is
// well; otherwise the message is printed and the result is the exit status.
int parseReadingCommand(const ToolArgs &args, const std::vector<ToolOption> &own,
                        ReadingOptions &reading, std::string &file, const char *usage);

// A reading document with its style, store and background, all alive as long as it is, laid
// out for a view of viewSize with the screen's fonts.
struct ToolReading {
    std::string command; // for the messages
    textview::TDVStyle style;
    FQzClass qz;
    QImage background;
    ReadingDocument reading;
    textview::TDVQtMeasurer fonts; // the screen's
    QSize viewSize;
};

// Opens file (UTF-8) in a reading document laid out for a view of exactly viewSize pixels.
// Null, with the reason on standard error, when the file cannot be read.
std::unique_ptr<ToolReading> openReading(const char *command, const ReadingOptions &options,
                                         const std::string &file, QSize viewSize);
// Loads the document again (after a change of its find text) and lays it out; the first
// message of the build goes to standard error, as a reading window shows it.
bool reloadReading(ToolReading &r);

// Parses "WxH"; false when it is not two positive numbers.
bool parseSize(const std::string &text, QSize &size);
// Parses a whole decimal number within [low, high].
bool parseNumber(const std::string &text, int low, int high, int &value);
