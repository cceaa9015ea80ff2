// The main window's side of the dictionary hand-off: the registry lookup at construction and the
// word that a reading window's dictionary command sends up through the catalog window.
#include "main.h"

void TMainForm::LookUpDictionary() {
    // Once per run: a dictionary installed or updated later is noticed at the next start.
    m_dictLink.LookUpDictionary();
    FDictExe = m_dictLink.FDictExe;
    FDictAvailable = m_dictLink.FDictAvailable;
}

void TMainForm::QueryDictionary(const std::string &word) {
    if (!FDictAvailable || FDictExe.empty()) return;
    m_dictLink.FDictExe = FDictExe;
    m_dictLink.FDictAvailable = FDictAvailable;
    // Whatever became of the word, the user is not told: a stale executable or a gone instance
    // leaves the reader as it was. A running instance raises its own window on receipt.
    m_dictLink.QueryDictionary(word);
}
