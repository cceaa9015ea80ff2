#pragma once
// A named block of memory that another process of the same user can see.
//
// Names are 8-bit strings as callers give them; the POSIX object behind a name is
// "/lumvex-<uid>-<session>-<name>" (session: runtime.h) with every byte outside [A-Za-z0-9._-]
// written as %XX, so a name can never hold a second '/' and two users never meet in one block.
// Blocks are created 0600, and one that exists under our name but belongs to someone else is never
// opened.
//
// POSIX keeps a name until it is unlinked, whereas a page-file mapping goes with its last
// handle; the program that publishes a block therefore removes it with DeleteShareMem when it
// is done.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace dictlink {

enum EAccessMode { AM_READ = 0, AM_RDWR = 1 };

class TShareMem {
public:
    TShareMem();
    ~TShareMem();
    TShareMem(const TShareMem &) = delete;
    TShareMem &operator=(const TShareMem &) = delete;

    std::string ShareMemName;
    int32_t ShareMemSize = 0;
    EAccessMode AccessMode = AM_READ;
    // The code of the last call that failed; a success leaves it as it was.
    int32_t FErrorCode = 0;

    // Result codes of CreateShareMem and OpenShareMem.
    enum : int32_t {
        Ok = 0,
        AlreadyExists = 1,
        CreateFailed = 2,
        EmptyName = 3,
        BadSize = 4,
        MapFailed = 5,
        OpenFailed = 6,
    };

    bool ValidPara();
    // mode 1 refuses a block that exists already; any other mode accepts it as it is.
    int32_t CreateShareMem(int mode);
    int32_t OpenShareMem();
    int32_t CloseShareMem();
    bool Read(void *dest, int64_t offset, int64_t length);
    bool Write(const void *src, int64_t offset, int64_t length);
    bool Lock();
    void UnLock();

    bool isMapped() const { return FView != nullptr; }
    size_t viewSize() const { return m_viewSize; }

    // The POSIX object name for a block name; empty when the name is empty or too long.
    static std::string posixName(std::string_view name);
    // Removes the name so that no later open finds it; processes that mapped it keep their view.
    static bool DeleteShareMem(std::string_view name);

private:
    int32_t fail(int32_t code);
    bool inView(int64_t offset, int64_t length) const;

    int FMapHandle = -1;
    void *FView = nullptr;
    std::mutex FSection;
    size_t m_viewSize = 0;
    bool m_viewWritable = false;
    // Whether the held descriptor may be mapped for writing (a block opened for reading may not).
    bool m_handleWritable = false;
};

} // namespace dictlink
