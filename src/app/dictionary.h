#pragma once
// The main window's side of the dictionary hand-off: the lookup of the companion dictionary once
// per run, and the words that the reading windows' dictionary command sends up through the
// catalog window. Without a registered companion, a dictionary program of the desktop found on
// PATH takes the word, and its printed answer shows in a window of its own.

#include "dictlink/dictlink.h"

#include <string>

class QWidget;
class TDictAnswerForm;
namespace dictlink {
class TDictFallback;
}

class FDictionary {
public:
    // The fallback and the answer window are owner's children.
    explicit FDictionary(QWidget &owner);

    // Once per run: a dictionary installed or updated later is noticed at the next start.
    void LookUpDictionary();
    // The dictionary command is offered: the companion is available, or else a desktop
    // dictionary was found on PATH.
    bool Offered() const { return m_link.FDictAvailable || m_fallbackFound; }
    // Hands word on; false when there is no dictionary program to take it (not Offered).
    bool QueryDictionary(const std::string &word);
    // The window showing a desktop dictionary's answer; null until the first answer.
    TDictAnswerForm *AnswerWindow() const { return m_answer; }

private:
    QWidget &m_owner;
    // Sends as this process's id: the main window publishes no window of its own to answer to.
    dictlink::TDictLink m_link;
    // Looked for only when the companion is unavailable.
    dictlink::TDictFallback *m_fallback = nullptr;
    bool m_fallbackFound = false;
    TDictAnswerForm *m_answer = nullptr;
};
