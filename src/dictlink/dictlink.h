#pragma once
// The hand-off of a word to the companion dictionary program, without any window.
//
// The dictionary program registers itself under the current user's key Software\tesk\Parvon
// ("ExeFile", "Version"), and while it runs publishes the handle of its receiving window in the
// block "Parvon_ShareName" (four bytes, little-endian). A word goes to that window as a message
// (copydata.h); when no instance runs, the program is started with the word on its command line.

#include "copydata.h"
#include "sharemem.h"

#include <QObject>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace dictlink {

inline constexpr const char *kDictionaryKey = "Software\\tesk\\Parvon";
inline constexpr const char *kDictionaryShareName = "Parvon_ShareName";
// Versions up to this one lack the hand-off.
inline constexpr int kOldestUnusableVersion = 196608;

enum class QueryResult {
    Unavailable, // not installed, too old, or no executable: nothing happened
    TooLong,     // more bytes than a message carries: nothing happened
    Pending,     // the word is on its way to a running instance; Finished tells the rest
    Delivered,   // a running instance handled the word
    NoWindow,    // the published handle names no window of ours: the word went nowhere
    NoReply,     // the instance did not answer within the timeout
    Refused,     // the instance closed the connection without answering
    Abandoned,   // a newer lookup took the place of this one before the instance answered
    Started,     // no instance ran; the program was started with the word
    StartFailed, // no instance ran and the program could not be started
};
const char *queryResultName(QueryResult r);

// The hand-off never waits for the dictionary: a word for a running instance goes out as the
// socket takes it and its reply is awaited in the event loop, so a dictionary that accepts the
// message and never answers costs the reader nothing. One lookup is pending at a time; a new
// one abandons it, since the user has moved on to another word (and one that hangs would
// otherwise hold up every later word until it times out).
class TDictLink : public QObject {
    Q_OBJECT

public:
    // senderHandle travels with every message as the sender's window; the process id serves
    // when the caller publishes no window of its own.
    explicit TDictLink(uint32_t senderHandle = processHandle(), QObject *parent = nullptr);
    ~TDictLink() override;

    std::string FDictExe;
    bool FDictAvailable = false;
    TShareMem ShareMem1;

    // Reads the registry once; FDictAvailable decides whether the dictionary command is offered.
    void LookUpDictionary();
    // Hands word (CP936 bytes) to a running instance or starts the program with it, and returns
    // at once. Pending means the word is on its way and Finished follows; every other result is
    // final. The hand-off itself reports nothing to the user.
    QueryResult QueryDictionary(const std::string &word);
    // The handle published by a running instance, or 0. Opens and closes the block each time.
    uint32_t FindDictionaryWindow();
    bool isPending() const { return m_pending != nullptr; }

    // The argument vector the program is started with for word (Unicode): the word alone, or
    // after "--" when it would otherwise read as an option.
    static QStringList StartArguments(const QString &word);

    void setReplyTimeout(std::chrono::milliseconds timeout) { m_replyTimeout = timeout; }
    std::chrono::milliseconds replyTimeout() const { return m_replyTimeout; }
    uint32_t senderHandle() const { return m_senderHandle; }

    static uint32_t processHandle();

signals:
    // The end of a lookup that QueryDictionary answered Pending: Delivered, NoReply, Refused,
    // NoWindow, or Abandoned when a newer lookup replaced it.
    void Finished(const std::string &word, dictlink::QueryResult result);

private:
    struct Pending;
    void advance();
    void endPending(QueryResult result);

    uint32_t m_senderHandle;
    std::chrono::milliseconds m_replyTimeout = kDefaultReplyTimeout;
    std::unique_ptr<Pending> m_pending;
};

} // namespace dictlink
