#pragma once
// Word messages between a sender and a receiving window of the same user.
//
// A receiving window is known by a 32-bit handle and listens on the Unix-domain socket
// "<runtime folder>/parvon-<handle>.sock", created 0600. A message is three 32-bit little-endian
// numbers (the sender's handle, dwData, cbData) followed by cbData bytes; the receiver answers
// with one byte once it has handled the message, which is what the sender waits for. Both ends
// check that the other belongs to the same user: the sender by the socket file's owner and the
// peer's credentials, the receiver by the peer's credentials.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace dictlink {

// The longest word a message carries; a receiver refuses anything longer.
constexpr size_t kMaxCopyDataBytes = 250;
constexpr size_t kCopyDataHeaderBytes = 12;
constexpr std::chrono::milliseconds kDefaultReplyTimeout{10000};

struct CopyData {
    uint32_t sender = 0;
    uint32_t dwData = 0;
    std::string bytes; // cbData is its size
};

// The socket of window `handle` in the runtime folder (runtime.h).
// Empty when there is no runtime folder or the path would not fit a socket address.
std::string socketPath(uint32_t handle);

enum class SendResult {
    Delivered, // the receiver handled the message and replied
    NoWindow,  // nothing listens there, or it is not ours: the message went nowhere
    NoReply,   // no reply within the timeout
    Refused,   // the receiver closed the connection without replying
};
const char *sendResultName(SendResult r);

// One message on its way, moved only when its socket is ready, so that a caller with an event
// loop never waits for the receiver. start connects (a local connect never blocks) and sends
// what the socket takes; step goes on once the socket is ready for what state() asks.
class CopyDataSender {
public:
    enum class State {
        Idle,    // nothing started
        Writing, // waits for the socket to take more of the message
        Reading, // the message is out; waits for the reply
        Done,    // result() holds the outcome and the connection is closed
    };

    CopyDataSender() = default;
    ~CopyDataSender();
    CopyDataSender(const CopyDataSender &) = delete;
    CopyDataSender &operator=(const CopyDataSender &) = delete;

    State start(uint32_t handle, const CopyData &message);
    State step();
    // Ends the wait with `result` and closes the connection, as a timeout or a newer message does.
    void finish(SendResult result);

    State state() const { return m_state; }
    SendResult result() const { return m_result; }
    // The connection's descriptor while Writing or Reading, else -1.
    int fd() const { return m_fd; }

private:
    State m_state = State::Idle;
    SendResult m_result = SendResult::NoWindow;
    int m_fd = -1;
    std::string m_wire;
    size_t m_sent = 0;
};

// Sends one message to window `handle` and waits at most `timeout` for its reply.
SendResult sendCopyData(uint32_t handle, const CopyData &message,
                        std::chrono::milliseconds timeout = kDefaultReplyTimeout);

std::string encodeCopyData(const CopyData &message);

// The receiving end. Both descriptors are non-blocking and close on exec.
struct Listener {
    int fd = -1;
    std::string path; // native; empty when listening failed
};
// Listens for window `handle`, replacing a stale socket of ours at that path. fd -1 on failure.
Listener listenForCopyData(uint32_t handle);
// Closes the listener and removes its socket file.
void closeListener(Listener &listener);

// Accepts one connection; -1 when there is none or the peer is another user (then it is closed).
int acceptPeer(int listenFd, bool *otherUser = nullptr);

// Collects one message from the bytes of a connection as they arrive. The verdict does not
// depend on how the bytes were split into reads: a message is Complete once its last byte came,
// and any byte after it makes the connection Bad.
class CopyDataReader {
public:
    enum State { NeedMore, Complete, Bad };
    State feed(const char *data, size_t size);
    State state() const { return m_state; }
    const CopyData &message() const { return m_message; }

private:
    std::string m_buffer;
    CopyData m_message;
    State m_state = NeedMore;
};

// Sends the one-byte reply that ends the sender's wait.
bool replyCopyData(int fd);

} // namespace dictlink
