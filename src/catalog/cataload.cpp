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

FTocCatalog::FTocCatalog() : Title(UiString(kUiUntitled)) {}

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
    return LoadFolder(nullptr, Directory);
}

bool FTocCatalog::LoadFolder(TocNode *parent, const std::string &folder) {
    m_loading.push_back(realFolder(folder));
    bool goOn = true;
    if (platform::fileExists(folder + "toc.xml")) {
        goOn = LoadXmlCatalog(parent, folder + "toc.xml");
    } else if (platform::fileExists(folder + "toc.ini")) {
        goOn = loadIniCatalog(parent, folder);
    }
    m_loading.pop_back();
    return goOn;
}

bool FTocCatalog::loadIniCatalog(TocNode *parent, const std::string &folder) {
    const std::string file = folder + "toc.ini";
    platform::IniFile ini(file);
    if (!ini.load()) {
        // Exists but unreadable: nothing of it can be shown, but the catalogs around it can.
        report(file + ": cannot be read");
        return true;
    }
    auto rootData = std::make_unique<FNode>();
    rootData->Kind = nkFolder;
    rootData->Path = folder;
    TocNode *root = m_tree.addChild(parent, ini.readString("this", "title", UiString(kUiUntitled)),
                                    imgFolder, std::move(rootData));
    for (const auto &[rawKey, title] : ini.sectionValues("toc")) {
        if (rawKey.empty()) continue;
        const std::string key = platform::toSlashes(rawKey);
        const std::string path = folder + key;
        if (platform::folderExists(path)) {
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
            auto data = std::make_unique<FNode>();
            data->Kind = nkItem;
            data->Path = path;
            m_tree.addChild(root, title, imgItem, std::move(data));
        }
    }
    return true;
}
