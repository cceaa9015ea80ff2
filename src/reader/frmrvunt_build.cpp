// The document build shared by the reading window, the tool and the benchmark.
#include "frmrvunt_build.h"

#include "platform/fs.h"
#include "platform/picture.h"
#include "reader/tagattr.h"
#include "reader/uqz.h"
#include "textview/dvqtmeasure.h"

namespace {

class TDocBuilder {
public:
    TDocBuilder(textview::TDocView &view, const TDocBuildContext &c) : m_view(view), m_c(c) {}

    void Build(std::string_view text) {
        FTagAttr attr;
        std::string before, value;
        size_t pos = 0;
        for (;;) {
            const int kind = NextToken(text, pos, before, value, attr);
            if (!before.empty()) AddTextRun(before);
            if (kind == tkEnd) break;
            if (kind == tkReference) {
                const FQzItem *item = m_c.Qz ? m_c.Qz->Find(value) : nullptr;
                if (item)
                    AddQzItem(value, *item);
                else
                    AddTextRun("[" + value + "]");
            } else if (attr.FTagName == "PIC") {
                AddPic(value);
            } else if (attr.FTagName == "LINK") {
                AddLink(value, attr.GetAttr("file"));
            }
        }
    }

    TDocBuildResult Result;

private:
    void AddTextRun(std::string_view text) {
        const std::string &what = m_c.FindText;
        if (what.empty()) {
            m_view.AddText(text, m_c.BodyStyle);
            return;
        }
        size_t from = 0;
        for (;;) {
            const size_t hit = FindOnCharBoundary(text, what, from);
            if (hit == std::string_view::npos) break;
            if (hit > from) m_view.AddText(text.substr(from, hit - from), m_c.BodyStyle);
            m_view.AddText(text.substr(hit, what.size()), kFindStyle);
            from = hit + what.size();
        }
        if (from < text.size()) m_view.AddText(text.substr(from), m_c.BodyStyle);
    }

    void AddQzItem(const std::string &name, const FQzItem &item) {
        std::unique_ptr<platform::Picture> picture = m_c.Qz->GetPicture(item);
        if (picture && !picture->isEmpty()) {
            picture->setTransparent(true);
            m_view.AddQz("[" + name + "]", picture.get());
            Result.Pictures.push_back(std::move(picture));
            return;
        }
        m_view.AddText("[" + name + "]", m_c.BodyStyle);
    }

    void AddPic(const std::string &name) {
        const std::string second = m_c.SecondDir + "images/" + name;
        std::string candidate = m_c.ImageDir + name;
        if (!platform::fileExists(candidate)) candidate = second;
        auto picture = std::make_unique<platform::Picture>();
        // Only a regular file is handed to the decoders: a name that reaches a folder, a device
        // or a pipe would otherwise fail late or block the build.
        const bool loaded = platform::fileExists(candidate) && picture->loadFromFile(candidate);
        if (!loaded && m_c.OnMessage) m_c.OnMessage("Open Picture Error:" + second);
        if (loaded && !picture->isEmpty()) {
            picture->setTransparent(true);
            m_view.AddPicture(picture.get());
            Result.Pictures.push_back(std::move(picture));
            return;
        }
        m_view.AddText("[PIC:" + name + "]", m_c.BodyStyle);
    }

    void AddLink(const std::string &content, const std::string &target) {
        if (target.empty()) {
            AddTextRun(content);
            return;
        }
        // The view splits a text at its line breaks and numbers every non-empty link item, so
        // each of them gets the target: one entry per item keeps later links on their own.
        const size_t first = m_view.Items().size();
        m_view.AddText(content, kLinkStyle);
        const auto &items = m_view.Items();
        for (size_t i = first; i < items.size(); ++i)
            if (!items[i].Text.empty()) Result.Links.push_back(target);
    }

    textview::TDocView &m_view;
    const TDocBuildContext &m_c;
};

} // namespace

namespace {

// An upper bound of the items a text adds: one per line, and at most two more per token (the
// token's own item and the run it splits off). Reserving it once keeps a large file from
// growing the item list by doubling, which at its last step holds the list twice.
size_t itemEstimate(std::string_view text) {
    size_t n = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) || c == '[')
            ++n;
        else if (c == '<')
            n += 2;
    }
    return n;
}

} // namespace

TDocBuildResult BuildDocument(textview::TDocView &view, std::string_view text,
                              const TDocBuildContext &context) {
    auto &items = view.Items();
    items.reserve(items.size() + itemEstimate(text));
    TDocBuilder b(view, context);
    b.Build(text);
    return std::move(b.Result);
}

size_t FindOnCharBoundary(std::string_view text, std::string_view what, size_t from) {
    if (what.empty()) return std::string_view::npos;
    size_t boundary = from; // a character starts here; the walk never passes a hit unseen
    for (;;) {
        const size_t hit = text.find(what, from);
        if (hit == std::string_view::npos) return hit;
        while (boundary < hit)
            boundary += static_cast<unsigned char>(text[boundary]) >= 0x80 ? 2 : 1;
        if (boundary == hit) return hit;
        // The match began on the second byte of a character; the next one may start with it.
        from = hit + 1;
    }
}

std::string CollectionFolderOf(const std::string &fileName) {
    const std::string own = platform::folderOf(fileName);
    std::string dir = own;
    while (!dir.empty()) {
        if (platform::fileExists(dir + "toc.xml") || platform::fileExists(dir + "toc.ini"))
            return dir;
        const std::string parent = platform::folderOf(dir.substr(0, dir.size() - 1));
        if (parent.size() >= dir.size()) break;
        dir = parent;
    }
    return own;
}

std::string TrimBlanks(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return std::string(text.substr(b, e - b));
}

void MakeReadingStyles(textview::TDVStyle &style) {
    textview::TDVStyle::MakeDefaultStyles(style.TextStyles);
    for (int i = 0; i < style.TextStyles.Count(); ++i)
        style.TextStyles.Items(i).CharSet = textview::GB2312_CHARSET;
    style.Tag = style.AddTextStyle();
}

void ApplyReadingFont(textview::TDVStyle &style, const TReadingFont &font) {
    if (style.Tag < 0 || style.Tag >= style.TextStyles.Count()) return;
    textview::TFontInfo &body = style.GetTextStyle(style.Tag);
    body.FontName = font.Name;
    body.Size = font.Size;
    body.Color = font.Color;
    body.CharSet = font.CharSet;
    body.Style |= font.Style;
    for (int n : {kFindStyle, kLinkStyle}) {
        textview::TFontInfo &f = style.GetTextStyle(n);
        f.FontName = font.Name;
        f.Size = font.Size;
        f.CharSet = font.CharSet;
    }
    // The cell comes from the plain face: the style bits play no part in it.
    textview::TFontInfo plain;
    plain.FontName = font.Name;
    plain.Size = font.Size;
    plain.CharSet = font.CharSet;
    textview::TDVQtMeasurer screen;
    screen.SelectFont(plain);
    const textview::TDVFontMetrics m = screen.Metrics();
    style.Width = m.MaxCharWidth;
    style.Height = m.Height - m.ExternalLeading;
}
