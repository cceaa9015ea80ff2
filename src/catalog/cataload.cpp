#include "cataload.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/inifile.h"
#include "uitext/uistrings.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

// The folder's real path (symbolic links resolved), so that two spellings of one folder compare
// equal; the path as written when it cannot be resolved.
std::string realFolder(const std::string &folder) {
    const std::string native = platform::resolvePath(folder);
    char buf[PATH_MAX];
    if (::realpath(native.c_str(), buf)) return buf;
    return native;
}

} // namespace

FTocCatalog::FTocCatalog() = default;

FTocCatalog::~FTocCatalog() = default;

void FTocCatalog::report(const std::string &message) const {
    if (OnMessage) {
        OnMessage(message);
        return;
    }
    std::fprintf(stderr, "%s\n", platform::ansiToUtf8(message).c_str());
}

bool FTocCatalog::loadCatalog() {
    m_tree.clear();
    m_loads.clear();
    m_nodes = 0;
    return LoadFolder(nullptr, Directory);
}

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
bool catalogFileThere(const std::string &file, bool &unreadable, std::string &why) {
    const auto type = platform::entryType(file);
    if (!type.ok) {
        unreadable = true;
        why = type.error;
        return false;
    }
    return type.value != platform::EntryType::Missing;
}

} // namespace

bool FTocCatalog::LoadFolder(TocNode *parent, const std::string &folder) {
    const std::string real = realFolder(folder);
    if (++m_loads[real] > MaxFolderLoads) {
        report(folder + ": loaded more than " + std::to_string(MaxFolderLoads) +
               " times; the catalogs list it over and over, so loading stops here");
        return false;
    }
    m_loading.push_back(real);
    bool goOn = true;
    bool unreadable = false;
    std::string why;
    if (catalogFileThere(folder + "toc.xml", unreadable, why)) {
        goOn = LoadXmlCatalog(parent, folder + "toc.xml");
    } else if (!unreadable && catalogFileThere(folder + "toc.ini", unreadable, why)) {
        goOn = loadIniCatalog(parent, folder);
    }
    // Nothing of it can be shown, but the catalogs around it can.
    if (unreadable) report(platform::ansiFromNative(why));
    m_loading.pop_back();
    return goOn;
}

bool FTocCatalog::loadIniCatalog(TocNode *parent, const std::string &folder) {
    const std::string file = folder + "toc.ini";
    platform::IniFile ini(file);
    const auto bytes = platform::readWholeFile(file);
    if (!bytes.ok || !ini.loadFromBytes(bytes.value)) {
        // Exists but unreadable: nothing of it can be shown, but the catalogs around it can.
        report(file + ": " +
               (bytes.ok ? std::string("cannot be read") : platform::ansiFromNative(bytes.reason)));
        return true;
    }
    if (!roomForNode(file)) return false;
    auto rootData = std::make_unique<FNode>();
    rootData->Kind = nkFolder;
    rootData->Path = folder;
    TocNode *root = m_tree.addChild(parent, ini.readString("this", "title", UiString(kUiUntitled)),
                                    imgFolder, std::move(rootData));
    for (const auto &[rawKey, title] : ini.sectionValues("toc")) {
        if (rawKey.empty()) continue;
        const std::string key = platform::toSlashes(rawKey);
        const std::string path = folder + key;
        const auto type = platform::entryType(path);
        if (!type.ok) {
            // Whether it is a sub-catalog cannot be told: say so rather than guess.
            report(file + ": " + rawKey + ": " + platform::ansiFromNative(type.reason));
            continue;
        }
        if (type.value == platform::EntryType::Folder) {
            const std::string sub = platform::withTrailingSlash(path);
            const std::string real = realFolder(sub);
            bool cycle = false;
            for (const std::string &open : m_loading)
                cycle = cycle || open == real;
            if (cycle) {
                report(file + ": " + rawKey + " leads back to a folder that is being loaded");
                continue;
            }
            if (!LoadFolder(root, sub)) return false;
        } else {
            if (!roomForNode(file)) return false;
            auto data = std::make_unique<FNode>();
            data->Kind = nkItem;
            data->Path = path;
            m_tree.addChild(root, title, imgItem, std::move(data));
        }
    }
    return true;
}
