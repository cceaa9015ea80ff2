#pragma once
// The search command of the main window's search bar: the search box's history (history.txt in
// the per-user folder), the text of the last search, and the one job each search hands to the
// search results window.

#include "search/fsearchunt.h"
#include "search/searchhistory.h"

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QToolButton;
class TSearchFrm;
class TocTree;

class FSearchCommand {
public:
    // The bar's controls, made by the main window: the box (its text is the search text, its
    // list the history), the full-text toggle and the fold box.
    struct Bar {
        QComboBox *EdSearch = nullptr;
        QToolButton *SbFullText = nullptr;
        QCheckBox *SbFold = nullptr;
        // Ticked: the search keeps to the folder selected in the catalog (null: never).
        QCheckBox *SbInFolder = nullptr;
    };
    explicit FSearchCommand(Bar bar);

    // At start: the history of userDir's history.txt, bounded by historyNum; with no per-user
    // folder (empty userDir) the history lives in the box for this run only.
    void LoadHistory(const std::string &userDir, int historyNum);
    // The box's text, exactly as typed, on top of the history, which is saved when it changed.
    void UpdateHistory();
    void SaveHistory();
    const FSearchHistory &History() const { return m_history; }

    // Starts the search the bar asks for over tree, whose files are in encoding: nothing when
    // the trimmed text is empty or a search runs, else the history takes the text and window
    // lists the new search's hits.
    // beforeStart runs once the search is sure to start, before the thread wakes (the index's
    // hook).
    // With the folder box ticked, selected (a node of tree, or null) limits it to its folder:
    // the node itself when it is a folder, else the folder holding it.
    void Run(TSearchFrm &window, const TocTree &tree, int encoding,
             const std::function<void()> &beforeStart = {}, const TocNode *selected = nullptr);
    // The trimmed text of the last search started.
    const std::string &LastSearchText() const { return m_lastText; }

private:
    // The history's entries into the box's list, keeping the box's text.
    void fillSearchBox();

    Bar m_bar;
    FSearchHistory m_history;
    std::string m_lastText;
};
