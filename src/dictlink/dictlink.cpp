#include "dictlink.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/registry.h"

#include <QProcess>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <unistd.h>

namespace dictlink {

const char *queryResultName(QueryResult r) {
    switch (r) {
    case QueryResult::Unavailable:
        return "unavailable";
    case QueryResult::TooLong:
        return "too long";
    case QueryResult::Pending:
        return "pending";
    case QueryResult::Delivered:
        return "delivered";
    case QueryResult::NoWindow:
        return "no window";
    case QueryResult::NoReply:
        return "no reply";
    case QueryResult::Refused:
        return "refused";
    case QueryResult::Abandoned:
        return "abandoned";
    case QueryResult::Started:
        return "started";
    case QueryResult::StartFailed:
        return "start failed";
    }
    return "?";
}

namespace {

QueryResult fromSendResult(SendResult r) {
    switch (r) {
    case SendResult::Delivered:
        return QueryResult::Delivered;
    case SendResult::NoWindow:
        return QueryResult::NoWindow;
    case SendResult::NoReply:
        return QueryResult::NoReply;
    case SendResult::Refused:
        return QueryResult::Refused;
    }
    return QueryResult::NoWindow;
}

} // namespace

// The message on its way, with what waits for its socket and for the end of its time. Both
// are children of the link, let go with deleteLater: a lookup may end inside their own signals.
struct TDictLink::Pending {
    std::string word;
    CopyDataSender sender;
    QSocketNotifier *notifier = nullptr;
    QTimer *timer = nullptr;
};

namespace {

void letGo(QSocketNotifier *&notifier) {
    if (!notifier) return;
    notifier->setEnabled(false);
    notifier->disconnect();
    notifier->deleteLater();
    notifier = nullptr;
}

void letGo(QTimer *&timer) {
    if (!timer) return;
    timer->stop();
    timer->disconnect();
    timer->deleteLater();
    timer = nullptr;
}

} // namespace

TDictLink::TDictLink(uint32_t senderHandle, QObject *parent)
    : QObject(parent), m_senderHandle(senderHandle) {}

TDictLink::~TDictLink() = default;

uint32_t TDictLink::processHandle() {
    return static_cast<uint32_t>(::getpid());
}

void TDictLink::LookUpDictionary() {
    FDictAvailable = false;
    FDictExe.clear();
    platform::RegistryKey key;
    if (!key.open(kDictionaryKey, false)) return;
    FDictExe = key.readString("ExeFile").value_or(std::string());
    if (const auto version = key.readInteger("Version");
        version && *version > kOldestUnusableVersion)
        FDictAvailable = true;
    key.close();
}

uint32_t TDictLink::FindDictionaryWindow() {
    ShareMem1.AccessMode = AM_READ;
    ShareMem1.ShareMemName = kDictionaryShareName;
    ShareMem1.ShareMemSize = 4;
    if (ShareMem1.OpenShareMem() != TShareMem::Ok) return 0;
    unsigned char b[4] = {0, 0, 0, 0};
    const bool read = ShareMem1.Read(b, 0, 4);
    ShareMem1.CloseShareMem();
    if (!read) return 0;
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

QStringList TDictLink::StartArguments(const QString &word) {
    // The program reads options before the word; "--" ends them, so a selection such as
    // "--install" stays a word. Other words go alone, as the command line always had them.
    if (word.startsWith(u'-')) return {QStringLiteral("--"), word};
    return {word};
}

QueryResult TDictLink::QueryDictionary(const std::string &word) {
    if (!FDictAvailable || FDictExe.empty()) return QueryResult::Unavailable;
    // The reading window stops longer selections; a caller that does not is refused here
    // rather than truncating the word mid-character.
    if (word.size() > kMaxCopyDataBytes) return QueryResult::TooLong;
    if (m_pending) endPending(QueryResult::Abandoned);
    if (const uint32_t h = FindDictionaryWindow(); h != 0) {
        CopyData message;
        message.sender = m_senderHandle;
        message.dwData = 0;
        message.bytes = word;
        auto pending = std::make_unique<Pending>();
        pending->word = word;
        if (pending->sender.start(h, message) == CopyDataSender::State::Done)
            return fromSendResult(pending->sender.result());
        m_pending = std::move(pending);
        m_pending->timer = new QTimer(this);
        m_pending->timer->setSingleShot(true);
        connect(m_pending->timer, &QTimer::timeout, this,
                [this] { endPending(QueryResult::NoReply); });
        m_pending->timer->start(m_replyTimeout);
        advance();
        return QueryResult::Pending;
    }
    // An argument vector, never a shell, so no byte of the word is ever interpreted. The
    // argument is Unicode (UTF-8 on the command line) as every program here expects its
    // arguments; the dictionary turns it back into its code page.
    const QString exe = QString::fromStdString(platform::nativeName(FDictExe));
    return QProcess::startDetached(exe, StartArguments(platform::toQString(word)))
               ? QueryResult::Started
               : QueryResult::StartFailed;
}

// Watches the socket for what the sender waits for next, and ends the lookup once it is done.
void TDictLink::advance() {
    Pending &p = *m_pending;
    const CopyDataSender::State state = p.sender.state();
    if (state == CopyDataSender::State::Done) {
        endPending(fromSendResult(p.sender.result()));
        return;
    }
    const QSocketNotifier::Type type =
        state == CopyDataSender::State::Writing ? QSocketNotifier::Write : QSocketNotifier::Read;
    if (p.notifier && p.notifier->type() == type) return;
    letGo(p.notifier);
    p.notifier = new QSocketNotifier(p.sender.fd(), type, this);
    connect(p.notifier, &QSocketNotifier::activated, this, [this] {
        if (!m_pending) return;
        m_pending->sender.step();
        advance();
    });
}

void TDictLink::endPending(QueryResult result) {
    if (!m_pending) return;
    std::unique_ptr<Pending> p = std::move(m_pending);
    letGo(p->notifier);
    letGo(p->timer);
    // Closes the connection: an instance still holding it sees the sender gone.
    if (p->sender.state() != CopyDataSender::State::Done) p->sender.finish(SendResult::NoReply);
    emit Finished(p->word, result);
}

} // namespace dictlink
