#pragma once
// File-system access for CP936 paths.
//
// Paths inside the program are CP936 strings with '/' as separator. At the OS boundary they
// become UTF-8 names, a "[U+XXXX]" reference turning back into its character. Collections are
// made on case-insensitive file systems, so when an exact name does not exist, each component
// falls back to a case-insensitive match within its folder. That fallback is for reading names a
// collection wrote; an output is written under exactly the name given.
//
// Names from the command line, readdir or getcwd need not be UTF-8 (a GBK name, a stray 0xFF).
// ansiFromNative keeps each byte that is not part of well-formed UTF-8 as "[U+DCxx]", the lone
// low surrogate that stands for raw byte xx in the usual escape for undecodable names; nativeName
// turns it back into that byte. No conversion of text ever writes such a reference (a lone
// surrogate becomes '?'), so it can only stand for a raw byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A value plus what went wrong, for callers that need to say why.
template <typename T> struct Result {
    T value{};
    bool ok = false;
    std::string error;    // "name: reason" (OS bytes), for messages; empty when ok
    std::string reason;   // the reason alone, for messages that name the file themselves
    bool missing = false; // nothing of that name: what callers skip quietly, unlike a read error
};

struct Status {
    bool ok = false;
    std::string error;
    std::string reason;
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

enum class EntryType { Missing, File, Folder, Other };
// What is at a path (through the fallback). Not ok, with the reason, when that cannot be told:
// a folder on the way cannot be searched or listed. "Missing" is only ever a definite answer.
Result<EntryType> entryType(std::string_view ansiPath);
// Creates one folder level; true when it exists afterwards.
bool makeFolder(std::string_view ansiPath);

// Opens a regular file for reading and returns its descriptor, which the caller closes. The open
// does not block and the type is checked on the open descriptor, so a FIFO or a device named as
// a text is refused instead of hanging the reader, and no rename in between can slip one in.
Result<int> openRegularFile(const std::string &nativePath);
// Opens a collection's file for reading, as every reader of its texts does: without blocking (a
// FIFO or a device is opened at once and refused by its type afterwards), without a controlling
// terminal (a terminal named by an item stays inert), through the fallback when the exact name
// is missing. The descriptor, or -1 with errno.
int openForReading(std::string_view ansiPath);
// Reads up to count bytes; fewer at the end of the file or on an error.
size_t readUpTo(int fd, void *buf, size_t count);
// Writes all of bytes; false with errno set when a write fails.
bool writeAll(int fd, std::string_view bytes);

// Whole-file I/O. Reads go through the fallback and take regular files only; a read error is an
// error, never an early end of the file.
Result<std::string> readWholeFile(std::string_view ansiPath);
Result<std::string> readNativeFile(const std::string &nativePath);

// Whether nativePath may be written as an output: a new name or an existing regular file. A
// FIFO, a device or a folder would be replaced, or block the writer.
Status checkOutputName(const std::string &nativePath);
// Writes an output whole through a temporary file in the same folder and a rename, so a crash
// or a full disk leaves the previous file as it was. The name is used exactly as given (a link
// to a file writes the file); a replaced file keeps its permissions.
Status writeNativeFileAtomic(const std::string &nativePath, std::string_view bytes);
Status writeWholeFileAtomic(std::string_view ansiPath, std::string_view bytes);
// The same for a file that must not exist yet: it appears whole under its name or not at all,
// and an existing file (one that appeared meanwhile too) is never replaced; then the result
// fails with "File exists". A new file gets mode less the umask.
Status createWholeFileAtomic(std::string_view ansiPath, std::string_view bytes,
                             unsigned mode = 0666);

// The same for writers that open the file themselves (a printer, an exporter): they write to
// path(), a fresh name in the target's folder, and commit() renames it onto the target. Without
// a commit the scratch file goes with the object. path() is ASCII, reaching the folder through
// its descriptor, so that a Qt writer can name it even where the folder's name is not UTF-8.
class ScratchOutput {
public:
    explicit ScratchOutput(const std::string &nativeTarget);
    ~ScratchOutput();
    ScratchOutput(const ScratchOutput &) = delete;
    ScratchOutput &operator=(const ScratchOutput &) = delete;

    // Whether the scratch file could be made, and why not.
    const Status &status() const { return m_status; }
    const std::string &path() const { return m_path; }
    Status commit();

private:
    std::string m_target; // as given, for messages
    std::string m_name;   // the target's name within its folder
    std::string m_scratch;
    std::string m_path;
    Status m_status;
    int m_folder = -1;
    bool m_committed = false;
};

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
