/*
 * Turns the state of the search bar into one search job and keeps the box's list in step with the
 * stored history. A search that really starts first puts its text on top of the history, then
 * clears the old hits, lets the caller's hook run and gives the job away by move. Refilling the
 * list leaves the text in the box as it was.
 */
#include "searchcommand.h"

#include "platform/codepage.h"
#include "catalog/catanode.h"
#include "search/searchunt.h"
#include "text/texttrim.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <QToolButton>

FSearchCommand::FSearchCommand(Bar bar) : m_bar(bar) {}

void FSearchCommand::LoadHistory(const std::string &userDir, int historyNum) {
    m_history.HistroyNum = historyNum;
    if (userDir.empty()) {
        m_history.Items().clear();
    } else {
        m_history.FileName = userDir + "history.txt";
        m_history.LoadHistory();
    }
    fillSearchBox();
}

void FSearchCommand::UpdateHistory() {
    const std::string typed = platform::fromQString(m_bar.EdSearch->currentText());
    // Saves when it changes the list; the same text on top again is left as it is.
    if (!m_history.UpdateHistory(typed)) return;
    fillSearchBox();
    m_bar.EdSearch->setEditText(platform::toQString(typed));
}

void FSearchCommand::SaveHistory() {
    m_history.SaveHistory();
}

void FSearchCommand::fillSearchBox() {
    QComboBox *box = m_bar.EdSearch;
    const QString text = box->currentText();
    // Clearing and refilling would otherwise send out change signals for text nobody typed.
    const QSignalBlocker quiet(box);
    box->clear();
    for (const std::string &entry : m_history.Items())
        box->addItem(platform::toQString(entry));
    // The first entry added to an empty box becomes the current one and takes over the edit text,
    // so the selection goes and the kept text returns.
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

void FSearchCommand::Run(TSearchFrm &window, const TocTree &tree, int encoding,
                         const std::function<void()> &beforeStart, const TocNode *selected) {
    FSearchJob job;
    job.SearchText = TrimBlanks(platform::fromQString(m_bar.EdSearch->currentText()));
    // A search asked for while one runs is dropped: its hits and the history stay.
    if (job.SearchText.empty() || window.IsSearching()) return;
    UpdateHistory();
    // The job holds the tree by address, so the tree has to outlive the search.
    job.Tree = &tree;
    job.Encoding = encoding;
    job.SearchMode = m_bar.SbFullText->isChecked() ? smContents : smTitles;
    job.SearchFold = m_bar.SbFold->isChecked();
    if (m_bar.SbInFolder && m_bar.SbInFolder->isChecked() && selected) {
        const FNode *n = selected->data();
        job.Within = n && n->Kind == nkItem ? selected->parent() : selected;
    }
    m_lastText = job.SearchText;
    window.ClearResults();
    if (beforeStart) beforeStart();
    window.StartSearch(std::move(job));
}
