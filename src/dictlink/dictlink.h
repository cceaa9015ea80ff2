#pragma once
// The hand-off of a word to the companion dictionary program, without any window.
//
// The dictionary program registers itself under the current user's key Software\tesk\Parvon
// ("ExeFile", "Version"), and while it runs publishes the handle of its receiving window in the
// block "Parvon_ShareName" (four bytes, little-endian). A word goes to that window as a message
// (copydata.h); when no instance runs, the program is started with the word as its one argument.

#include "copydata.h"
#include "sharemem.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace dictlink {

inline constexpr const char *kDictionaryKey = "Software\\tesk\\Parvon";
inline constexpr const char *kDictionaryShareName = "Parvon_ShareName";
// Versions up to this one lack the hand-off.
inline constexpr int kOldestUnusableVersion = 196608;

enum class QueryResult {
    Unavailable, // not installed, too old, or no executable: nothing happened
    TooLong,     // more bytes than a message carries: nothing happened
    Delivered,   // a running instance handled the word
    NoWindow,    // the published handle names no window of ours: the word went nowhere
    NoReply,     // the instance did not answer within the timeout
    Refused,     // the instance closed the connection without answering
    Started,     // no instance ran; the program was started with the word
    StartFailed, // no instance ran and the program could not be started
};
const char *queryResultName(QueryResult r);

class TDictLink {
public:
    // senderHandle travels with every message as the sender's window; the process id serves
    // when the caller publishes no window of its own.
    explicit TDictLink(uint32_t senderHandle = processHandle());

    std::string FDictExe;
    bool FDictAvailable = false;
    TShareMem ShareMem1;

    // Reads the registry once; FDictAvailable decides whether the dictionary command is offered.
    void LookUpDictionary();
    // Hands word (CP936 bytes) to a running instance or starts the program with it. The result
    // is for callers that want to know; the hand-off itself reports nothing to the user.
    QueryResult QueryDictionary(const std::string &word);
    // The handle published by a running instance, or 0. Opens and closes the block each time.
    uint32_t FindDictionaryWindow();

    void setReplyTimeout(std::chrono::milliseconds timeout) { m_replyTimeout = timeout; }
    std::chrono::milliseconds replyTimeout() const { return m_replyTimeout; }
    uint32_t senderHandle() const { return m_senderHandle; }

    static uint32_t processHandle();

private:
    uint32_t m_senderHandle;
    std::chrono::milliseconds m_replyTimeout = kDefaultReplyTimeout;
};

} // namespace dictlink
