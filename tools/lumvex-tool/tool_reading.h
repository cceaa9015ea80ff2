#pragma once
// The reading view of the render, export and print commands: the READING OPTIONS, the shared
// style set up as the main window sets it for the reading font, and a reading window that builds
// the document exactly as the reader does.

#include "commands.h"

#include "reader/frmrvunt.h"
#include "reader/uqz.h"
#include "textview/dvstyle.h"

#include <QImage>
#include <QSize>

#include <memory>
#include <string>

struct ReadingOptions {
    int encoding = 0;
    std::string qzDir;     // UTF-8; empty: qz/ beside the program
    std::string imagesDir; // UTF-8; empty: images/ of the file's collection
    std::string font;      // UTF-8; empty: the settings' default face
    int fontSize = 10;
    int lineSpace = 2;
    std::string background; // UTF-8 picture file; empty: a white page
};

// Takes the READING OPTION at args[i] (and its value), advancing i past it. 1: taken; 0: not a
// reading option; -1: a bad value, with the reason in error.
int takeReadingOption(const ToolArgs &args, size_t &i, ReadingOptions &options, std::string &error);

// A window with its style, store and background, all alive as long as it is.
struct ToolReading {
    textview::TDVStyle style;
    FQzClass qz;
    QImage background;
    std::unique_ptr<TFrmRv> window;
};

// Opens file (UTF-8) in a reading window whose view shows exactly viewSize pixels, loaded.
// Null, with the reason on standard error, when the file cannot be read.
std::unique_ptr<ToolReading> openReading(const char *command, const ReadingOptions &options,
                                         const std::string &file, QSize viewSize);

// Parses "WxH"; false when it is not two positive numbers.
bool parseSize(const std::string &text, QSize &size);
// Parses a whole decimal number within [low, high].
bool parseNumber(const std::string &text, int low, int high, int &value);
