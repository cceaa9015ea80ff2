// ReadingDocument: loading, find, formatting and painting a screenful, without a window.
#include "readingdoc.h"

#include "platform/fs.h"
#include "platform/picture.h"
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

ReadingDocument::ReadingDocument() = default;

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
    doc.SecondDir = SecondPictureFolder(setup.FileName, setup.TocNode);
    doc.Style = setup.Style;
    doc.LineSpace = setup.LineSpace;
    doc.PunctBreak = setup.PunctBreak;
    doc.Background = setup.Background && !setup.Background->isNull() ? *setup.Background : QImage();
}

bool ReadingDocument::Load() {
    m_loadError.clear();
    if (FileName.empty()) {
        m_loadError = "no file name";
        return false;
    }
    std::string text;
    // Room for the whole file at once: growing by doubling would hold the text twice at its
    // last step. Decoding never makes a CP936 text much longer than its file.
    if (struct stat st{};
        ::stat(platform::resolvePath(FileName).c_str(), &st) == 0 && st.st_size > 0)
        text.reserve(static_cast<size_t>(st.st_size) + 16);
    int encoding = Encoding;
    const DecodeResult decoded = decodeFile(FileName, encoding, text);
    if (!decoded.opened) {
        m_loadError = decoded.error;
        return false;
    }
    // A file that opened is read as far as it can be, like any file: its document is what the
    // readers kept before the failing read. The reason is kept for whoever opened it.
    if (!decoded) m_loadError = decoded.error;
    Encoding = encoding;

    if (OnRebuild) OnRebuild();
    m_layout.Clear();
    m_state = textview::TDVFormatState();
    m_doc.Clear();
    TDocBuildContext c;
    c.FindText = FindText;
    c.FontRareChars = FontRareChars;
    c.FindFold = FindFold;
    c.Qz = Qz;
    c.ImageDir = ImageDir;
    c.SecondDir = SecondDir;
    c.BodyStyle = Style ? Style->Tag : 0;
    c.OnMessage = OnMessage;
    TDocBuildResult built = BuildDocument(m_doc, std::move(text), c);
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
        return {static_cast<int>(L), static_cast<int>(p) + 1,
                static_cast<int>(p + length) + 1};
    }
    return {};
}

textview::TDVPageFormat ReadingDocument::PageFormat(int clientWidth) const {
    textview::TDVPageFormat page;
    page.ClientWidth = clientWidth;
    page.LineSpace = LineSpace;
    page.PunctBreak = PunctBreak;
    page.LeftMargin = kReadingLeftMargin;
    page.RightMargin = kReadingRightMargin;
    return page;
}

void ReadingDocument::Format(textview::TDVMeasurer &canvas, int clientWidth) {
    if (!Style) return;
    textview::FormatDocument(m_doc, *Style, canvas, PageFormat(clientWidth), m_layout, m_state);
}

int ReadingDocument::VScrollMax(const TReadingScreen &screen) const {
    if (screen.VSmallStep <= 0) return 0;
    // The view's bar: the extent in units less a page of them, plus one.
    const int extent = m_state.DocumentHeight / screen.VSmallStep;
    const int page = screen.Size.height() / screen.VSmallStep;
    return std::max(0, extent - page + 1);
}

void ReadingDocument::ScrollTo(TReadingScreen &screen, int documentY) const {
    const int p = screen.VSmallStep > 0 ? documentY / screen.VSmallStep : 0;
    screen.VPos = std::clamp(p, 0, VScrollMax(screen));
}

void ReadingDocument::SetReadPos(TReadingScreen &screen, int position) const {
    constexpr int64_t kScale = 10000;
    const int64_t m = VScrollMax(screen);
    if (m <= 0) return;
    const int64_t n = std::clamp<int64_t>(position, 0, kScale);
    screen.VPos = static_cast<int>(n * m / kScale);
}

QImage ReadingDocument::PaintScreen(const TReadingScreen &screen, textview::TDVMeasurer &fonts,
                                    const QPalette &palette) const {
    if (!Style || screen.Size.isEmpty()) return QImage();
    QImage image(screen.Size, QImage::Format_RGB32);
    if (image.isNull()) return image; // too large to allocate
    textview::TDVPaintInput in;
    in.Document = &m_doc;
    in.Layout = &m_layout;
    in.Style = Style;
    in.Fonts = &fonts;
    in.XSize = m_state.ExtentWidth;
    in.RightMargin = kReadingRightMargin;
    in.Palette = palette;
    in.Origin = QPoint(0, screen.VPos * screen.VSmallStep);
    in.BackgroundBitmap = &Background;
    in.BackgroundStyle = Background.isNull() ? textview::bsNoBitmap : textview::bsTiled;
    in.ClientSize = screen.Size;
    // Ordered as the view orders them (TDocView::GetSelBounds).
    const int count = static_cast<int>(m_layout.DrawLines.size());
    if (screen.SelStartNo >= 0 && screen.SelEndNo >= 0 && screen.SelStartNo < count &&
        screen.SelEndNo < count) {
        in.SelStartNo = std::min(screen.SelStartNo, screen.SelEndNo);
        in.SelEndNo = std::max(screen.SelStartNo, screen.SelEndNo);
        const bool forward = screen.SelStartNo <= screen.SelEndNo;
        in.SelStartOffs = forward ? screen.SelStartOffs : screen.SelEndOffs;
        in.SelEndOffs = forward ? screen.SelEndOffs : screen.SelStartOffs;
        if (in.SelStartNo == in.SelEndNo && in.SelStartOffs > in.SelEndOffs)
            std::swap(in.SelStartOffs, in.SelEndOffs);
    }
    {
        QPainter p(&image);
        textview::PaintDocument(p, in, QRect(QPoint(0, 0), screen.Size));
    }
    if (screen.Smooth) textview::SmoothCanvas(image);
    return image;
}
