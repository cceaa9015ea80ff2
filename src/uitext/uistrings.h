#pragma once
// The numbered interface texts: every caption, hint, default font name and short message the
// program sets at run time comes from this table, by number.

#include <string>

constexpr int UiStringCount = 56;

// The entries by name. The numbers are fixed; callers name the entry instead of spelling its
// number, so a reader of the call sees which text it gets.
enum UiStringId : int {
    kUiFileMenu = 0,
    kUiViewMenu = 1,
    kUiWindowMenu = 2,
    kUiHelpMenu = 3,
    kUiFont = 4,       // reading-font command
    kUiBackground = 5, // reading-background command
    kUiCatalogFont = 6,
    kUiCatalogBackground = 7,
    kUiExit = 8,
    kUiAbout = 9, // the About command and the About box's caption
    kUiCascade = 10,
    kUiTileHorizontal = 11,
    kUiTileVertical = 12,
    kUiSearchHint = 13, // hint of the search button
    kUiToolBars = 14,
    kUiSearchBar = 15,
    kUiCatalogWindow = 16, // the command that shows the catalog window
    kUiSearchWindow = 17,  // the command that shows the search results window
    kUiAutoScroll = 18,
    kUiOpen = 19, // open-catalog command
    kUiPrint = 20,
    kUiSmooth = 21,
    kUiFind = 22,
    kUiFindNext = 23,
    kUiScrollSpeed = 24,
    kUiAppTitle = 25,         // the program's name: main window caption, message boxes
    kUiCatalogCaption = 26,   // caption of the catalog window
    kUiCatalogFilter = 27,    // filter name in the open-catalog dialog
    kUiBadCatalog = 28,       // a catalog file that cannot be used
    kUiUntitled = 29,         // default catalog title
    kUiTooLong = 30,          // a selection too long to look up
    kUiDefaultFontName = 31,  // reading and catalog font
    kUiBackgroundDialog = 32, // caption of the background dialog
    kUiBackgroundGroup = 33,
    kUiColour = 34,
    kUiPicture = 35,
    kUiOk = 36,
    kUiCancel = 37,
    kUiWebAddress = 38, // the publisher's web address in the About box
    kUiPublisher = 39,
    kUiComputerPrefix = 40,
    kUiUserPrefix = 41,    // keeps its two inner blanks
    kUiUnknown = 42,       // a computer or user name that cannot be read
    kUiSearchResults = 43, // caption and first column of the search results
    kUiSearching = 44,
    kUiStopSearch = 45,
    kUiFileColumn = 46, // second column of the search results
    kUiWorkspace = 47,  // caption of a floating dock host
    kUiFullText = 48,   // hint of the full-text toggle
    kUiCopy = 49,
    kUiSelectAll = 50,
    kUiQryDict = 51,  // dictionary-lookup command
    kUiNotFound = 52, // find found nothing
    kUiBookmark = 53, // prefix of every bookmark menu item
    kUiAddBookmark = 54,
    kUiHelpContents = 55,
};
static_assert(kUiHelpContents + 1 == UiStringCount, "every entry of the table has a name");

// Fills the table (CP936) once; called first thing at program entry. Later calls do nothing.
void FillUiStrings();
// Entry n as CP936 bytes; an index outside 0..55 gives an empty string. Fills the table on first
// use, so widget-free code (the command-line tool, the tests) needs no start-up call.
std::string UiString(int n);
