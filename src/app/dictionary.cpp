#include "dictionary.h"

#include "dictanswer.h"
#include "dictlink/dictfallback.h"

FDictionary::FDictionary(QWidget &owner) : m_owner(owner) {}

void FDictionary::LookUpDictionary() {
    m_link.LookUpDictionary();
    m_fallbackFound = false;
    if (m_link.FDictAvailable) return; // the companion always wins; nothing else is looked for
    if (!m_fallback) {
        m_fallback = new dictlink::TDictFallback(&m_owner);
        QObject::connect(m_fallback, &dictlink::TDictFallback::Answered, &m_owner,
                         [this](const QString &word, const QString &text) {
                             if (!m_answer) m_answer = new TDictAnswerForm(&m_owner);
                             m_answer->ShowAnswer(word, text);
                         });
    }
    m_fallbackFound = m_fallback->Find();
}

bool FDictionary::QueryDictionary(const std::string &word) {
    if (!Offered()) return false;
    if (!m_link.FDictAvailable) {
        // Nothing is reported when the program cannot be started, as with the companion.
        m_fallback->Query(word);
        return true;
    }
    // Whatever became of the word, the user is not told: a stale executable or a gone instance
    // leaves the reader as it was. A running instance raises its own window on receipt; its reply
    // is awaited in the event loop, so one that hangs never holds up the reader, and the next
    // lookup takes the place of one still waiting.
    m_link.QueryDictionary(word);
    return true;
}
