/*
 * Carries one short message over a Unix-domain stream socket and waits for a one-byte answer. On
 * the sending end, start vets the socket file and the peer, encodes the message and hands over to
 * step, which writes, then reads the reply, returning whenever the socket would block;
 * sendCopyData drives that with poll against a single deadline. On the receiving end, a listener's
 * connections go through acceptPeer, their bytes through feed until it says Complete, and
 * replyCopyData then releases the sender.
 */
#include "copydata.h"

#include "runtime.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace dictlink {

namespace {

using Clock = std::chrono::steady_clock;

// The path must be shorter than sun_path, so the zeroing above leaves at least one terminating
// null after the copy. An empty path fails here too, which lets callers pass on socketPath's empty
// result without testing it.
bool fillAddress(const std::string &path, sockaddr_un &addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

// The kernel supplies these credentials, not the peer's own bytes. A failed query counts as a
// different user.
bool sameUserPeer(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred &&
           cred.uid == ::geteuid();
}

// Clamped at 0 because poll takes a negative timeout as "wait forever".
int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for `events` on fd until the deadline; false on timeout or error.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, remainingMs(deadline));
        // Also true for an error or hang-up on the descriptor; the send or recv that follows then
        // finds out which.
        if (n > 0) return true;
        if (n == 0) return false;
        // After a signal the loop recomputes the time left, so interruptions do not stretch the
        // wait.
        if (errno != EINTR) return false;
    }
}

void putLe32(std::string &out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Goes from the highest byte down: 04 03 02 01 gives 0x01020304. The unsigned cast keeps a byte
// such as 0x80 from sign-extending over the bits already gathered.
uint32_t getLe32(const char *p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

} // namespace

std::string socketPath(uint32_t handle) {
    const std::string dir = runtimeFolder();
    if (dir.empty()) return {};
    // Nothing is inserted between folder and name, so dir has to end with its own separator.
    std::string path = dir + "parvon-" + std::to_string(handle) + ".sock";
    sockaddr_un addr;
    return fillAddress(path, addr) ? path : std::string();
}

const char *sendResultName(SendResult r) {
    switch (r) {
    case SendResult::Delivered:
        return "delivered";
    case SendResult::NoWindow:
        return "no window";
    case SendResult::NoReply:
        return "no reply";
    case SendResult::Refused:
        return "refused";
    }
    return "?";
}

// A 3-byte word gives 15 bytes, with 3 in the last header field. Length is not limited here; feed
// enforces the maximum.
std::string encodeCopyData(const CopyData &message) {
    std::string out;
    out.reserve(kCopyDataHeaderBytes + message.bytes.size());
    putLe32(out, message.sender);
    putLe32(out, message.dwData);
    putLe32(out, static_cast<uint32_t>(message.bytes.size()));
    out += message.bytes;
    return out;
}

CopyDataSender::~CopyDataSender() {
    if (m_fd >= 0) ::close(m_fd);
}

// Works in any state. Resetting m_fd keeps the destructor or a later start from closing the same
// descriptor twice.
void CopyDataSender::finish(SendResult result) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_wire.clear();
    m_result = result;
    m_state = State::Done;
}

CopyDataSender::State CopyDataSender::start(uint32_t handle, const CopyData &message) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_sent = 0;
    // The argument is evaluated before finish runs, so the errno test after connect sees connect's
    // error and not one left by close.
    const auto fail = [this](SendResult r) {
        finish(r);
        return m_state;
    };
    const std::string path = socketPath(handle);
    sockaddr_un addr;
    if (!fillAddress(path, addr)) return fail(SendResult::NoWindow);
    struct stat st {};
    // lstat does not follow links, so a symbolic link at this path is rejected even if it points
    // to a socket.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
        return fail(SendResult::NoWindow);
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0) return fail(SendResult::NoWindow);
    // A local connect never waits: it succeeds, or fails at once.
    if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        // A full backlog: someone listens there but does not take connections. Otherwise
        // refused or gone: the handle no longer names a window.
        return fail(errno == EAGAIN ? SendResult::NoReply : SendResult::NoWindow);
    }
    // The file's owner could have been swapped between lstat and connect; the peer cannot.
    if (!sameUserPeer(m_fd)) return fail(SendResult::NoWindow);
    m_wire = encodeCopyData(message);
    m_state = State::Writing;
    return step();
}

// Does nothing when Idle or Done. Once the last byte is written, the same call goes on to try the
// reply, so one call can pass through both loops.
CopyDataSender::State CopyDataSender::step() {
    while (m_state == State::Writing) {
        // m_sent lets a partial write resume where it stopped. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE.
        const ssize_t n =
            ::send(m_fd, m_wire.data() + m_sent, m_wire.size() - m_sent, MSG_NOSIGNAL);
        if (n > 0) {
            m_sent += static_cast<size_t>(n);
            if (m_sent == m_wire.size()) m_state = State::Reading;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            return m_state;
        } else {
            finish(SendResult::Refused);
        }
    }
    while (m_state == State::Reading) {
        char reply = 0;
        // The value of the byte is ignored; its arrival is the answer. A return of 0 means the
        // peer closed first and ends as Refused.
        const ssize_t n = ::recv(m_fd, &reply, 1, 0);
        if (n == 1) {
            finish(SendResult::Delivered);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            return m_state;
        } else {
            finish(SendResult::Refused);
        }
    }
    return m_state;
}

SendResult sendCopyData(uint32_t handle, const CopyData &message,
                        std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    CopyDataSender sender;
    for (auto s = sender.start(handle, message); s != CopyDataSender::State::Done;
         s = sender.step()) {
        // After a timeout the loop still calls step, which returns Done at once and ends it.
        if (!waitFor(sender.fd(), s == CopyDataSender::State::Writing ? POLLOUT : POLLIN, deadline))
            sender.finish(SendResult::NoReply);
    }
    return sender.result();
}

Listener listenForCopyData(uint32_t handle) {
    Listener l;
    const std::string path = socketPath(handle);
    sockaddr_un addr;
    if (!fillAddress(path, addr)) return l;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        // Only a socket of ours, left by an instance that did not clean up, is replaced.
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) return l;
        ::unlink(path.c_str());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return l;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return l;
    }
    // bind honours the umask only; no one connects before listen, so narrowing it now is safe.
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return l;
    }
    // Filled in only after listen succeeded, so closeListener on a failed Listener touches no
    // file.
    l.fd = fd;
    l.path = path;
    return l;
}

// Closing a bound Unix socket leaves its file behind, hence the unlink. A second call has no
// effect.
void closeListener(Listener &listener) {
    if (listener.fd >= 0) ::close(listener.fd);
    if (!listener.path.empty()) ::unlink(listener.path.c_str());
    listener.fd = -1;
    listener.path.clear();
}

int acceptPeer(int listenFd, bool *otherUser) {
    if (otherUser) *otherUser = false;
    // Linux does not pass the listener's non-blocking flag on to accepted sockets, so it is
    // requested again.
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return -1;
    if (!sameUserPeer(fd)) {
        if (otherUser) *otherUser = true;
        ::close(fd);
        return -1;
    }
    return fd;
}

CopyDataReader::State CopyDataReader::feed(const char *data, size_t size) {
    // One message per connection, whether the bytes after it come in its last read or later.
    if (m_state == Complete && size > 0) {
        m_message = CopyData();
        return m_state = Bad;
    }
    if (m_state != NeedMore) return m_state;
    m_buffer.append(data, size);
    if (m_buffer.size() < kCopyDataHeaderBytes) return m_state;
    const uint32_t cbData = getLe32(m_buffer.data() + 8);
    // Tested as soon as the header is in, so a length of 251 is Bad without waiting for, or
    // buffering, its body.
    if (cbData > kMaxCopyDataBytes) return m_state = Bad;
    // With cbData 3 the total is 15: 14 bytes still need more, 15 complete the message, 16 make it
    // Bad.
    const size_t total = kCopyDataHeaderBytes + cbData;
    if (m_buffer.size() < total) return m_state;
    if (m_buffer.size() > total) return m_state = Bad;
    m_message.sender = getLe32(m_buffer.data());
    m_message.dwData = getLe32(m_buffer.data() + 4);
    m_message.bytes = m_buffer.substr(kCopyDataHeaderBytes);
    return m_state = Complete;
}

// False when the sender has already gone, for instance after its timeout.
bool replyCopyData(int fd) {
    const char done = 1;
    return ::send(fd, &done, 1, MSG_NOSIGNAL) == 1;
}

} // namespace dictlink
