/*
 * Loads a tree of table-of-contents catalogs into m_tree, either by replaying a cached image or by
 * walking folders recursively. Each folder is loaded from its toc.xml or else its toc.ini, and an
 * ini line naming a sub-folder leads back into loadFolder. A false result climbs through every
 * enclosing folder and ends the load, while true lets the neighbours go on. Messages, values, real
 * paths and file lookups pass through small helpers that also note them in m_record while one
 * exists, which is what a later replay draws on.
 */
#include "cataload.h"

#include "catacache.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/inifile.h"
#include "uitext/uistrings.h"

#include <cstdio>

FTocCatalog::FTocCatalog() = default;

FTocCatalog::~FTocCatalog() {
    // A std::thread destroyed while still joinable ends the program, and the writer reads m_tree,
    // so it has to finish first.
    finishCacheEntry();
}

void FTocCatalog::finishCacheEntry() {
    // joinable() is false when no writer was started or it was already joined, so repeated calls
    // do nothing.
    if (m_writer.joinable()) m_writer.join();
}

void FTocCatalog::report(const std::string &message) {
    if (m_record) m_record->message(message);
    if (OnMessage) {
        OnMessage(message);
        return;
    }
    std::fprintf(stderr, "%s\n", platform::ansiToUtf8(message).c_str());
}

std::string FTocCatalog::realFolder(const std::string &folder) {
    std::string real = CatalogRealFolder(folder);
    if (m_record) m_record->real(folder, real);
    return real;
}

void FTocCatalog::setValues(std::string title, std::string home, std::string encodingName,
                            EncodingRule rule, int code) {
    // Recorded before the moves below, which would leave the strings without their contents.
    if (m_record) m_record->values(title, home, encodingName, static_cast<int>(rule), code);
    Title = std::move(title);
    Home = std::move(home);
    EncodingName = std::move(encodingName);
    // Keep matches neither branch: Encoding stays as the previous catalog left it, and code (-1
    // for an unknown name) is ignored.
    if (rule == EncodingRule::Default)
        Encoding = DefaultEncode;
    else if (rule == EncodingRule::Code)
        Encoding = code;
}

void FTocCatalog::openHome(TocNode *root) {
    if (m_record) m_record->home(root);
    if (OnOpenHome) OnOpenHome(root);
}

bool FTocCatalog::loadCatalog() {
    // Must come before the clear: the writer holds a reference to m_tree, not a copy.
    finishCacheEntry();
    m_tree.clear();
    m_loads.clear();
    m_nodes = 0;
    m_fromCache = false;
    if (!CacheFolder.empty()) {
        if (auto image = FCatalogImage::open(CacheFolder, Directory, MaxFolderLoads, MaxNodes)) {
            m_fromCache = true;
            image->replay(*this);
            return image->result();
        }
        m_record = std::make_unique<FCatalogRecord>(Directory);
    }
    // A failed load is written to the cache too, together with its result, so a replay returns the
    // same false.
    const bool result = LoadFolder(nullptr, Directory);
    if (m_record) {
        // The tree only is read while the entry is made, and nothing changes it until the
        // writer is joined.
        m_writer = std::thread([record = std::move(m_record), &tree = m_tree, result,
                                folder = CacheFolder, loads = MaxFolderLoads, nodes = MaxNodes] {
            record->write(folder, tree, result, loads, nodes);
        });
    }
    return result;
}

// Counts the node as well as checking for room, so call it exactly once before each node added.
// With MaxNodes at 10 the tenth call succeeds and the eleventh fails.
bool FTocCatalog::roomForNode(const std::string &file) {
    if (m_nodes >= MaxNodes) {
        report(file + ": the catalog passes " + std::to_string(MaxNodes) +
               " nodes; loading stops here");
        return false;
    }
    ++m_nodes;
    return true;
}

namespace {

// Whether a catalog file is there. Only a definite "missing" is skipped quietly; one that is
// there but cannot be looked at is reported (the reason in why).
bool catalogFileThere(const platform::Result<platform::EntryType> &type, bool &unreadable,
                      std::string &why) {
    if (!type.ok) {
        unreadable = true;
        why = type.error;
        return false;
    }
    return type.value != platform::EntryType::Missing;
}

} // namespace

// Does not reset m_loads or m_nodes, so direct calls count towards the same limits as the loads
// before them.
bool FTocCatalog::LoadFolder(TocNode *parent, const std::string &folder) {
    return loadFolder(parent, folder, m_tree.addFolder(nullptr, folder));
}

bool FTocCatalog::loadFolder(TocNode *parent, const std::string &folder, const TocFolder *where) {
    const std::string real = realFolder(folder);
    if (m_record) m_record->folder(folder, real);
    // Counted by real path, so links to one folder share a count. At a limit of 1000 the 1001st
    // load is refused, before m_loading is touched, so there is nothing to pop.
    if (++m_loads[real] > MaxFolderLoads) {
        report(folder + ": loaded more than " + std::to_string(MaxFolderLoads) +
               " times; the catalogs list it over and over, so loading stops here");
        return false;
    }
    m_loading.push_back(real);
    bool goOn = true;
    bool unreadable = false;
    std::string why;
    const auto look = [this](const std::string &file) {
        auto type = platform::entryType(file);
        if (m_record) m_record->entry(file, type);
        return type;
    };
    if (catalogFileThere(look(folder + "toc.xml"), unreadable, why)) {
        goOn = loadXmlFile(parent, folder + "toc.xml", where);
    } else if (!unreadable && catalogFileThere(look(folder + "toc.ini"), unreadable, why)) {
        goOn = loadIniCatalog(parent, folder, where);
    }
    // Nothing of it can be shown, but the catalogs around it can.
    if (unreadable) report(platform::ansiFromNative(why));
    // Reached on failure as well, which keeps m_loading equal to the chain of folders still open.
    m_loading.pop_back();
    return goOn;
}

bool FTocCatalog::loadIniCatalog(TocNode *parent, const std::string &folder,
                                 const TocFolder *where) {
    const std::string file = folder + "toc.ini";
    platform::IniFile ini(file);
    const auto bytes = m_record ? m_record->readCatalogFile(file) : platform::readWholeFile(file);
    if (!bytes.ok || !ini.loadFromBytes(bytes.value)) {
        // Exists but unreadable: nothing of it can be shown, but the catalogs around it can.
        report(file + ": " +
               (bytes.ok ? std::string("cannot be read") : platform::ansiFromNative(bytes.reason)));
        return true;
    }
    if (!roomForNode(file)) return false;
    TocNode *root = m_tree.addChild(parent, ini.readString("this", "title", UiString(kUiUntitled)),
                                    imgFolder, nkFolder, where);
    for (const auto &[rawKey, title] : ini.sectionValues("toc")) {
        if (rawKey.empty()) continue;
        const std::string key = platform::toSlashes(rawKey);
        const std::string path = folder + key;
        const auto type = platform::entryType(path);
        if (m_record) m_record->entry(path, type);
        if (!type.ok) {
            // Whether it is a sub-catalog cannot be told: say so rather than guess.
            report(file + ": " + rawKey + ": " + platform::ansiFromNative(type.reason));
            continue;
        }
        if (type.value == platform::EntryType::Folder) {
            const std::string sub = platform::withTrailingSlash(path);
            const std::string real = realFolder(sub);
            bool cycle = false;
            // Only open ancestors count as a cycle. A folder listed twice side by side passes here
            // and is bounded by m_loads instead.
            for (const std::string &open : m_loading)
                cycle = cycle || open == real;
            if (cycle) {
                report(file + ": " + rawKey + " leads back to a folder that is being loaded");
                continue;
            }
            // The folder is stored relative to its parent: "books/" with key "vol1" gives sub
            // "books/vol1/", and "vol1/" is added under where.
            const TocFolder *subFolder = m_tree.addFolder(where, sub.substr(folder.size()));
            // The line's title goes unused here, as the sub-catalog's root brings its own.
            if (!loadFolder(root, sub, subFolder)) return false;
        } else {
            if (!roomForNode(file)) return false;
            m_tree.addChild(root, title, imgItem, nkItem, where, key);
        }
    }
    return true;
}
