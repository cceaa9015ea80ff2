#pragma once
// The catalog cache: after a load, the loaded tree with the catalog-wide values and the
// messages, kept in one file per catalog folder in the cache folder, so that the next load of an
// unchanged catalog reads it instead of parsing.
//
// An entry is named after the catalog folder's real path ("catalog-<hash>.lvc") and holds:
// what the load looked at, each with what it found (every catalog file read, with its size,
// modification and change times in nanoseconds, device and inode; every folder loaded, with
// its real path and the same times; every name whose kind was asked for, with the answer), the
// folders of the paths as a chain of parts, the nodes in tree order (parent, kind, folder,
// title, name), and the values, messages and home pages in the order the load met them. Paths
// are kept relative to the catalog folder, so that another spelling of the same folder finds
// the same entry.
//
// An entry is used only when its own check holds (its kind, version, length and the checksums
// of its two parts) and every file and folder it came from is as it was; anything else (damage,
// truncation, a foreign file, another version, a changed or touched catalog file, a catalog
// file come or gone) means the normal load, which writes a new entry. Entries are written to a
// temporary name and renamed, so a crash leaves the old entry or none; a load that read a file
// modified within the last two seconds is not kept, since a change in the same clock tick
// would go unseen. The collection is never written.

#include "catanode.h"

#include "platform/fs.h"
#include "platform/sysinfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class FTocCatalog;

// The folder's real path (symbolic links resolved), so that two spellings of one folder compare
// equal; the path as written when it cannot be resolved.
std::string CatalogRealFolder(const std::string &folder);

// The catalog cache's folder in a per-user cache folder (by default $XDG_CACHE_HOME, else
// ~/.cache): its "Lumvex/" (CP936, ending in '/'); empty when there is none.
std::string CatalogCacheFolder(const std::string &cacheBase = platform::cacheFolder());

// The file of the entry for a catalog folder in a cache folder.
std::string CatalogCacheFile(const std::string &cacheFolder, const std::string &directory);

// Gives bytes of an entry checksums that hold, so that a test can damage what lies behind the
// check and see that it is still refused or read safely. False when they are too short.
bool CatalogCacheReseal(std::string &entry);

// What one load of a catalog folder read and said, written as its cache entry at the end.
class FCatalogRecord {
public:
    explicit FCatalogRecord(const std::string &directory);
    ~FCatalogRecord();

    // What the load looked at. Paths are the loader's own (the catalog folder and on).
    void entry(const std::string &path, const platform::Result<platform::EntryType> &type);
    void folder(const std::string &folder, const std::string &real);
    void real(const std::string &path, const std::string &real);
    // Reads a catalog file for the load, noting what it was; a file that changed while it was
    // read is read as it was but the load is not kept.
    platform::Result<std::string> readCatalogFile(const std::string &file);
    // What the load said and did.
    void message(const std::string &text);
    void values(const std::string &title, const std::string &home, const std::string &encodingName,
                int rule, int code);
    void home(const TocNode *root);
    // The load cannot be kept (it met what a later check could not see again).
    void spoil() { m_spoiled = true; }

    // Writes the entry for the finished load; false (quietly) when it is not kept or cannot be
    // written.
    bool write(const std::string &cacheFolder, const TocTree &tree, bool result, int maxFolderLoads,
               size_t maxNodes);

    struct Source;
    struct Event;

private:
    bool relative(const std::string &path, std::string &out);

    std::string m_directory;
    int64_t m_started = 0; // wall-clock nanoseconds when the load began
    std::vector<Source> m_sources;
    std::vector<Event> m_events;
    std::vector<const TocNode *> m_homes;
    bool m_spoiled = false;
};

// One node of an entry, as the walk gives it.
struct FCatalogImageNode {
    ENodeKind kind = nkFolder;
    // The parent's index in tree order plus one; 0 for a top-level node.
    uint32_t parent = 0;
    uint32_t folder = 0;
    std::string_view title;
    std::string_view name;
};

// An entry opened and checked: the load it holds, for a loader to take over or for a reader
// that wants the nodes alone (the tool's title search) without making a tree.
class FCatalogImage {
public:
    ~FCatalogImage();
    FCatalogImage(const FCatalogImage &) = delete;
    FCatalogImage &operator=(const FCatalogImage &) = delete;

    // The entry for directory (ending in '/') in cacheFolder when it holds a load made with
    // these limits and every file it came from is unchanged; null otherwise.
    static std::unique_ptr<FCatalogImage> open(const std::string &cacheFolder,
                                               const std::string &directory, int maxFolderLoads,
                                               size_t maxNodes);

    // What loadCatalog gave.
    bool result() const { return m_result; }
    size_t nodeCount() const { return m_nodeCount; }
    // The messages of the load, in order.
    std::vector<std::string> messages() const;

    // The nodes in tree order: start with a fresh cursor and call nextNode until it is false.
    struct Cursor {
        size_t index = 0;
        size_t record = 0;
        size_t pool = 0;
    };
    bool nextNode(Cursor &cursor, FCatalogImageNode &node) const;
    // The node's Path, as the tree would give it.
    std::string path(const FCatalogImageNode &node) const;

    // Replaces catalog's tree by the entry's and does what the load did: sets the values,
    // reports the messages and asks for the home pages, in their order.
    void replay(FTocCatalog &catalog);

    struct Folder {
        uint32_t parent = 0; // index plus one; 0: the catalog folder itself
        std::string_view part;
    };

private:
    FCatalogImage() = default;
    bool parse();
    bool readPool(int fd);

    std::string m_directory;
    TocBytes m_meta;
    size_t m_metaSize = 0;
    TocBytes m_pool;
    size_t m_poolSize = 0;
    uint64_t m_poolSum = 0;
    bool m_result = false;
    size_t m_nodeCount = 0;
    size_t m_nodesAt = 0;                            // offset of the node records in m_meta
    size_t m_recordsAt = 0, m_headerFolderBytes = 0; // as the header gives them
    std::vector<Folder> m_folders;
    size_t m_folderBytes = 0; // the folder parts at the pool's start
    struct Event {
        int kind = 0;
        bool rebased = false;
        std::string text, home, encodingName;
        int rule = 0, code = 0;
        uint32_t node = 0;
    };
    std::vector<Event> m_events;
};
