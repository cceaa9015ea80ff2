#pragma once
// The catalog loader and the catalog-wide values it sets. The catalog window holds one and shows
// its tree; the command-line tool uses one on its own.
//
// A collection folder holds toc.xml, or else the ini form toc.ini, whose lines may name
// sub-folders with catalogs of their own. Paths are CP936 with '/'; '\' written in FILE,
// DIRNAME and toc.ini keys is taken as '/'.
//
// A toc.xml that is not well-formed adds nothing: its nodes are made while it is parsed and
// added to the tree only once the whole document has been read. A missing required attribute,
// or an ITEM holding anything but one run of text, stops the load where it is met: the nodes
// before it stay, and the rest of the load (the remaining lines of an enclosing toc.ini too) is
// abandoned. A document element other than TOC only ends that one catalog. Every fault is
// reported through OnMessage, naming the file, and for XML faults the line and column.
//
// With a cache folder, a load keeps what it found in the catalog cache (catacache.h), and the
// next load of the same folder whose catalog files are unchanged takes the tree, the values and
// the messages from there instead of parsing: the same tree, in the same order, with the same
// messages and values, as the load that made it.

#include "catanode.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class FCatalogImage;
class FCatalogRecord;

class FTocCatalog {
public:
    // Messages are CP936 text. The default writes them to standard error; the catalog window
    // shows a message box instead.
    using MessageSink = std::function<void(const std::string &message)>;

    FTocCatalog();
    ~FTocCatalog();
    FTocCatalog(const FTocCatalog &) = delete;
    FTocCatalog &operator=(const FTocCatalog &) = delete;

    // The catalog folder, ending in '/'.
    std::string Directory;
    // Catalog-wide values: each toc.xml loaded overwrites them; they outlive a reload until the
    // next toc.xml replaces them. An ini catalog sets none.
    std::string Title;
    std::string Home;         // relative to Directory; empty for none
    std::string EncodingName; // as written, upper-cased; empty when the catalog names none
    int Encoding = 0;
    // The code a toc.xml without ENCODING gets (the settings' DefaultEncode).
    int DefaultEncode = 0;

    // Bounds on the work of one load. Catalogs that list a folder twice, each of whose catalogs
    // lists the next folder twice, double with every level; no check for ancestors sees it. A
    // folder is one catalog, which a collection lists from a few places at most (a shared
    // appendix under each volume); a thousand loads of it mean catalogs listing each other over
    // and over. The node limit lies far above any real collection (hundreds of thousands).
    int MaxFolderLoads = 1000;
    size_t MaxNodes = 10'000'000;

    // The folder of the catalog cache (the per-user cache folder's "Lumvex/"), ending in '/';
    // empty: every load parses. A cache that cannot be read or written is passed by quietly.
    std::string CacheFolder;

    MessageSink OnMessage;
    // Raised with the root node of a toc.xml that loaded completely and names a HOME; the
    // catalog window opens the home page (Directory + Home) from it. Unset: nothing opens.
    std::function<void(TocNode *root)> OnOpenHome;

    TocTree &tree() { return m_tree; }
    const TocTree &tree() const { return m_tree; }

    // Clears the tree and loads the catalog of Directory, from the cache when it holds this
    // load. False when a fault stopped the load. The cache entry of a parsed load is written
    // while the caller goes on; the tree must not change before it is (the next load, clear or
    // the destruction of the loader wait for it).
    bool loadCatalog();
    // Waits for the cache entry of the last load to be written.
    void finishCacheEntry();
    // Whether the last loadCatalog took its tree from the cache.
    bool loadedFromCache() const { return m_fromCache; }

    // Loads the catalog of one folder (ending in '/') under parent (null: at the top level):
    // its toc.xml, else its toc.ini, else nothing. False when a fault stopped the load.
    bool LoadFolder(TocNode *parent, const std::string &folder);
    // Loads one toc.xml file. False when a fault stopped the load.
    bool LoadXmlCatalog(TocNode *parent, const std::string &file);
    // The same for a document already in memory; file names it in messages and gives the folder.
    bool loadXmlDocument(TocNode *parent, const std::string &file, std::string_view bytes);

private:
    friend class FCatalogImage;

    bool loadFolder(TocNode *parent, const std::string &folder, const TocFolder *where);
    bool loadXmlFile(TocNode *parent, const std::string &file, const TocFolder *where);
    bool loadXml(TocNode *parent, const std::string &file, const TocFolder *where,
                 std::string_view bytes);
    bool loadIniCatalog(TocNode *parent, const std::string &folder, const TocFolder *where);
    void report(const std::string &message);
    // False, with a message, once the tree holds MaxNodes nodes: the load then stops.
    bool roomForNode(const std::string &file);
    // The folder's real path (symbolic links resolved), noted for the cache.
    std::string realFolder(const std::string &folder);
    // The catalog-wide values of a toc.xml, as its load sets them; noted for the cache.
    enum class EncodingRule { Keep, Default, Code };
    void setValues(std::string title, std::string home, std::string encodingName, EncodingRule rule,
                   int code);
    void openHome(TocNode *root);

    TocTree m_tree;
    // Real paths of the folders being loaded, outermost first: a toc.ini line that leads back
    // to one of them would otherwise nest without end.
    std::vector<std::string> m_loading;
    std::map<std::string, int> m_loads; // real folder path -> loads since loadCatalog
    size_t m_nodes = 0;                 // nodes added since loadCatalog
    // What the load in progress reads and says, for the cache; null when it keeps none.
    std::unique_ptr<FCatalogRecord> m_record;
    bool m_fromCache = false;
    // Writes the cache entry of the last parsed load; last, so it is joined before the tree goes.
    std::thread m_writer;
};
