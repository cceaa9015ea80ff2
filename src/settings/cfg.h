#pragma once
// Every user setting of the reader, as plain members that the rest of the program reads and
// changes in place. Load reads all of them from the store in one pass, Save writes the changeable
// part back in one pass. The store (an ini file, or the registry stand-in) is opened only for the
// length of one Load or Save, so each call sees the file as it is on disk.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class IniFile;
class RegistryKey;
} // namespace platform

enum EConfigType { ctReg = 0, ctIni = 1 };

// One font plus one background; the reading windows and the catalog window each have one.
struct FontSetting {
    // The colours a font without stored ones gets, as at the first start: black on white.
    static constexpr int DefaultFontColor = 0x000000;
    static constexpr int DefaultBkColor = 0xFFFFFF;

    std::string FontName;
    int FontSize = 0;
    std::uint8_t FontCharset = 0;
    int FontColor = 0;
    bool FontBold = false;
    bool FontItalic = false;
    bool FontUnderline = false;
    bool FontStrikeOut = false;
    int BkType = 0;
    int BkColor = 0;
    std::string BkFileName;
    int BkBmpMode = 0;
};

// An empty FileName marks a free slot.
struct Bookmark {
    std::string Caption;
    std::string FileName;
    int Position = 0;
};

struct LastFile {
    std::string FileName;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int Position = 0;
    int Maximized = 0;
};

class FMyConfig {
public:
    static constexpr int BookmarkCount = 10;

    FMyConfig();
    ~FMyConfig();
    FMyConfig(const FMyConfig &) = delete;
    FMyConfig &operator=(const FMyConfig &) = delete;

    EConfigType Type = ctIni;
    std::string RegKey;
    // An empty name stands for a store that holds nothing and is never written: Load gives the
    // defaults and Save reports failure. The program uses it when there is no per-user folder.
    std::string IniFileName;
    std::string IniSection;

    std::string Title;
    std::string BaseDir; // ends in '/' when not empty
    int DefaultEncode = 0;
    int HistroyNum = 0;
    int MaxOpen = 0;
    int LineSpace = 0;
    // 1: reading windows keep punctuation marks off the wrong end of a line. Read, never
    // written, like the other SETUP keys, so that a hand edit survives.
    int PunctBreak = 0;
    // 1: a "[U+XXXX]" reference is drawn as its character from a font that has it; 0: as the
    // missing-character store's picture or its text only. Read, never written.
    int FontRareChars = 1;
    int MainWinState = 0;
    int LastOpenFile = 0;
    // Search folds simplified and traditional forms (0 or 1). Written by Save only once changed,
    // so that a store that never had it stays as it was.
    int SearchFold = 1;
    // Content searches use the collection's full-text index, built on first use (0 or 1).
    // Written by Save only once changed, like SearchFold.
    int SearchIndex = 1;
    // New reading windows open maximised in the reading area (0 or 1). Written by Save only once
    // changed, like SearchFold.
    int ReadingMaximized = 0;
    // The catalog folders opened last, the latest first, each ending in '/'; at most
    // RecentTocCount, kept in [RECENT] as TOC1, TOC2, ...
    static constexpr int RecentTocCount = 8;
    std::vector<std::string> RecentTocs;
    // Puts dir at the head of RecentTocs, once, dropping the oldest beyond RecentTocCount.
    void AddRecentToc(const std::string &dir);
    FontSetting MainFont;
    FontSetting TocFont;
    std::array<Bookmark, BookmarkCount> Bookmarks;
    int LastMainWinState = 0;
    int MainWinStateLeft = 0;
    int MainWinStateTop = 0;
    int MainWinStateWidth = 0;
    int MainWinStateHeight = 0;
    std::string LastToc; // ends in '/' when not empty
    std::string LastActive;
    std::vector<LastFile> LastFiles;

    // Never fails: what cannot be read takes the default of its key.
    void Load();
    // False when the settings could not be written; the file then keeps what it held before.
    bool Save();

    // These act on the open store; outside Load and Save they give the default and write nothing.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def);
    int ReadInteger(std::string_view section, std::string_view key, int def);
    bool ReadBool(std::string_view section, std::string_view key, bool def);
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void EraseSection(std::string_view section);

    void ClearLastFiles();
    void AddLastFile(std::string_view fileName, int left, int top, int width, int height,
                     int position, bool maximized);

    // The stored forms of a bookmark ("file,position,caption") and of a LASTFILE line
    // (file=left,top,width,height,position,maximized). Parsing never fails. A file name that the
    // plain form cannot carry (a comma, '=', a line break, blanks at an end) is stored encoded,
    // as cfg.cpp describes; so are the other stored file and folder names.
    static Bookmark ParseBookmark(std::string_view value);
    static std::string FormatBookmark(const Bookmark &bookmark);
    static LastFile ParseLastFile(std::string_view storedFileName, std::string_view value);
    static std::string FormatLastFile(const LastFile &file);

private:
    bool OpenStore();
    // Writes pending changes; false when they could not be written.
    bool CloseStore();

    void LoadFont(std::string_view section, FontSetting &font);
    void SaveFont(std::string_view section, const FontSetting &font);

    std::unique_ptr<platform::IniFile> m_ini;
    std::unique_ptr<platform::RegistryKey> m_reg;
    // Set when an existing file could not be read: writing it back would lose its contents.
    bool m_iniUnreadable = false;
    int m_loadedSearchFold = 1; // as Load found it
    int m_loadedSearchIndex = 1;
    int m_loadedReadingMaximized = 0;
    // Read without writing the default into a registry that lacks it.
    int readIntegerQuietly(std::string_view section, std::string_view key, int def);
};
