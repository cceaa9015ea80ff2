// ReadingDocument: loading, find, formatting and painting a screenful, without a window.
#include "readingdoc.h"

#include "platform/fs.h"
#include "platform/picture.h"
#include "platform/sysinfo.h"
#include "reader/tocentry.h"
#include "text/decode.h"
#include "text/textmatch.h"
#include "textview/dvmeasure.h"
#include "textview/dvrarechar.h"
#include "textview/dvsmooth.h"
#include "textview/dvstyle.h"

#include <QPainter>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>

namespace {

// A document counts positions in its text in 32 bits, some of them signed (draw-line starts,
// selections, find hits): its text stays below 2 GB.
constexpr uint64_t kMaxTextBytes = INT32_MAX;
// Address space a loaded and formatted text takes per byte of its file: the decoded text, one
// item per paragraph, a draw line per line at a reading window's width, and the room their
// blocks grow by (a 100 MB text at 800 pixels took some 4.7 bytes per byte).
constexpr uint64_t kLoadedBytesPerByte = 5;

std::string sizeText(uint64_t bytes) {
    char b[32];
    if (bytes >= (1ULL << 30))
        std::snprintf(b, sizeof b, "%.1f GB", static_cast<double>(bytes) / (1ULL << 30));
    else if (bytes >= (1ULL << 20))
        std::snprintf(b, sizeof b, "%.0f MB", static_cast<double>(bytes) / (1ULL << 20));
    else
        std::snprintf(b, sizeof b, "%.0f KB", static_cast<double>(bytes) / (1ULL << 10));
    return b;
}

std::string sizeWithBytes(uint64_t bytes) {
    return sizeText(bytes) + " (" + std::to_string(bytes) + " bytes)";
}

// Why a file of this size cannot be held, empty when it can; asked before any memory is taken
// for it.
std::string whyTooLarge(uint64_t fileSize) {
    if (fileSize > kMaxTextBytes)
        return "too large to open: " + sizeWithBytes(fileSize) + ", more than the " +
               sizeText(kMaxTextBytes + 1) + " a text may have";
    const uint64_t needed = fileSize * kLoadedBytesPerByte;
    if (const uint64_t room = platform::memoryRoom(); needed > room)
        return "too large to open: " + sizeWithBytes(fileSize) + " takes about " +
               sizeText(needed) + " of memory to show, and " + sizeText(room) + " are left";
    return {};
}

} // namespace

ReadingDocument::ReadingDocument() {
    m_view.Settings.LeftMargin = kReadingLeftMargin;
    m_view.Settings.RightMargin = kReadingRightMargin;
}

ReadingDocument::~ReadingDocument() = default;

std::string ReadingImageDir(const TReadingSetup &setup) {
    if (!setup.ImageDir.empty()) return platform::withTrailingSlash(setup.ImageDir);
    return CollectionFolderOf(setup.FileName) + "images/";
}

std::string SecondPictureFolder(const std::string &fileName, const FTocEntry *entry) {
    if (!entry) return platform::folderOf(fileName);
    if (!entry->IsFolder()) return platform::folderOf(entry->EntryPath());
    return platform::withTrailingSlash(entry->EntryPath());
}

void ApplyReadingSetup(const TReadingSetup &setup, ReadingDocument &doc) {
    doc.FileName = setup.FileName;
    doc.Caption = setup.Caption.empty() ? setup.FileName : setup.Caption;
    doc.Encoding = setup.Encoding;
    doc.FindText = setup.FindText;
    doc.FontRareChars = setup.FontRareChars;
    doc.FindFold = setup.FindFold;
    doc.Qz = setup.Qz;
    doc.ImageDir = ReadingImageDir(setup);
    doc.TocNode = setup.TocNode;
    doc.SecondDir = SecondPictureFolder(setup.FileName, setup.TocNode);
    textview::TDVViewState &view = doc.ViewState();
    view.Style = setup.Style;
    view.Settings.LineSpace = setup.LineSpace;
    view.Settings.PunctBreak = setup.PunctBreak;
    const bool picture = setup.Background && !setup.Background->isNull();
    view.BackgroundBitmap = picture ? *setup.Background : QImage();
    view.BackgroundStyle = picture ? textview::bsTiled : textview::bsNoBitmap;
}

int ReadPosOf(int vPos, int vScrollMax) {
    constexpr int64_t kScale = 10000;
    if (vScrollMax <= 0) return 0;
    // In 64 bits: at one pixel a step a long text's position times 10000 passes 32 bits.
    const int64_t p = static_cast<int64_t>(vPos) * kScale / vScrollMax;
    return static_cast<int>(std::clamp<int64_t>(p, 0, kScale));
}

int VPosOfReadPos(int position, int vScrollMax) {
    constexpr int64_t kScale = 10000;
    const int64_t n = std::clamp<int64_t>(position, 0, kScale);
    return static_cast<int>(n * std::max(vScrollMax, 0) / kScale);
}

TReadingPlace ReadingPlaceOf(const textview::TDVLayout &layout, int documentY, int readPos) {
    TReadingPlace place;
    place.ReadPos = std::clamp(readPos, 0, 10000);
    place.Percent = place.ReadPos / 100;
    bool found = false;
    for (const textview::TDrawLineInfo &d : layout.DrawLines) {
        // A layout that does not begin with a line start still begins a line.
        if (d.StartsLine || place.Lines == 0) ++place.Lines;
        if (!found && d.Bottom() > documentY) {
            place.Line = place.Lines;
            found = true;
        }
    }
    // Below the last line (a text shorter than its window scrolls nowhere, so only a layout
    // that changed under the screen): the last line.
    if (!found) place.Line = place.Lines;
    return place;
}

bool ReadingDocument::Load() {
    FindLine = -1;
    m_loadError.clear();
    m_loadRefused = false;
    if (FileName.empty()) {
        m_loadError = "no file name";
        return false;
    }
    auto refuse = [this](std::string why) {
        m_loadError = std::move(why);
        m_loadRefused = true;
        return false;
    };
    std::string text;
    uint64_t fileSize = 0;
    if (struct stat st{};
        ::stat(platform::resolvePath(FileName).c_str(), &st) == 0 && st.st_size > 0) {
        fileSize = static_cast<uint64_t>(st.st_size);
        if (std::string why = whyTooLarge(fileSize); !why.empty()) return refuse(std::move(why));
        // Room for the whole file at once: growing by doubling would hold the text twice at its
        // last step. Decoding never makes a CP936 text much longer than its file.
        text.reserve(static_cast<size_t>(fileSize) + 16);
    }
    int encoding = Encoding;
    DecodeResult decoded;
    try {
        decoded = decodeFile(FileName, encoding, text);
    } catch (const std::bad_alloc &) {
        // More than the estimate allowed for: a text that grows in decoding, a machine short of
        // memory. The document stays as it was.
        return refuse("too large to open: " + sizeWithBytes(fileSize) +
                      ", and the memory ran out while it was read");
    }
    if (!decoded.opened) {
        m_loadError = decoded.error;
        return false;
    }
    // A text whose references make it longer than its file.
    if (text.size() > kMaxTextBytes)
        return refuse("too large to open: " + sizeWithBytes(fileSize) + " decodes to " +
                      sizeWithBytes(text.size()) + ", more than the " +
                      sizeText(kMaxTextBytes + 1) + " a text may have");
    // A file that opened is read as far as it can be, like any file: its document is what the
    // readers kept before the failing read. The reason is kept for whoever opened it.
    if (!decoded) m_loadError = decoded.error;
    Encoding = encoding;

    if (OnRebuild) OnRebuild();
    m_view.Layout.Clear();
    m_view.Format = textview::TDVFormatState();
    m_doc.Clear();
    // The catalog entry or the file may have changed since the setup.
    SecondDir = SecondPictureFolder(FileName, TocNode);
    TDocBuildContext c;
    c.FindText = FindText;
    c.FontRareChars = FontRareChars;
    c.FindFold = FindFold;
    c.Qz = Qz;
    c.ImageDir = ImageDir;
    c.SecondDir = SecondDir;
    c.BodyStyle = Style ? Style->Tag : 0;
    c.OnMessage = OnMessage;
    TDocBuildResult built;
    try {
        built = BuildDocument(m_doc, std::move(text), c);
    } catch (const std::bad_alloc &) {
        // The items half built may name pictures that went with the build: none of it stays.
        m_doc.Clear();
        Links.clear();
        Pictures.clear();
        return refuse("too large to open: " + sizeWithBytes(fileSize) +
                      ", and the memory ran out while it was laid out");
    }
    Links = std::move(built.Links);
    // The document no longer names the previous build's pictures, so they go now rather than
    // pile up with every change of the find text.
    Pictures = std::move(built.Pictures);
    return true;
}

TReadingHit ReadingDocument::FindNext(const textview::TDVLayout &layout, std::string_view what,
                                      int afterLine, bool fold) const {
    const auto &lines = layout.DrawLines;
    const auto &items = m_doc.Items();
    const size_t n = lines.size();
    if (what.empty() || n == 0) return {};
    const size_t start = static_cast<size_t>(std::max(afterLine + 1, 0)) % n;
    const FNeedle needle(what, EMatchCoding::Ansi, fold);
    for (size_t k = 0; k < n; ++k) {
        const size_t L = (start + k) % n;
        const auto item = static_cast<size_t>(lines[L].ItemIndex);
        if (item >= items.size()) continue;
        // A rare character drawn from a font is found as the character it shows, whose text a
        // find text holds as its reference.
        if (textview::QzCodePoint(items[item]) != 0 && m_doc.Text(items[item]) == what)
            return {static_cast<int>(L), 0, 1};
        if (!items[item].IsText()) continue;
        // On character boundaries, as the highlighting is: a byte match that begins inside a
        // double-byte character would select half of one character and half of another.
        size_t length = 0;
        const size_t p = needle.find(lines[L].Text(m_doc), 0, &length);
        if (p == std::string_view::npos) continue;
        return {static_cast<int>(L), static_cast<int>(p) + 1, static_cast<int>(p + length) + 1};
    }
    return {};
}

std::vector<TReadingHit> ReadingDocument::FindAll(const textview::TDVLayout &layout,
                                                  std::string_view what, bool fold) const {
    std::vector<TReadingHit> hits;
    if (what.empty()) return hits;
    const auto &items = m_doc.Items();
    const FNeedle needle(what, EMatchCoding::Ansi, fold);
    for (size_t L = 0; L < layout.DrawLines.size(); ++L) {
        const auto item = static_cast<size_t>(layout.DrawLines[L].ItemIndex);
        if (item >= items.size()) continue;
        if (textview::QzCodePoint(items[item]) != 0 && m_doc.Text(items[item]) == what) {
            hits.push_back({static_cast<int>(L), 0, 1});
            continue;
        }
        if (!items[item].IsText()) continue;
        const std::string_view text = layout.DrawLines[L].Text(m_doc);
        size_t length = 0;
        for (size_t p = needle.find(text, 0, &length); p != std::string_view::npos;
             p = needle.find(text, p + length, &length)) {
            hits.push_back(
                {static_cast<int>(L), static_cast<int>(p) + 1, static_cast<int>(p + length) + 1});
            if (length == 0) break;
        }
    }
    return hits;
}

void ReadingDocument::Format(textview::TDVMeasurer &canvas, int clientWidth) {
    if (!Style) return;
    textview::FormatDocument(m_doc, *Style, canvas,
                             textview::TDVPageFormat(m_view.Settings, clientWidth), m_view.Layout,
                             m_view.Format);
}

int ReadingDocument::VScrollMax(const TReadingScreen &screen) const {
    if (screen.VSmallStep <= 0) return 0;
    return textview::VScrollMaxOf(m_view.Format.DocumentHeight / screen.VSmallStep,
                                  screen.Size.height(), screen.VSmallStep);
}

void ReadingDocument::ScrollTo(TReadingScreen &screen, int documentY) const {
    const int p = screen.VSmallStep > 0 ? documentY / screen.VSmallStep : 0;
    screen.VPos = std::clamp(p, 0, VScrollMax(screen));
}

void ReadingDocument::SetReadPos(TReadingScreen &screen, int position) const {
    if (const int m = VScrollMax(screen); m > 0) screen.VPos = VPosOfReadPos(position, m);
}

QImage ReadingDocument::PaintScreen(const TReadingScreen &screen, textview::TDVMeasurer &fonts,
                                    const QPalette &palette) const {
    if (!Style || screen.Size.isEmpty()) return QImage();
    QImage image(screen.Size, QImage::Format_RGB32);
    if (image.isNull()) return image; // too large to allocate
    const textview::TDVPaintInput in =
        textview::PaintInputOf(m_doc, m_view, screen, fonts, palette);
    {
        QPainter p(&image);
        textview::PaintDocument(p, in, QRect(QPoint(0, 0), screen.Size));
    }
    if (screen.Smooth) textview::SmoothCanvas(image);
    return image;
}
