/*
 * Keeps one registry key's values in a section of an ini file. open() loads the whole hive file
 * into memory, reads and writes then work on that copy, and close() saves it when it has changed.
 * Until open() succeeds, reads find nothing and writes are dropped.
 */
#include "registry.h"

#include "fs.h"
#include "sysinfo.h"

namespace platform {

std::string RegistryKey::hiveFile() {
    const std::string base = appDataFolder();
    return base.empty() ? std::string() : base + "registry/HKEY_CURRENT_USER.ini";
}

bool RegistryKey::open(std::string_view keyPath, bool create) {
    close();
    while (!keyPath.empty() && keyPath.front() == '\\')
        keyPath.remove_prefix(1);
    m_key.assign(keyPath);
    const std::string file = hiveFile();
    if (file.empty()) return false;
    m_file = IniFile(file);
    // load() gives false for a missing file as well as an unreadable one, so the flag is set just
    // when the file is there.
    m_unreadable = !m_file.load() && fileExists(file);
    if (!create && !m_file.hasSection(m_key)) return false;
    m_open = true;
    return true;
}

bool RegistryKey::close() {
    if (!m_open) return true;
    m_open = false;
    if (!m_file.modified()) return true;
    if (m_unreadable) return false;
    const std::string folder = folderOf(m_file.path());
    // Without its last '/', "base/registry/" yields its parent, "base/", which must exist before
    // the inner folder can be made.
    makeFolder(folderOf(folder.substr(0, folder.size() - 1)));
    makeFolder(folder);
    return m_file.save();
}

bool RegistryKey::valueExists(std::string_view name) const {
    return m_open && m_file.hasKey(m_key, name);
}

std::optional<std::string> RegistryKey::readString(std::string_view name) const {
    // Tells a missing value from an empty one, which the "" default below would blur.
    if (!valueExists(name)) return std::nullopt;
    return m_file.readString(m_key, name, "");
}

std::optional<int> RegistryKey::readInteger(std::string_view name) const {
    if (!valueExists(name)) return std::nullopt;
    int v = 0;
    if (!IniFile::parseInteger(m_file.readString(m_key, name, ""), v)) return std::nullopt;
    return v;
}

void RegistryKey::writeString(std::string_view name, std::string_view value) {
    if (m_open) m_file.writeString(m_key, name, value);
}

void RegistryKey::writeInteger(std::string_view name, int value) {
    if (m_open) m_file.writeInteger(m_key, name, value);
}

void RegistryKey::deleteValue(std::string_view name) {
    if (m_open) m_file.deleteKey(m_key, name);
}

} // namespace platform
