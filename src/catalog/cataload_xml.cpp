// toc.xml: parsed whole into a flat list of entries, then added to the tree.
#include "cataload.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/inifile.h"
#include "uitext/uistrings.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <climits>

namespace {

std::string toAnsi(QStringView s) {
    return platform::utf16ToAnsi(std::u16string_view(reinterpret_cast<const char16_t *>(s.utf16()),
                                                     static_cast<size_t>(s.size())));
}

std::string upperAscii(std::string s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (platform::isLeadByte(b)) {
            ++i;
        } else if (b >= 'a' && b <= 'z') {
            s[i] = static_cast<char>(b - 'a' + 'A');
        }
    }
    return s;
}

// Attribute names are looked up exactly; null when the element lacks the attribute.
const QXmlStreamAttribute *findAttr(const QXmlStreamAttributes &attrs, QLatin1String name) {
    for (const QXmlStreamAttribute &a : attrs)
        if (a.qualifiedName() == name) return &a;
    return nullptr;
}

std::string attrText(const QXmlStreamAttribute *a) {
    return a ? toAnsi(a->value()) : std::string();
}

// The code of an ENCODING value (upper-cased), or -1 when it is none of the five.
int encodingCode(const std::string &name) {
    static const char *const names[] = {"DEFAULT", "UTF-7", "UTF-8", "UTF-16", "UTF-16B"};
    for (int i = 0; i < 5; ++i)
        if (name == names[i]) return i;
    return -1;
}

// The encoding named by an ASCII-compatible XML declaration, or empty.
std::string declaredEncoding(std::string_view bytes) {
    if (bytes.substr(0, 5) != "<?xml") return {};
    std::string_view decl = bytes.substr(0, bytes.find("?>"));
    const size_t e = decl.find("encoding");
    if (e == std::string_view::npos) return {};
    decl.remove_prefix(e + 8);
    while (!decl.empty() && (decl.front() == ' ' || decl.front() == '\t' || decl.front() == '\r' ||
                             decl.front() == '\n' || decl.front() == '='))
        decl.remove_prefix(1);
    if (decl.empty() || (decl.front() != '"' && decl.front() != '\'')) return {};
    const char quote = decl.front();
    decl.remove_prefix(1);
    return std::string(decl.substr(0, decl.find(quote)));
}

struct XmlEntry {
    enum Kind { Dir, EndDir, Item } kind;
    std::string title;
    std::string name; // DIRNAME or FILE, '\' already '/'
};

// What the parse found: the values of the TOC element and the entries in document order, up to
// the first fault.
struct XmlCatalog {
    bool wellFormed = true;
    bool isToc = false;
    bool hasName = false;
    bool hasEncoding = false;
    std::string name, home, encoding;
    std::vector<XmlEntry> entries;
    std::string fault; // the fault that ends the entries (file:line:column: text), or empty
};

// Every node holds its full path, so the paths of nested DIRs add up to the square of the
// depth: a few megabytes of nested DIRs would ask for gigabytes. No folder path beyond this
// length can be opened anyway.
constexpr size_t MaxFolderPath = PATH_MAX;

class CatalogParser {
public:
    CatalogParser(const std::string &file, XmlCatalog &out)
        : m_file(file), m_out(out), m_folderLength{platform::folderOf(file).size()} {}

    void run(QXmlStreamReader &r) {
        while (!r.atEnd()) {
            switch (r.readNext()) {
            case QXmlStreamReader::StartElement:
                startElement(r);
                break;
            case QXmlStreamReader::EndElement:
                endElement();
                break;
            case QXmlStreamReader::Characters:
                if (inItem()) {
                    if (r.isCDATA())
                        fail(r, "ITEM holds a CDATA section");
                    else
                        m_text += r.text();
                }
                break;
            case QXmlStreamReader::Comment:
                if (inItem()) fail(r, "ITEM holds a comment");
                break;
            case QXmlStreamReader::ProcessingInstruction:
                if (inItem()) fail(r, "ITEM holds a processing instruction");
                break;
            case QXmlStreamReader::EntityReference:
                if (inItem()) fail(r, "ITEM holds an unresolved entity reference");
                break;
            default:
                break;
            }
        }
        if (r.hasError()) {
            m_out.wellFormed = false;
            m_out.fault = where(r) + platform::fromQString(r.errorString());
        }
    }

private:
    // Skip: an element whose content is not part of the catalog (after a fault too).
    enum Context { Toc, Dir, Item, Skip };

    bool inItem() const { return m_recording && !m_stack.empty() && m_stack.back() == Item; }

    std::string where(const QXmlStreamReader &r) const {
        return m_file + ":" + std::to_string(r.lineNumber()) + ":" +
               std::to_string(r.columnNumber()) + ": ";
    }

    void fail(const QXmlStreamReader &r, const std::string &text) {
        m_out.fault = where(r) + text;
        m_recording = false;
    }

    void startElement(QXmlStreamReader &r) {
        // The name as written, prefix included: "x:ITEM" is another element, not an ITEM.
        const QStringView name = r.qualifiedName();
        if (m_stack.empty()) {
            m_out.isToc = name == u"TOC";
            if (!m_out.isToc) {
                m_recording = false;
                m_stack.push_back(Skip);
                return;
            }
            const QXmlStreamAttributes attrs = r.attributes();
            const QXmlStreamAttribute *title = findAttr(attrs, QLatin1String("NAME"));
            if (!title) {
                fail(r, "TOC has no NAME attribute");
                m_stack.push_back(Skip);
                return;
            }
            const QXmlStreamAttribute *encoding = findAttr(attrs, QLatin1String("ENCODING"));
            m_out.hasName = true;
            m_out.name = attrText(title);
            m_out.home = platform::toSlashes(attrText(findAttr(attrs, QLatin1String("HOME"))));
            m_out.hasEncoding = encoding != nullptr;
            m_out.encoding = attrText(encoding);
            m_stack.push_back(Toc);
            return;
        }
        if (!m_recording || m_stack.back() == Skip) {
            m_stack.push_back(Skip);
            return;
        }
        if (m_stack.back() == Item) {
            fail(r, "ITEM holds an element");
            m_stack.push_back(Skip);
            return;
        }
        if (name == u"DIR") {
            const QXmlStreamAttributes attrs = r.attributes();
            const QXmlStreamAttribute *title = findAttr(attrs, QLatin1String("NAME"));
            const QXmlStreamAttribute *dirName = findAttr(attrs, QLatin1String("DIRNAME"));
            if (!title || !dirName) {
                fail(r, title ? "DIR has no DIRNAME attribute" : "DIR has no NAME attribute");
                m_stack.push_back(Skip);
                return;
            }
            std::string sub = platform::toSlashes(attrText(dirName));
            const size_t length = m_folderLength.back() + sub.size() + 1;
            if (length > MaxFolderPath) {
                fail(r, "DIR nests too deep: its folder path exceeds " +
                            std::to_string(MaxFolderPath) + " bytes");
                m_stack.push_back(Skip);
                return;
            }
            m_out.entries.push_back(XmlEntry{XmlEntry::Dir, attrText(title), std::move(sub)});
            m_folderLength.push_back(length);
            m_stack.push_back(Dir);
        } else if (name == u"ITEM") {
            const QXmlStreamAttributes attrs = r.attributes();
            const QXmlStreamAttribute *file = findAttr(attrs, QLatin1String("FILE"));
            if (!file) {
                fail(r, "ITEM has no FILE attribute");
                m_stack.push_back(Skip);
                return;
            }
            m_itemFile = platform::toSlashes(attrText(file));
            m_text.clear();
            m_stack.push_back(Item);
        } else {
            m_stack.push_back(Skip);
        }
    }

    void endElement() {
        if (m_stack.empty()) return;
        const Context c = m_stack.back();
        m_stack.pop_back();
        if (!m_recording) return;
        if (c == Item) {
            m_out.entries.push_back(
                XmlEntry{XmlEntry::Item, toAnsi(m_text), std::move(m_itemFile)});
        } else if (c == Dir) {
            m_out.entries.push_back(XmlEntry{XmlEntry::EndDir, {}, {}});
            m_folderLength.pop_back();
        }
    }

    const std::string &m_file;
    XmlCatalog &m_out;
    std::vector<Context> m_stack;
    bool m_recording = true;
    QString m_text;
    std::string m_itemFile;
    std::vector<size_t> m_folderLength; // of the enclosing folder, per open DIR and the root
};

XmlCatalog parseCatalog(const std::string &file, std::string_view bytes) {
    XmlCatalog out;
    CatalogParser parser(file, out);
    const QByteArray data =
        QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // UTF-16 without a byte-order mark shows in its first character, the '<' of the declaration
    // or the document element, as the XML rules allow. The parser would take such a document
    // declared "UTF-16" in its own byte order; decoded here and fed as text, it reads either way.
    const bool bigEndian = bytes.size() >= 2 && bytes[0] == '\0' && bytes[1] == '<';
    const bool littleEndian = bytes.size() >= 2 && bytes[0] == '<' && bytes[1] == '\0';
    if (bigEndian || littleEndian) {
        QStringDecoder utf16(bigEndian ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE);
        const QString text = utf16(data);
        QXmlStreamReader r(text);
        parser.run(r);
        return out;
    }
    // Catalogs made on Windows declare GB2312 and hold characters that only its superset GBK
    // has, which the system's parser read as the same code page; a strict GB2312 decoder would
    // reject the whole catalog.
    if (platform::ansiEqualsNoCase(declaredEncoding(bytes), "GB2312")) {
        QStringDecoder gbk("GBK");
        if (gbk.isValid()) {
            const QString text = gbk(data);
            if (!gbk.hasError()) {
                // Fed as text, the reader ignores the declared encoding.
                QXmlStreamReader r(text);
                parser.run(r);
                return out;
            }
        }
    }
    QXmlStreamReader r(data);
    parser.run(r);
    return out;
}

} // namespace

bool FTocCatalog::LoadXmlCatalog(TocNode *parent, const std::string &file) {
    const auto bytes = platform::readWholeFile(file);
    if (!bytes.ok) {
        report(file + ": " + platform::ansiFromNative(bytes.reason));
        return false;
    }
    return loadXmlDocument(parent, file, bytes.value);
}

bool FTocCatalog::loadXmlDocument(TocNode *parent, const std::string &file,
                                  std::string_view bytes) {
    const XmlCatalog doc = parseCatalog(file, bytes);
    if (!doc.wellFormed) {
        report(doc.fault);
        return false;
    }
    if (!doc.isToc) {
        report(file + ": " + UiString(kUiBadCatalog));
        return true;
    }
    if (!doc.hasName) {
        report(doc.fault);
        return false;
    }
    Title = doc.name;
    Home = doc.home;
    EncodingName = upperAscii(doc.encoding);
    if (!doc.hasEncoding) {
        Encoding = DefaultEncode;
    } else if (const int code = encodingCode(EncodingName); code >= 0) {
        Encoding = code;
    }

    const std::string folder = platform::folderOf(file);
    if (!roomForNode(file)) return false;
    auto rootData = std::make_unique<FNode>();
    rootData->Kind = nkFolder;
    rootData->Path = folder;
    TocNode *root = m_tree.addChild(parent, Title, imgFolder, std::move(rootData));

    // The DIRs open around the current entry, with their folders; the catalog root at the bottom.
    struct Level {
        TocNode *node;
        std::string folder;
    };
    std::vector<Level> levels{{root, folder}};
    for (const XmlEntry &e : doc.entries) {
        if (e.kind != XmlEntry::EndDir && !roomForNode(file)) return false;
        switch (e.kind) {
        case XmlEntry::Dir: {
            auto data = std::make_unique<FNode>();
            data->Kind = nkFolder;
            data->Path = levels.back().folder + e.name + "/";
            std::string sub = data->Path;
            TocNode *node =
                m_tree.addChild(levels.back().node, e.title, imgFolder, std::move(data));
            levels.push_back({node, std::move(sub)});
            break;
        }
        case XmlEntry::EndDir:
            if (levels.size() > 1) levels.pop_back();
            break;
        case XmlEntry::Item: {
            auto data = std::make_unique<FNode>();
            data->Kind = nkItem;
            data->Path = levels.back().folder + e.name;
            m_tree.addChild(levels.back().node, e.title, imgItem, std::move(data));
            break;
        }
        }
    }
    if (!doc.fault.empty()) {
        report(doc.fault);
        return false;
    }
    if (!Home.empty() && OnOpenHome) OnOpenHome(root);
    return true;
}
