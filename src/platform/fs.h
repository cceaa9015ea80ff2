#pragma once
// File-system access for CP936 paths.
//
// Paths inside the program are CP936 strings with '/' as separator. At the OS boundary they
// become UTF-8 names, a "[U+XXXX]" reference turning back into its character. Collections are
// made on case-insensitive file systems, so when an exact name does not exist, each component
// falls back to a case-insensitive match within its folder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A value plus what went wrong, for callers that need to say why.
template <typename T> struct Result {
    T value{};
    bool ok = false;
    std::string error; // UTF-8, for messages; empty when ok
};

struct Status {
    bool ok = false;
    std::string error;
};

// The UTF-8 OS name of a CP936 path, exactly as written (references mapped back, no lookup).
std::string nativeName(std::string_view ansiPath);
// The UTF-8 OS name of an existing file or folder, using the case-insensitive fallback; the
// exact native name when nothing matches.
std::string resolvePath(std::string_view ansiPath);
// The CP936 form of an OS name.
std::string ansiFromNative(std::string_view nativePath);

bool fileExists(std::string_view ansiPath);   // a regular file (through the fallback)
bool folderExists(std::string_view ansiPath); // a folder (through the fallback)
// Creates one folder level; true when it exists afterwards.
bool makeFolder(std::string_view ansiPath);

// Whole-file I/O. Reads go through the fallback; writes replace the file atomically (temporary
// file and rename), so a crash or a full disk leaves the previous file intact.
Result<std::string> readWholeFile(std::string_view ansiPath);
Status writeWholeFileAtomic(std::string_view ansiPath, std::string_view bytes);

// "a/b/c.txt" -> "a/b/", "c.txt" -> "".
std::string folderOf(std::string_view path);
// "a/b/c.txt" -> "c.txt".
std::string fileNameOf(std::string_view path);
// Replaces every '\' by '/'.
std::string toSlashes(std::string_view path);
// Appends '/' when not empty and not ending in one.
std::string withTrailingSlash(std::string_view path);
// Expands a relative path against the current directory (CP936 in, CP936 out).
std::string absolutePath(std::string_view ansiPath);

// A file mapped read-only. Reading through copyOut is guarded: should the file shrink
// underneath, the bytes past its new end read as failure instead of killing the process.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;
    MappedFile(MappedFile &&other) noexcept;
    MappedFile &operator=(MappedFile &&other) noexcept;

    Status open(std::string_view ansiPath);
    // Maps the first size bytes of a descriptor the caller opened and checked (and keeps: it
    // may be closed once this returns).
    Status map(int fd, size_t size);
    void close();
    bool isOpen() const { return m_open; }

    const unsigned char *data() const { return m_data; }
    size_t size() const { return m_size; }
    // Copies [offset, offset + length) into dest; false when the range lies outside the mapping
    // or the file shrank so that the pages are gone.
    bool copyOut(size_t offset, size_t length, void *dest) const;
    // Runs scan(context), which reads data() in place; false when a read touched a page the
    // file no longer has, which cuts scan short. scan must own nothing that needs cleaning up.
    bool guardedScan(void (*scan)(void *context), void *context) const;

private:
    const unsigned char *m_data = nullptr;
    size_t m_size = 0;
    bool m_open = false;
};

} // namespace platform
