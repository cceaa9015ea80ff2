#include "cfg.h"

#include "platform/fs.h"
#include "platform/inifile.h"
#include "platform/registry.h"
#include "uitext/uistrings.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace {

constexpr std::string_view kThis = "THIS";
constexpr std::string_view kSetup = "SETUP";
constexpr std::string_view kFont = "FONT";
constexpr std::string_view kTocFont = "TOCFONT";
constexpr std::string_view kBookmark = "BOOKMARK";
constexpr std::string_view kLast = "LAST";
constexpr std::string_view kLastFile = "LASTFILE";
constexpr std::string_view kRecent = "RECENT";

int integerOrZero(std::string_view text) {
    int v = 0;
    return platform::IniFile::parseInteger(text, v) ? v : 0;
}

std::string registryName(std::string_view section, std::string_view key) {
    std::string name(section);
    name += '_';
    name += key;
    return name;
}

std::string bookmarkKey(int slot) {
    return std::to_string(slot);
}

// A file or folder name that a plain line cannot carry whole is stored in an encoded form:
// "file://" followed by the name with '%', ',', '=', blanks and control bytes written as %XX
// (upper-case hex). Plainly, a line break ends the line, a comma ends a bookmark's file name, and
// a LASTFILE key ends at '=', loses blanks at either end, and reads as no entry, a header or a
// comment when it is empty or starts with '[' or ';'. Every other name is stored as it is, as it
// always was. The names are absolute paths, so no plain name has begun with "file:"; a reader
// that does not know the form sees a relative path under a folder "file:", a file that does not
// exist. Only bytes below 0x40 are escaped, and no trail byte is one of them.
constexpr std::string_view kEncodedName = "file://";

enum class NameField {
    BookmarkFile, // the first part of a bookmark's value
    Key,          // a LASTFILE key
    Value,        // a whole value
};

bool isBlankByte(char c) {
    return c == ' ' || c == '\t';
}

bool needsEncoding(std::string_view name, NameField field) {
    if (name.empty()) return field == NameField::Key;
    if (name.starts_with(kEncodedName)) return true;
    if (name.find_first_of("\r\n") != std::string_view::npos) return true;
    switch (field) {
    case NameField::BookmarkFile:
        return name.find(',') != std::string_view::npos;
    case NameField::Key:
        return name.find('=') != std::string_view::npos || isBlankByte(name.front()) ||
               isBlankByte(name.back()) || name.front() == '[' || name.front() == ';';
    case NameField::Value:
        // The ini writer keeps blanks and quotes at the ends of a value.
        return false;
    }
    return false;
}

std::string storedName(std::string_view name, NameField field) {
    if (!needsEncoding(name, field)) return std::string(name);
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out(kEncodedName);
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F || c == '%' || c == ',' || c == '=') {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A '%' without two hex digits after it is kept as it stands: a hand edit loses nothing.
std::string nameFromStore(std::string_view stored) {
    if (!stored.starts_with(kEncodedName)) return std::string(stored);
    stored.remove_prefix(kEncodedName.size());
    std::string out;
    out.reserve(stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        const int high = stored[i] == '%' && i + 2 < stored.size() ? hexDigit(stored[i + 1]) : -1;
        const int low = high >= 0 ? hexDigit(stored[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += stored[i];
        }
    }
    return out;
}

// Ranges a hand-edited or damaged file is held to when loaded. Beyond them the numbers mean
// nothing to a reader and overflow the pixel arithmetic they feed (a line space near 2^31 wraps
// the formatter's line tops and hides lines).
constexpr int kMaxLineSpace = 1000;
constexpr int kMinFontSize = 1, kMaxFontSize = 500;
constexpr int kMaxCount = 1000;       // search history entries, open reading windows
constexpr int kMaxCoordinate = 10000; // window edges and sizes in pixels
constexpr int kMaxReadPos = 10000;    // reading positions are ten-thousandths
constexpr int kLastEncoding = 4;

// Red, green and blue in the low three bytes, a system colour (top byte 0x80, an index in the
// low byte), or no colour at all; anything else takes the key's default.
int validColour(int value, int def) {
    const auto u = static_cast<std::uint32_t>(value);
    const bool rgb = (u & 0xFF000000u) == 0;
    const bool system = (u & 0xFFFFFF00u) == 0x80000000u;
    const bool none = u == 0x1FFFFFFFu;
    return rgb || system || none ? value : def;
}

} // namespace

FMyConfig::FMyConfig() = default;

FMyConfig::~FMyConfig() {
    // Only drops a store left open by an exception; destruction never saves.
    m_ini.reset();
    m_reg.reset();
    ClearLastFiles();
}

bool FMyConfig::OpenStore() {
    if (Type == ctIni) {
        if (m_ini) return true;
        m_ini = std::make_unique<platform::IniFile>(IniFileName);
        m_iniUnreadable = false;
        if (IniFileName.empty()) return true;
        if (!platform::fileExists(IniFileName)) {
            // Creating it now tells a first start from a later one; a failure shows up in Save.
            // Only where nothing is: another reader may have written its settings since the look.
            const int fd = ::open(platform::nativeName(IniFileName).c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
                return true;
            }
        }
        // Still missing (the folder is gone, say) is no file to protect.
        m_iniUnreadable = !m_ini->load() && platform::fileExists(IniFileName);
        return true;
    }
    if (m_reg) return m_reg->isOpen();
    m_reg = std::make_unique<platform::RegistryKey>();
    return !RegKey.empty() && m_reg->open(RegKey, true);
}

bool FMyConfig::CloseStore() {
    bool ok = true;
    if (m_ini) {
        if (m_ini->modified()) ok = !IniFileName.empty() && !m_iniUnreadable && m_ini->save();
        m_ini.reset();
    }
    if (m_reg) {
        ok = m_reg->isOpen() && m_reg->close() && ok;
        m_reg.reset();
    }
    return ok;
}

std::string FMyConfig::ReadString(std::string_view section, std::string_view key,
                                  std::string_view def) {
    if (m_ini) return m_ini->readString(section, key, def);
    if (m_reg && m_reg->isOpen()) {
        const std::string name = registryName(section, key);
        if (auto v = m_reg->readString(name)) return *v;
        m_reg->writeString(name, def);
    }
    return std::string(def);
}

int FMyConfig::ReadInteger(std::string_view section, std::string_view key, int def) {
    if (m_ini) return m_ini->readInteger(section, key, def);
    if (m_reg && m_reg->isOpen()) {
        const std::string name = registryName(section, key);
        if (auto v = m_reg->readInteger(name)) return *v;
        // A value that exists but does not parse is the user's: it is left alone.
        if (!m_reg->valueExists(name)) m_reg->writeInteger(name, def);
    }
    return def;
}

int FMyConfig::readIntegerQuietly(std::string_view section, std::string_view key, int def) {
    if (m_reg && m_reg->isOpen() && !m_reg->valueExists(registryName(section, key))) return def;
    return ReadInteger(section, key, def);
}

bool FMyConfig::ReadBool(std::string_view section, std::string_view key, bool def) {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void FMyConfig::WriteString(std::string_view section, std::string_view key,
                            std::string_view value) {
    if (m_ini)
        m_ini->writeString(section, key, value);
    else if (m_reg)
        m_reg->writeString(registryName(section, key), value);
}

void FMyConfig::WriteInteger(std::string_view section, std::string_view key, int value) {
    if (m_ini)
        m_ini->writeInteger(section, key, value);
    else if (m_reg)
        m_reg->writeInteger(registryName(section, key), value);
}

void FMyConfig::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteInteger(section, key, value ? 1 : 0);
}

void FMyConfig::EraseSection(std::string_view section) {
    if (m_ini) m_ini->eraseSection(section);
}

void FMyConfig::ClearLastFiles() {
    LastFiles.clear();
}

void FMyConfig::AddLastFile(std::string_view fileName, int left, int top, int width, int height,
                            int position, bool maximized) {
    LastFiles.push_back(
        LastFile{std::string(fileName), left, top, width, height, position, maximized ? 1 : 0});
}

void FMyConfig::LoadFont(std::string_view section, FontSetting &font) {
    font.FontName = ReadString(section, "FontName", UiString(kUiDefaultFontName));
    font.FontSize = std::clamp(ReadInteger(section, "FontSize", 10), kMinFontSize, kMaxFontSize);
    // Kept in 8 bits; a number beyond them names no character set.
    const int charset = ReadInteger(section, "FontCharset", 1);
    font.FontCharset = static_cast<std::uint8_t>(charset >= 0 && charset <= 255 ? charset : 1);
    font.FontColor = validColour(ReadInteger(section, "FontColor", FontSetting::DefaultFontColor),
                                 FontSetting::DefaultFontColor);
    font.FontBold = ReadBool(section, "FontBold", false);
    font.FontItalic = ReadBool(section, "FontItalic", false);
    font.FontUnderline = ReadBool(section, "FontUnderline", false);
    font.FontStrikeOut = ReadBool(section, "FontStrikeOut", false);
    font.BkColor = validColour(ReadInteger(section, "BkColor", FontSetting::DefaultBkColor),
                               FontSetting::DefaultBkColor);
    font.BkType = ReadInteger(section, "BkType", 0);
    font.BkFileName = nameFromStore(ReadString(section, "BkFileName", ""));
    font.BkBmpMode = ReadInteger(section, "BkBmpMode", 1);
}

void FMyConfig::SaveFont(std::string_view section, const FontSetting &font) {
    WriteString(section, "FontName", font.FontName);
    WriteInteger(section, "FontSize", font.FontSize);
    WriteInteger(section, "FontCharset", font.FontCharset);
    WriteInteger(section, "FontColor", font.FontColor);
    WriteBool(section, "FontBold", font.FontBold);
    WriteBool(section, "FontItalic", font.FontItalic);
    WriteBool(section, "FontUnderline", font.FontUnderline);
    WriteBool(section, "FontStrikeOut", font.FontStrikeOut);
    WriteInteger(section, "BkColor", font.BkColor);
    WriteInteger(section, "BkType", font.BkType);
    WriteString(section, "BkFileName", storedName(font.BkFileName, NameField::Value));
}

void FMyConfig::Load() {
    OpenStore();
    Title = ReadString(kThis, "Title", "Lumvexer");
    BaseDir = platform::withTrailingSlash(ReadString(kThis, "BASEDIR", ""));
    DefaultEncode = ReadInteger(kThis, "DEFAULTENCODE", 0);
    if (DefaultEncode < 0 || DefaultEncode > kLastEncoding) DefaultEncode = 0;

    HistroyNum = std::clamp(ReadInteger(kSetup, "HistroyNum", 50), 0, kMaxCount);
    // At least one window stays open, or every activation would close the one before it.
    MaxOpen = std::clamp(ReadInteger(kSetup, "MaxOpen", 10), 1, kMaxCount);
    LineSpace = std::clamp(ReadInteger(kSetup, "LineSpace", 2), 0, kMaxLineSpace);
    PunctBreak = std::clamp(ReadInteger(kSetup, "PunctBreak", 1), 0, 1);
    FontRareChars = std::clamp(ReadInteger(kSetup, "FontRareChars", 1), 0, 1);
    MainWinState = ReadInteger(kSetup, "MainWinState", 2);
    LastOpenFile = ReadInteger(kSetup, "LastOpenFile", 1);
    SearchFold = std::clamp(readIntegerQuietly(kSetup, "SearchFold", 1), 0, 1);
    m_loadedSearchFold = SearchFold;
    SearchIndex = std::clamp(readIntegerQuietly(kSetup, "SearchIndex", 1), 0, 1);
    ReadingMaximized = std::clamp(readIntegerQuietly(kSetup, "ReadingMaximized", 0), 0, 1);
    m_loadedReadingMaximized = ReadingMaximized;
    RecentTocs.clear();
    for (int i = 1; i <= RecentTocCount; ++i)
        if (const std::string dir =
                nameFromStore(ReadString(kRecent, "TOC" + std::to_string(i), ""));
            !dir.empty())
            RecentTocs.push_back(platform::withTrailingSlash(dir));
    m_loadedSearchIndex = SearchIndex;

    LoadFont(kFont, MainFont);
    LoadFont(kTocFont, TocFont);

    for (int i = 0; i < BookmarkCount; ++i) {
        Bookmark &b = Bookmarks[static_cast<size_t>(i)];
        b = ParseBookmark(ReadString(kBookmark, bookmarkKey(i), ""));
        b.Position = std::clamp(b.Position, 0, kMaxReadPos);
    }

    LastMainWinState = ReadInteger(kLast, "MainWinState", 0);
    // -1 (not recorded) stays within every range, so a first start is still told apart.
    MainWinStateLeft =
        std::clamp(ReadInteger(kLast, "MainWinStateLeft", -1), -kMaxCoordinate, kMaxCoordinate);
    MainWinStateTop =
        std::clamp(ReadInteger(kLast, "MainWinStateTop", -1), -kMaxCoordinate, kMaxCoordinate);
    MainWinStateWidth = std::clamp(ReadInteger(kLast, "MainWinStateWidth", -1), -1, kMaxCoordinate);
    MainWinStateHeight =
        std::clamp(ReadInteger(kLast, "MainWinStateHeight", -1), -1, kMaxCoordinate);
    LastToc = platform::withTrailingSlash(nameFromStore(ReadString(kLast, "TOC", "")));
    LastActive = nameFromStore(ReadString(kLast, "ACTIVE", ""));

    // The registry stand-in cannot list a key's values, so only the ini file keeps this list.
    ClearLastFiles();
    if (m_ini)
        for (const auto &[name, value] : m_ini->sectionValues(kLastFile)) {
            LastFile f = ParseLastFile(name, value);
            f.Left = std::clamp(f.Left, -kMaxCoordinate, kMaxCoordinate);
            f.Top = std::clamp(f.Top, -kMaxCoordinate, kMaxCoordinate);
            f.Width = std::clamp(f.Width, 0, kMaxCoordinate);
            f.Height = std::clamp(f.Height, 0, kMaxCoordinate);
            f.Position = std::clamp(f.Position, 0, kMaxReadPos);
            LastFiles.push_back(std::move(f));
        }
    CloseStore();
}

bool FMyConfig::Save() {
    if (!OpenStore()) {
        CloseStore();
        return false;
    }
    SaveFont(kFont, MainFont);
    SaveFont(kTocFont, TocFont);

    for (int i = 0; i < BookmarkCount; ++i)
        WriteString(kBookmark, bookmarkKey(i), FormatBookmark(Bookmarks[static_cast<size_t>(i)]));

    WriteInteger(kLast, "MainWinState", LastMainWinState);
    WriteInteger(kLast, "MainWinStateLeft", MainWinStateLeft);
    WriteInteger(kLast, "MainWinStateTop", MainWinStateTop);
    WriteInteger(kLast, "MainWinStateWidth", MainWinStateWidth);
    WriteInteger(kLast, "MainWinStateHeight", MainWinStateHeight);
    WriteString(kLast, "TOC", storedName(LastToc, NameField::Value));
    WriteString(kLast, "ACTIVE", storedName(LastActive, NameField::Value));
    const bool foldChanged = (SearchFold != 0) != (m_loadedSearchFold != 0);
    if (foldChanged) WriteInteger(kSetup, "SearchFold", SearchFold ? 1 : 0);
    const bool maximizedChanged = (ReadingMaximized != 0) != (m_loadedReadingMaximized != 0);
    if (maximizedChanged) WriteInteger(kSetup, "ReadingMaximized", ReadingMaximized ? 1 : 0);
    for (size_t i = 0; i < RecentTocs.size() && i < RecentTocCount; ++i)
        WriteString(kRecent, "TOC" + std::to_string(i + 1),
                    storedName(RecentTocs[i], NameField::Value));
    const bool indexChanged = (SearchIndex != 0) != (m_loadedSearchIndex != 0);
    if (indexChanged) WriteInteger(kSetup, "SearchIndex", SearchIndex ? 1 : 0);

    // The registry stand-in never erases, so list entries written there would pile up unread.
    // Written as a list, not looked up: key lookup ignores case, and two files whose names differ
    // only in case are two files here. In one go, as adding the lines one at a time would look
    // through the file again for each of them.
    if (m_ini) {
        std::vector<std::pair<std::string, std::string>> lines;
        lines.reserve(LastFiles.size());
        for (const LastFile &f : LastFiles)
            lines.emplace_back(storedName(f.FileName, NameField::Key), FormatLastFile(f));
        m_ini->replaceSection(kLastFile, lines);
    }
    const bool saved = CloseStore();
    if (saved && foldChanged) m_loadedSearchFold = SearchFold ? 1 : 0;
    if (saved && indexChanged) m_loadedSearchIndex = SearchIndex ? 1 : 0;
    if (saved && maximizedChanged) m_loadedReadingMaximized = ReadingMaximized ? 1 : 0;
    return saved;
}

void FMyConfig::AddRecentToc(const std::string &dir) {
    if (dir.empty()) return;
    std::erase(RecentTocs, dir);
    RecentTocs.insert(RecentTocs.begin(), dir);
    if (RecentTocs.size() > RecentTocCount) RecentTocs.resize(RecentTocCount);
}

Bookmark FMyConfig::ParseBookmark(std::string_view value) {
    Bookmark b;
    b.Caption.assign(value);
    const size_t first = value.find(',');
    if (first == std::string_view::npos) {
        b.FileName = nameFromStore(value);
        return b;
    }
    b.FileName = nameFromStore(value.substr(0, first));
    const std::string_view rest = value.substr(first + 1);
    b.Caption.assign(rest);
    // Only the first two commas separate: a caption may hold more, a file path may not.
    const size_t second = rest.find(',');
    if (second != std::string_view::npos) {
        b.Position = integerOrZero(rest.substr(0, second));
        b.Caption.assign(rest.substr(second + 1));
    }
    return b;
}

std::string FMyConfig::FormatBookmark(const Bookmark &bookmark) {
    return storedName(bookmark.FileName, NameField::BookmarkFile) + "," +
           std::to_string(bookmark.Position) + "," + bookmark.Caption;
}

LastFile FMyConfig::ParseLastFile(std::string_view storedFileName, std::string_view value) {
    LastFile f;
    f.FileName = nameFromStore(storedFileName);
    // A field without a comma after it reads as 0 and leaves the text for the last field, so
    // "10,20" is Left 10 and Maximized 20.
    for (int *field : {&f.Left, &f.Top, &f.Width, &f.Height, &f.Position}) {
        const size_t comma = value.find(',');
        if (comma == std::string_view::npos) continue;
        *field = integerOrZero(value.substr(0, comma));
        value.remove_prefix(comma + 1);
    }
    f.Maximized = integerOrZero(value.substr(0, value.find(',')));
    return f;
}

std::string FMyConfig::FormatLastFile(const LastFile &file) {
    return std::to_string(file.Left) + "," + std::to_string(file.Top) + "," +
           std::to_string(file.Width) + "," + std::to_string(file.Height) + "," +
           std::to_string(file.Position) + "," + (file.Maximized != 0 ? "1" : "0");
}
