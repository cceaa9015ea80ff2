/*
 * Maps named POSIX shared memory into the process and copies bytes in and out of it within checked
 * bounds. The caller fills in the name, size and access mode first. CreateShareMem leaves just an
 * open descriptor; OpenShareMem then maps that one, or opens the object by name when none is held,
 * and Read and Write fail until it has. FSection orders threads that share one object but does
 * nothing between processes.
 */
#include "sharemem.h"

#include "runtime.h"

#include "platform/codepage.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>

namespace dictlink {

namespace {

// A block of ours: anything else under our name was put there by another user to be read or
// written in our place.
bool ownedByUs(int fd, off_t *size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
    *size = st.st_size;
    return true;
}

} // namespace

TShareMem::TShareMem() = default;

TShareMem::~TShareMem() {
    CloseShareMem();
}

std::string TShareMem::posixName(std::string_view name) {
    if (name.empty()) return {};
    std::string out = "/lumvex-" + std::to_string(::geteuid()) + "-" + sessionTag() + "-";
    for (const char ch : name) {
        const auto b = static_cast<unsigned char>(ch);
        const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                           (b >= '0' && b <= '9') || b == '.' || b == '_' || b == '-';
        if (plain) {
            out += ch;
        } else {
            // '%' is itself outside the plain set, so two different names cannot escape to the
            // same text: "a b" becomes "a%20b", while a literal "a%20b" becomes "a%2520b".
            out += '%';
            platform::appendHex(out, std::string_view(&ch, 1));
        }
    }
    // The name is one file under /dev/shm, so it is bound by NAME_MAX without its '/'.
    if (out.size() - 1 > NAME_MAX) return {};
    return out;
}

bool TShareMem::DeleteShareMem(std::string_view name) {
    const std::string posix = posixName(name);
    return !posix.empty() && ::shm_unlink(posix.c_str()) == 0;
}

int32_t TShareMem::fail(int32_t code) {
    FErrorCode = code;
    return code;
}

bool TShareMem::ValidPara() {
    if (ShareMemName.empty()) {
        fail(EmptyName);
        return false;
    }
    if (ShareMemSize <= 0) {
        fail(BadSize);
        return false;
    }
    return true;
}

int32_t TShareMem::CreateShareMem(int mode) {
    if (!ValidPara()) return FErrorCode;
    // Drops a block held from an earlier call, whose descriptor would otherwise leak when
    // FMapHandle is overwritten.
    CloseShareMem();
    const std::string posix = posixName(ShareMemName);
    if (posix.empty()) return fail(CreateFailed);
    // Another process may remove the name between our two opens; a few rounds settle it.
    for (int round = 0; round < 3; ++round) {
        // O_EXCL makes creation atomic, so success proves the object is new and may be unlinked
        // again if sizing it fails.
        int fd = ::shm_open(posix.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (::ftruncate(fd, ShareMemSize) != 0) {
                ::close(fd);
                ::shm_unlink(posix.c_str());
                return fail(CreateFailed);
            }
            FMapHandle = fd;
            m_handleWritable = true;
            return Ok;
        }
        if (errno != EEXIST) return fail(CreateFailed);
        if (mode == 1) return fail(AlreadyExists);
        fd = ::shm_open(posix.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fd < 0) {
            // The name vanished after the first open saw it, so the next round tries to create it
            // again.
            if (errno == ENOENT) continue;
            return fail(CreateFailed);
        }
        // With ShareMemSize 16, an existing block of 4 bytes grows to 16, and one of 4096 stays at
        // 4096.
        off_t size = 0;
        // Growing an accepted block is harmless to those who mapped it; shrinking it is not
        // (their reads past the new end would fault), so a larger block keeps its size.
        if (!ownedByUs(fd, &size) || (size < ShareMemSize && ::ftruncate(fd, ShareMemSize) != 0)) {
            ::close(fd);
            return fail(CreateFailed);
        }
        FMapHandle = fd;
        m_handleWritable = true;
        return Ok;
    }
    return fail(CreateFailed);
}

int32_t TShareMem::OpenShareMem() {
    // The old view goes first, so a repeated call picks up a changed AccessMode or a block that
    // has grown.
    if (FView) {
        ::munmap(FView, m_viewSize);
        FView = nullptr;
        m_viewSize = 0;
    }
    if (FMapHandle < 0) {
        const std::string posix = posixName(ShareMemName);
        if (posix.empty()) return fail(OpenFailed);
        const bool rdwr = AccessMode == AM_RDWR;
        const int fd = ::shm_open(posix.c_str(), (rdwr ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
        if (fd < 0) return fail(OpenFailed);
        off_t size = 0;
        if (!ownedByUs(fd, &size)) {
            ::close(fd);
            return fail(OpenFailed);
        }
        FMapHandle = fd;
        m_handleWritable = rdwr;
    }
    off_t size = 0;
    const bool writable = AccessMode == AM_RDWR;
    void *view = MAP_FAILED;
    // mmap rejects a length of zero, and a shared writable mapping needs a descriptor opened for
    // writing. After a failure here the descriptor is closed, so the next call opens by name
    // afresh.
    if (ownedByUs(FMapHandle, &size) && size > 0 && (!writable || m_handleWritable))
        view = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ | (writable ? PROT_WRITE : 0),
                      MAP_SHARED, FMapHandle, 0);
    if (view == MAP_FAILED) {
        ::close(FMapHandle);
        FMapHandle = -1;
        m_handleWritable = false;
        return fail(MapFailed);
    }
    FView = view;
    // The bounds follow the real size of the object, which may exceed ShareMemSize.
    m_viewSize = static_cast<size_t>(size);
    m_viewWritable = writable;
    return Ok;
}

// Can be called repeatedly. The name survives; DeleteShareMem removes it.
int32_t TShareMem::CloseShareMem() {
    if (FView) ::munmap(FView, m_viewSize);
    if (FMapHandle >= 0) ::close(FMapHandle);
    FView = nullptr;
    FMapHandle = -1;
    m_viewSize = 0;
    m_viewWritable = false;
    m_handleWritable = false;
    return Ok;
}

bool TShareMem::inView(int64_t offset, int64_t length) const {
    // Subtracting instead of adding offset and length avoids overflow. In a view of 4, offset 2
    // with length 3 fails because 3 exceeds the 2 bytes left.
    return offset >= 0 && length >= 0 && static_cast<uint64_t>(offset) <= m_viewSize &&
           static_cast<uint64_t>(length) <= m_viewSize - static_cast<uint64_t>(offset);
}

bool TShareMem::Read(void *dest, int64_t offset, int64_t length) {
    if (!FView || !inView(offset, length)) return false;
    if (!Lock()) return false;
    if (length > 0)
        std::memcpy(dest, static_cast<const char *>(FView) + offset, static_cast<size_t>(length));
    UnLock();
    return true;
}

bool TShareMem::Write(const void *src, int64_t offset, int64_t length) {
    // Storing into a read-only mapping would crash the process, so such a view is refused here.
    if (!FView || !m_viewWritable || !inView(offset, length)) return false;
    if (!Lock()) return false;
    if (length > 0)
        std::memcpy(static_cast<char *>(FView) + offset, src, static_cast<size_t>(length));
    UnLock();
    return true;
}

// The mutex is not recursive, and Read and Write take it themselves: a thread already holding it
// must not call them.
bool TShareMem::Lock() {
    try {
        FSection.lock();
        return true;
    } catch (const std::system_error &) {
        return false;
    }
}

void TShareMem::UnLock() {
    FSection.unlock();
}

} // namespace dictlink
