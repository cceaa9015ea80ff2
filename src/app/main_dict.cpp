// The main window's side of the dictionary hand-off: the registry lookup at construction and the
// word that a reading window's dictionary command sends up through the catalog window. Without
// a registered companion, a dictionary program of the desktop found on PATH takes the word.
#include "main.h"

#include "dictanswer.h"

void TMainForm::LookUpDictionary() {
    // Once per run: a dictionary installed or updated later is noticed at the next start.
    m_dictLink.LookUpDictionary();
    FDictExe = m_dictLink.FDictExe;
    FDictAvailable = m_dictLink.FDictAvailable;
    m_dictFallbackFound = false;
    if (FDictAvailable) return; // the companion always wins; nothing else is looked for
    if (!m_dictFallback) {
        m_dictFallback = new dictlink::TDictFallback(this);
        connect(m_dictFallback, &dictlink::TDictFallback::Answered, this,
                [this](const QString &word, const QString &text) {
                    if (!m_dictAnswer) m_dictAnswer = new TDictAnswerForm(this);
                    m_dictAnswer->ShowAnswer(word, text);
                });
    }
    m_dictFallbackFound = m_dictFallback->Find();
}

void TMainForm::QueryDictionary(const std::string &word) {
    if (!FDictAvailable) {
        // Nothing is reported when the program cannot be started, as with the companion.
        if (m_dictFallbackFound) m_dictFallback->Query(word);
        return;
    }
    if (FDictExe.empty()) return;
    m_dictLink.FDictExe = FDictExe;
    m_dictLink.FDictAvailable = FDictAvailable;
    // Whatever became of the word, the user is not told: a stale executable or a gone instance
    // leaves the reader as it was. A running instance raises its own window on receipt; its reply
    // is awaited in the event loop, so one that hangs never holds up the reader, and the next
    // lookup takes the place of one still waiting.
    m_dictLink.QueryDictionary(word);
}
