#include "dictlink.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/registry.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <unistd.h>

namespace dictlink {

const char *queryResultName(QueryResult r) {
    switch (r) {
    case QueryResult::Unavailable:
        return "unavailable";
    case QueryResult::TooLong:
        return "too long";
    case QueryResult::Delivered:
        return "delivered";
    case QueryResult::NoWindow:
        return "no window";
    case QueryResult::NoReply:
        return "no reply";
    case QueryResult::Refused:
        return "refused";
    case QueryResult::Started:
        return "started";
    case QueryResult::StartFailed:
        return "start failed";
    }
    return "?";
}

TDictLink::TDictLink(uint32_t senderHandle) : m_senderHandle(senderHandle) {}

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

QueryResult TDictLink::QueryDictionary(const std::string &word) {
    if (!FDictAvailable || FDictExe.empty()) return QueryResult::Unavailable;
    // The reading window stops longer selections; a caller that does not is refused here
    // rather than truncating the word mid-character.
    if (word.size() > kMaxCopyDataBytes) return QueryResult::TooLong;
    if (const uint32_t h = FindDictionaryWindow(); h != 0) {
        CopyData message;
        message.sender = m_senderHandle;
        message.dwData = 0;
        message.bytes = word;
        switch (sendCopyData(h, message, m_replyTimeout)) {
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
    // An argument vector, never a shell, so no byte of the word is ever interpreted. The
    // argument is Unicode (UTF-8 on the command line) as every program here expects its
    // arguments; the dictionary turns it back into its code page.
    const QString exe = QString::fromStdString(platform::nativeName(FDictExe));
    return QProcess::startDetached(exe, QStringList{platform::toQString(word)})
               ? QueryResult::Started
               : QueryResult::StartFailed;
}

} // namespace dictlink
