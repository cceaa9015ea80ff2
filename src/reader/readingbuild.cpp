// The document build shared by the reading window, the tool and the benchmark.
#include "readingbuild.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/picture.h"
#include "reader/readingsetup.h"
#include "reader/tagattr.h"
#include "reader/uqz.h"
#include "text/textmatch.h"
#include "textview/dvqtmeasure.h"
#include "textview/dvrarechar.h"

#include <map>

namespace {

using textview::TDVTextRange;

// Builds into a document that holds the decoded text as its buffer: plain runs, references and
// link texts are ranges of it, and only text the build makes up ("[PIC:name]") is added to it.
// Every piece goes into one flow (TDVFlow), so the text's own line breaks make its lines
// whatever pieces a line is made of: a link, a reference or a picture between two runs neither
// loses the break that ends the line before it nor gains a blank line from the break after it.
class TDocBuilder {
public:
    TDocBuilder(textview::TDVDocument &doc, const TDocBuildContext &c)
        : m_doc(doc), m_c(c), m_find(c.FindText, EMatchCoding::Ansi, c.FindFold) {}

    void Build(TDVTextRange all) {
        m_all = all;
        FTagAttr attr;
        std::string before, value;
        size_t pos = 0;
        for (;;) {
            // Taken anew every round: a made-up text added below may move the buffer.
            const std::string_view text = m_doc.TextOf(all);
            const size_t start = pos;
            const int kind = NextToken(text, pos, before, value, attr);
            // The run before the token is the text from where the scan began.
            if (!before.empty()) AddTextRun(at(start, before.size()));
            if (kind == tkEnd) break;
            if (kind == tkReference) {
                // The reference as it stands, brackets included, ends at pos.
                const TDVTextRange bracketed = at(pos - value.size() - 2, value.size() + 2);
                const FQzItem *item = m_c.Qz ? m_c.Qz->Find(value) : nullptr;
                if (m_c.FontRareChars)
                    AddRareChar(bracketed, item);
                else if (item)
                    AddQzItem(bracketed, *item);
                else
                    AddTextRun(bracketed);
            } else if (attr.FTagName == "PIC") {
                AddPic(value);
            } else if (attr.FTagName == "LINK") {
                // The content ends where its closing tag, "</" name ">", begins.
                const size_t closing = attr.FTagName.size() + 3;
                AddLink(at(pos - closing - value.size(), value.size()), attr.GetAttr("file"));
            }
        }
        m_doc.EndFlow(m_flow, m_c.BodyStyle);
    }

    TDocBuildResult Result;

private:
    TDVTextRange at(size_t offset, size_t length) const {
        return {m_all.Offset + static_cast<uint32_t>(offset), static_cast<uint32_t>(length)};
    }

    void AddTextRun(TDVTextRange run) {
        if (m_find.empty()) {
            m_doc.AddTextRange(run, m_c.BodyStyle, m_flow);
            return;
        }
        // The hits are marked in the run as a whole, not added as texts of their own: a hit
        // at a line's end or start then leaves the run's lines as they are without a find text.
        const std::string_view text = m_doc.TextOf(run);
        m_hits.clear();
        size_t from = 0;
        for (;;) {
            size_t length = 0;
            const size_t hit = m_find.find(text, from, &length);
            if (hit == std::string_view::npos) break;
            m_hits.push_back(
                {run.Offset + static_cast<uint32_t>(hit), static_cast<uint32_t>(length)});
            from = hit + length;
        }
        m_doc.AddMarkedTextRange(run, m_c.BodyStyle, m_hits, kFindStyle, m_flow);
    }

    void AddQzItem(TDVTextRange bracketed, const FQzItem &item) {
        if (platform::Picture *picture = pictureOf(item)) {
            m_doc.AddQz(m_doc.TextOf(bracketed), picture, 0, m_flow);
            return;
        }
        m_doc.AddTextRange(bracketed, m_c.BodyStyle, m_flow);
    }

    // A "[U+XXXX]" reference that a font can draw becomes that character, the store's picture
    // (if any) kept for the painters that find no font after all; any other reference is drawn
    // as its picture, or shown as its text without one.
    void AddRareChar(TDVTextRange bracketed, const FQzItem *item) {
        const std::string_view name = m_doc.TextOf(bracketed);
        size_t length = 0;
        char32_t cp = platform::referenceAt(name, 0, length);
        if (length != name.size()) cp = 0; // a reference, and nothing after it
        platform::Picture *picture = item ? pictureOf(*item) : nullptr;
        const bool drawn = textview::FontHasCodePoint(cp);
        if (!drawn && !picture) {
            // As without the switch: a store entry that does not decode shows its name
            // unhighlighted, a name the store lacks is plain text.
            if (item)
                m_doc.AddTextRange(bracketed, m_c.BodyStyle, m_flow);
            else
                AddTextRun(bracketed);
            return;
        }
        const int32_t flags = textview::kQzSharp | (drawn ? static_cast<int32_t>(cp) : 0);
        m_doc.AddQz(name, picture, flags, m_flow);
    }

    // A character a text uses a thousand times is decoded once and drawn from one picture.
    platform::Picture *pictureOf(const FQzItem &item) {
        const auto [at, fresh] = m_entries.try_emplace(&item, nullptr);
        if (fresh) at->second = keep(m_c.Qz->GetPicture(item));
        return at->second;
    }

    void AddPic(const std::string &name) {
        const std::string second = m_c.SecondDir + "images/" + name;
        std::string candidate = m_c.ImageDir + name;
        if (!platform::fileExists(candidate)) candidate = second;
        // One decoded picture per file however often it is named: a large picture shown a
        // thousand times would otherwise hold a thousand decoded copies.
        const auto [at, fresh] = m_files.try_emplace(candidate);
        if (fresh) {
            auto picture = std::make_unique<platform::Picture>();
            // Only a regular file is handed to the decoders: a name that reaches a folder, a
            // device or a pipe would otherwise fail late or block the build.
            at->second.Loaded = platform::fileExists(candidate) && picture->loadFromFile(candidate);
            if (at->second.Loaded) at->second.Shown = keep(std::move(picture));
        }
        if (!at->second.Loaded && m_c.OnMessage) m_c.OnMessage("Open Picture Error:" + second);
        if (at->second.Shown) {
            m_doc.AddPicture(at->second.Shown, m_flow);
            return;
        }
        m_doc.AddTextRange(m_doc.AdoptText("[PIC:" + name + "]"), m_c.BodyStyle, m_flow);
    }

    // Takes a decoded picture into the result, drawn transparent; null for none or an empty one.
    platform::Picture *keep(std::unique_ptr<platform::Picture> picture) {
        if (!picture || picture->isEmpty()) return nullptr;
        picture->setTransparent(true);
        Result.Pictures.push_back(std::move(picture));
        return Result.Pictures.back().get();
    }

    void AddLink(TDVTextRange content, const std::string &target) {
        if (target.empty()) {
            AddTextRun(content);
            return;
        }
        // The document splits a text at its line breaks and the formatter numbers every
        // non-empty link item, so each of them gets the target: one entry per item keeps later
        // links on their own.
        const int first = m_doc.Count();
        m_doc.AddTextRange(content, kLinkStyle, m_flow);
        for (int i = first; i < m_doc.Count(); ++i)
            if (m_doc.Item(i).TextLength > 0) Result.Links.push_back(target);
    }

    struct PictureFile {
        bool Loaded = false;
        platform::Picture *Shown = nullptr; // null: loaded but empty, or not loaded
    };

    textview::TDVDocument &m_doc;
    const TDocBuildContext &m_c;
    const FNeedle m_find; // FindText, folded when the context asks for it
    TDVTextRange m_all;
    textview::TDVFlow m_flow;
    std::map<std::string, PictureFile> m_files;               // by the path tried
    std::map<const FQzItem *, platform::Picture *> m_entries; // null: does not decode
    std::vector<TDVTextRange> m_hits;                         // of the run being added
};

// Bytes of text per item the estimate assumes: a paragraph of a collection's text is rarely
// shorter, and a shorter one only grows the list by a quarter at a time.
constexpr size_t kBytesPerItem = 19;

} // namespace

TDocBuildResult BuildDocument(textview::TDVDocument &doc, std::string text,
                              const TDocBuildContext &context) {
    // The build's pictures are shared between items and belong to the result.
    doc.SetKeepsPictures(true);
    const TDVTextRange all = doc.AdoptText(std::move(text));
    doc.Reserve(all.Length / kBytesPerItem + 16, 0);
    TDocBuilder b(doc, context);
    b.Build(all);
    doc.ShrinkToFit();
    return std::move(b.Result);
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
