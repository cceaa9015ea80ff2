#include "dvexport.h"

#include "dvrarechar.h"
#include "platform/fs.h"
#include "platform/picture.h"
#include "text/textescape.h"

#include <QPainter>
#include <QPalette>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>

namespace textview {

TDVExportSource TDVExportSource::Of(const TDVDocument &doc, const TDVViewState &view,
                                    const QPalette *palette) {
    TDVExportSource s;
    s.Document = &doc;
    s.Style = view.Style.data();
    s.Palette = palette;
    s.BackgroundStyle = view.BackgroundStyle;
    s.BackgroundBitmap = view.BackgroundBitmap;
    s.LeftMargin = view.Settings.LeftMargin;
    return s;
}

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr TColor kSystemColorBits = static_cast<TColor>(0x80000000u);

int htmlFontSize(int points) {
    if (points <= 8) return 1;
    if (points <= 10) return 2;
    if (points <= 12) return 3;
    if (points <= 14) return 4;
    if (points <= 18) return 5;
    if (points <= 24) return 6;
    return 7;
}

struct AttrTag {
    uint8_t bit;
    const char *open;
    const char *close;
};
constexpr AttrTag kAttrTags[] = {{fsBold, "<B>", "</B>"},
                                 {fsItalic, "<I>", "</I>"},
                                 {fsUnderline, "<U>", "</U>"},
                                 {fsStrikeOut, "<S>", "</S>"}};

void appendTags(std::string &out, uint8_t bits, bool opening) {
    for (const AttrTag &t : kAttrTags)
        if (bits & t.bit) out += opening ? t.open : t.close;
}

bool existsAsAnything(const std::string &ansiPath) {
    return platform::fileExists(ansiPath) || platform::folderExists(ansiPath);
}

// The read-only attribute of the system the documents come from has no Linux twin; a file
// without any write permission bit counts as read-only even for a user who could write it.
bool isReadOnly(const std::string &ansiPath) {
    const std::string native = platform::nativeName(ansiPath);
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0) return true;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(native.c_str(), W_OK) != 0;
}

} // namespace

// The file being written, through a temporary file that replaces the target only on commit.
// Output is gathered in a buffer written out in large pieces.
class TDVExporter::Output {
public:
    explicit Output(const std::string &ansiPath)
        : m_file(QString::fromStdString(platform::nativeName(ansiPath))) {
        m_ok = m_file.open(QIODevice::WriteOnly);
    }
    ~Output() {
        if (m_file.isOpen()) m_file.cancelWriting();
    }

    bool ok() const { return m_ok; }
    void write(std::string_view s) {
        m_buffer.append(s);
        if (m_buffer.size() >= kChunk) flush();
    }
    void line(std::string_view s) {
        write(s);
        write(kCrLf);
    }
    void endLine() { write(kCrLf); }
    void writeEscaped(std::string_view s) {
        AppendEscapedHtml(m_buffer, s);
        if (m_buffer.size() >= kChunk) flush();
    }
    // Replaces the target with what was written when complete is true and nothing failed;
    // otherwise drops the temporary file. True when the target now holds the output.
    bool finish(bool complete) {
        flush();
        if (!m_file.isOpen()) return false;
        if (!complete || !m_ok) {
            m_file.cancelWriting();
            m_file.commit(); // ends the cancelled write: removes the temporary file
            return false;
        }
        m_ok = m_file.commit();
        return m_ok;
    }

private:
    static constexpr size_t kChunk = 1 << 16;

    void flush() {
        if (m_ok && !m_buffer.empty()) {
            const auto n = static_cast<qint64>(m_buffer.size());
            if (m_file.write(m_buffer.data(), n) != n) m_ok = false;
        }
        m_buffer.clear();
    }

    QSaveFile m_file;
    std::string m_buffer;
    bool m_ok = false;
};

QColor TDVExporter::rgbOf(TColor color) const {
    if ((color & static_cast<TColor>(0xFF000000u)) == kSystemColorBits)
        return m_source.Palette ? colorToQColor(color, *m_source.Palette) : colorToQColor(color);
    // clNone included: its low bytes give white, the page colour a browser assumes anyway.
    const auto u = static_cast<uint32_t>(color);
    return QColor(static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF),
                  static_cast<int>((u >> 16) & 0xFF));
}

std::string TDVExporter::colorText(TColor color) const {
    const QColor c = rgbOf(color);
    char buf[16];
    std::snprintf(buf, sizeof buf, "\"#%02X%02X%02X\"", c.red(), c.green(), c.blue());
    return buf;
}

namespace {

// Text whose style number names no style is drawn in style 0 and exported as style 0.
const TFontInfo &fontOf(const TDVStyle &style, int n) {
    static const TFontInfo noStyles;
    return style.TextStyles.Count() == 0 ? noStyles : style.StyleOrBase(n);
}

} // namespace

std::string TDVExporter::openStyle(int n) const {
    const TFontInfo &s = fontOf(*m_source.Style, n);
    const TFontInfo &base = fontOf(*m_source.Style, 0);
    // In the colour the painters draw it in, on the page's background.
    const bool picture =
        m_source.BackgroundStyle != bsNoBitmap && !m_source.BackgroundBitmap.isNull();
    const TColor color = TextColorOn(
        *m_source.Style, n, m_source.Palette ? *m_source.Palette : ApplicationPalette(), picture);
    std::string out = "<FONT size=" + std::to_string(htmlFontSize(s.Size)) +
                      " color=" + colorText(color) + " face=\"" + s.FontName + "\">";
    if (n == 0) {
        appendTags(out, s.Style, true);
    } else {
        appendTags(out, base.Style & ~s.Style, false);
        appendTags(out, s.Style & ~base.Style, true);
    }
    return out;
}

std::string TDVExporter::closeStyle(int n) const {
    const TFontInfo &s = fontOf(*m_source.Style, n);
    const TFontInfo &base = fontOf(*m_source.Style, 0);
    std::string out;
    if (n == 0) {
        appendTags(out, s.Style, false);
    } else {
        appendTags(out, s.Style & ~base.Style, false);
        appendTags(out, base.Style & ~s.Style, true);
    }
    return out + "</FONT>";
}

std::string TDVExporter::GetNextFileName(const std::string &path) {
    for (;;) {
        // A counter at its end gives no name; the picture then fails instead of wrapping round
        // onto the first pictures of this export.
        if (m_imagesCounter == INT_MAX) return std::string();
        ++m_imagesCounter;
        std::string name = path + m_imagesPrefix + std::to_string(m_imagesCounter) + ".bmp";
        if (!existsAsAnything(name)) return name;
        if ((m_saveOptions & dvsoOverrideImages) && platform::fileExists(name) && !isReadOnly(name))
            return name;
    }
}

std::optional<std::string> TDVExporter::SavePicture(TDVSaveFormat /*saveFormat*/,
                                                    const std::string &path,
                                                    const QImage &graphic) {
    if (graphic.isNull() || graphic.width() <= 0 || graphic.height() <= 0) return std::nullopt;
    const std::string name = GetNextFileName(path);
    if (name.empty()) return std::nullopt;

    QImage bitmap = graphic;
    if (graphic.hasAlphaChannel()) {
        bitmap = QImage(graphic.size(), QImage::Format_RGB32);
        bitmap.fill(rgbOf(m_source.Style ? m_source.Style->Color : clWindow));
        QPainter p(&bitmap);
        p.drawImage(0, 0, graphic);
    }
    // Through a temporary file and a rename, so a failed write leaves no partial picture.
    QSaveFile file(QString::fromStdString(platform::nativeName(name)));
    if (!file.open(QIODevice::WriteOnly)) return std::nullopt;
    if (!bitmap.save(&file, "BMP") || !file.commit()) {
        file.cancelWriting();
        return std::nullopt;
    }
    return name.substr(path.size());
}

std::optional<std::string> TDVExporter::cachedImage(const std::string &folder, const void *owner,
                                                    int index, const QImage &image, QSize cell) {
    const auto key = std::make_pair(owner, index);
    if (const auto it = m_imageCache.find(key); it != m_imageCache.end()) return it->second;
    if (!cell.isValid() || cell.isEmpty()) cell = image.size();
    QImage drawn(cell, QImage::Format_RGB32);
    drawn.fill(rgbOf(m_source.Style->Color));
    {
        QPainter p(&drawn);
        p.drawImage(0, 0, image);
    }
    std::optional<std::string> name = SavePicture(dvsfHTML, folder, drawn);
    if (name) m_imageCache.emplace(key, *name);
    return name;
}

bool TDVExporter::SaveHTML(const std::string &fileName, const std::string &title,
                           const std::string &imagesPrefix, unsigned saveOptions) {
    if (!m_source.Style) return false;
    m_imagesPrefix = imagesPrefix;
    m_imagesCounter = 0;
    m_saveOptions = saveOptions;
    m_imageCache.clear();

    Output out(fileName);
    if (!out.ok()) return false;
    // Pictures go beside the page, named from its folder in full: where that is does not
    // hang on the current folder of whoever reads the names later.
    const std::string folder = platform::folderOf(platform::absolutePath(fileName));
    bool ok = false;
    try {
        ok = writeHtmlBody(out, folder, title);
    } catch (...) {
        // A callback or a subclass's hook that throws ends the export like any other failure.
        ok = false;
    }
    return out.finish(ok);
}

bool TDVExporter::writeHtmlBody(Output &out, const std::string &folder, const std::string &title) {
    const TDVStyle &style = *m_source.Style;
    out.line("<HTML><HEAD><TITLE>" + title + "</TITLE></HEAD>");
    out.line("<BODY bgcolor=" + colorText(style.Color));
    // An empty bitmap has nothing to show.
    if (m_source.BackgroundStyle != bsNoBitmap && !m_source.BackgroundBitmap.isNull()) {
        const std::optional<std::string> name =
            SavePicture(dvsfHTML, folder, m_source.BackgroundBitmap);
        if (!name) return false;
        out.line("      background=" + *name);
        if (m_source.BackgroundStyle != bsTiledAndScrolled) out.line("      bgproperties=fixed");
    }
    out.line("      leftmargin=" + std::to_string(m_source.LeftMargin) + ">");
    out.line(openStyle(0));

    // Every item of a style writes the same tags; a long document has thousands.
    std::vector<std::pair<std::string, std::string>> tags;
    for (int n = 0; n < style.TextStyles.Count(); ++n)
        tags.emplace_back(openStyle(n), closeStyle(n));

    static const TDVDocument kNoDocument;
    const TDVDocument &doc = m_source.Document ? *m_source.Document : kNoDocument;
    const std::vector<TLineInfo> &items = doc.Items();
    bool paragraphOpen = false;
    int checkPoint = 0;
    int linkId = m_source.FirstJumpNo;

    const auto nextUrl = [&]() {
        std::string url;
        if (m_source.OnURLNeeded) m_source.OnURLNeeded(m_source.Sender, linkId, url);
        ++linkId;
        return url;
    };
    const auto imageTag = [](const std::string &name) { return "<IMG src=\"" + name + "\">"; };
    // A target is outside text, which must not end the attribute or the tag.
    const auto anchorTag = [](const std::string &url) {
        return "<A href=\"" + EscapeXml(url, EXmlPart::Attribute) + "\">";
    };

    for (const TLineInfo &item : items) {
        const std::string_view text = doc.Text(item);
        switch (item.StyleNumber) {
        case kindBreak:
            out.line("<HR noshade size=1>");
            paragraphOpen = false;
            break;
        case kindCheckPoint:
            out.endLine();
            out.line("<A name=DocViewCheckPoint" + std::to_string(checkPoint++) + "></A>");
            break;
        case kindPicture: {
            const platform::Picture *pic = item.Payload.Picture;
            if (!pic || pic->isEmpty()) break; // nothing to show, nothing to write
            if (!item.Centered && !item.JoinsPrevious) out.line("<BR>");
            if (item.Centered) out.write("<CENTER>");
            const std::optional<std::string> name = SavePicture(dvsfHTML, folder, pic->image());
            if (!name) return false;
            out.write(imageTag(*name));
            if (item.Centered) out.write("</CENTER>");
            paragraphOpen = true;
            break;
        }
        case kindHotSpot:
        case kindBullet: {
            if (!item.JoinsPrevious && paragraphOpen) out.line("<BR>");
            // The link id counts hot spots even when their image is missing, so the ids of the
            // links after it stay those the view reports.
            std::string url;
            if (item.StyleNumber == kindHotSpot) url = nextUrl();
            const TDVImageList *list = item.Payload.ImageList;
            const QImage *image = list ? list->Image(item.ImageIndex) : nullptr;
            if (image && !image->isNull()) {
                const std::optional<std::string> name =
                    cachedImage(folder, list, item.ImageIndex, *image, list->ImageSize);
                if (!name) return false;
                if (!url.empty()) out.write(anchorTag(url));
                out.write(imageTag(*name));
                if (!url.empty()) out.write("</A>");
            }
            paragraphOpen = true;
            break;
        }
        case kindControl:
            if (m_source.OnSaveComponentToFile) {
                std::string text;
                m_source.OnSaveComponentToFile(m_source.Sender, folder, item.Payload.Control,
                                               dvsfHTML, text);
                if (!text.empty()) {
                    out.line(text);
                    paragraphOpen = true;
                }
            }
            break;
        case kindQz: {
            // Written as its picture, one file per graphic however often the character occurs;
            // its name is the alt text, and stands in for a picture that is missing.
            if (!item.JoinsPrevious && paragraphOpen) out.line("<BR>");
            const platform::Picture *pic = item.Payload.Picture;
            if (const char32_t cp = QzCodePoint(item); cp != 0 && FontHasCodePoint(cp)) {
                // Drawn from a font here, so a browser's fonts draw it there as well.
                char ref[16];
                std::snprintf(ref, sizeof ref, "&#x%X;", static_cast<unsigned>(cp));
                out.write(ref);
            } else if (pic && !pic->isEmpty()) {
                const std::optional<std::string> name =
                    cachedImage(folder, pic, 0, pic->image(), QSize());
                if (!name) return false;
                // The alt text is an attribute value, where an entity without its semicolon
                // followed by a letter is not decoded, so it takes the full forms.
                out.write("<IMG src=\"" + *name + "\" alt=\"" +
                          EscapeXml(text, EXmlPart::Attribute) + "\">");
            } else {
                out.writeEscaped(text);
            }
            paragraphOpen = true;
            break;
        }
        default: {
            // Text. A style number that names no style is written as style 0, as it is drawn.
            const int n = item.StyleNumber;
            const bool named = n >= 0 && n < style.TextStyles.Count();
            const bool isLink = n == 4 || n == 5;
            if (!item.Centered && !item.JoinsPrevious && paragraphOpen) out.line("<BR>");
            if (item.Centered) out.write("<CENTER>");
            std::string url;
            if (isLink) url = nextUrl();
            if (!url.empty()) out.write(anchorTag(url));
            if (n == 0 || !named) {
                out.writeEscaped(text);
            } else {
                out.write(tags[static_cast<size_t>(n)].first);
                out.writeEscaped(text);
                out.write(tags[static_cast<size_t>(n)].second);
            }
            if (!url.empty()) out.write("</A>");
            if (item.Centered) out.write("</CENTER>");
            paragraphOpen = !item.Centered;
            break;
        }
        }
        if (!out.ok()) return false;
    }
    out.endLine();
    out.line(closeStyle(0));
    out.line("</BODY></HTML>");
    return out.ok();
}

std::string RelativeFileHref(const std::string &htmlFile, const std::string &file) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path page = fs::absolute(fs::path(htmlFile), error).lexically_normal();
    const fs::path target = fs::absolute(fs::path(file), error).lexically_normal();
    fs::path relative = target.lexically_relative(page.parent_path());
    const bool fromPage = !relative.empty();
    const std::string path = fromPage ? relative.generic_string() : target.generic_string();
    std::string href = fromPage ? "" : "file://";
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        // The unreserved characters of a URL, in ASCII whatever the locale, and the separator.
        const bool plain =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (plain || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            href += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", b);
            href += hex;
        }
    }
    return href;
}

std::string CollectionLinkHref(const std::string &htmlFile, const std::string &collectionFolder,
                               const std::string &target) {
    namespace fs = std::filesystem;
    const std::string file = platform::resolvePath(collectionFolder + platform::toSlashes(target));
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    std::error_code error;
    const fs::path root =
        fs::absolute(platform::nativeName(collectionFolder), error).lexically_normal();
    const fs::path inside =
        fs::absolute(file, error).lexically_normal().lexically_relative(root.parent_path());
    // A target that climbs out of the collection is a file of some other place.
    if (inside.empty() || *inside.begin() == "..") return {};
    return RelativeFileHref(htmlFile, file);
}

bool TDVExporter::SaveText(const std::string &fileName, int lineWidth) {
    Output out(fileName);
    if (!out.ok()) return false;
    bool ok = false;
    try {
        ok = writeTextBody(out, platform::folderOf(fileName), lineWidth);
    } catch (...) {
        ok = false;
    }
    return out.finish(ok);
}

bool TDVExporter::writeTextBody(Output &out, const std::string &folder, int lineWidth) {
    const std::string rule(lineWidth > 0 ? static_cast<size_t>(lineWidth) : 0, '-');
    if (!m_source.Document) return true;
    const TDVDocument &doc = *m_source.Document;
    for (const TLineInfo &item : doc.Items()) {
        const std::string_view text = doc.Text(item);
        switch (item.StyleNumber) {
        case kindQz:
            out.write(text);
            break;
        case kindControl:
            if (!item.JoinsPrevious) out.endLine();
            if (m_source.OnSaveComponentToFile) {
                std::string text;
                m_source.OnSaveComponentToFile(m_source.Sender, folder, item.Payload.Control,
                                               dvsfText, text);
                out.write(text);
            }
            break;
        case kindBreak:
            out.endLine();
            out.write(rule);
            break;
        case kindCheckPoint:
            break;
        case kindPicture:
        case kindHotSpot:
        case kindBullet:
            if (!item.JoinsPrevious) out.endLine();
            break;
        default: // text
            if (!item.JoinsPrevious) out.endLine();
            if (item.Centered) {
                // In 64 bits, so no text length can turn the difference positive.
                const long long pad =
                    (static_cast<long long>(lineWidth) - static_cast<long long>(text.size())) / 2;
                if (pad > 0) out.write(std::string(static_cast<size_t>(pad), ' '));
            }
            out.write(text);
        }
        if (!out.ok()) return false;
    }
    return out.ok();
}

} // namespace textview
