#pragma once
// What an opener gives a reading window, or the tool a reading document: the file, how it is
// decoded and built, and how it looks. ApplyReadingSetup puts it into a ReadingDocument
// (readingdoc.h); the window's ApplyReadingSetup (frmrvunt.h) runs that same function on its own
// reading document, which its fields and its view read, so the window and the tool open a file
// alike. Widget-free: nothing here is a window.

#include <string>

class FQzClass;
class FTocEntry;
class QImage;

namespace textview {
class TDVStyle;
}

struct TReadingSetup {
    std::string FileName; // CP936, the full path
    std::string Caption;  // empty: the file name
    int Encoding = 0;     // the catalog's code (text/decode.h); a detected one replaces it on load
    int LineSpace = 0;    // screen pixels
    // Closing punctuation kept off the start of a line, opening off its end (TDVFormatter).
    bool PunctBreak = true;
    textview::TDVStyle *Style = nullptr; // shared, not owned; its Tag is the body style
    // Tiled behind the text and copied; null or a null image: none.
    const QImage *Background = nullptr;
    FQzClass *Qz = nullptr; // the missing-character store, not owned; null: none
    // The first picture folder, ending in '/'; empty: images/ of the file's collection.
    std::string ImageDir;
    // The catalog entry shown, not owned; null for a file opened by path. It names the second
    // picture folder.
    FTocEntry *TocNode = nullptr;
    std::string FindText;      // highlighted in the document and found by find next
    bool FontRareChars = true; // "[U+XXXX]" references drawn from a font (TDocBuildContext)
    bool FindFold = false;     // FindText stands for all its simplified and traditional forms
    // The window's own.
    int MaxOpen = 10;
    bool DictAvailable = false;
};

// The folder of the collection a file belongs to: the nearest folder above it holding a catalog
// (toc.xml or toc.ini), else the file's own folder. Ends in '/' unless the file has no folder.
std::string CollectionFolderOf(const std::string &fileName);

// The first picture folder of a setup: its ImageDir, else images/ of the file's collection.
std::string ReadingImageDir(const TReadingSetup &setup);
// The folder whose images/ holds the second picture candidate: the folder of the entry's file,
// an entry that is a folder itself, or the file's own folder without an entry.
std::string SecondPictureFolder(const std::string &fileName, const FTocEntry *entry);
