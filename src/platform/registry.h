#pragma once
// The current user's registry hive, kept as an ini file:
// $XDG_CONFIG_HOME/registry/HKEY_CURRENT_USER.ini, one section per key path
// ("Software\tesk\Parvon"), string values as text and 32-bit numbers in decimal.

#include "inifile.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class RegistryKey {
public:
    // The file of the hive; empty when there is no application-data folder.
    static std::string hiveFile();

    // Opens keyPath (created in memory when missing; written on close()). A leading '\' is
    // ignored, so "\Software\x" and "Software\x" name the same key.
    bool open(std::string_view keyPath, bool create);
    // Writes pending changes; true when there were none or they were written. A hive file that
    // exists but could not be read is never written: that would replace every other key in it.
    bool close();
    bool isOpen() const { return m_open; }

    bool valueExists(std::string_view name) const;
    std::optional<std::string> readString(std::string_view name) const;
    std::optional<int> readInteger(std::string_view name) const;
    void writeString(std::string_view name, std::string_view value);
    void writeInteger(std::string_view name, int value);
    void deleteValue(std::string_view name);

private:
    IniFile m_file;
    std::string m_key;
    bool m_open = false;
    bool m_unreadable = false;
};

} // namespace platform
