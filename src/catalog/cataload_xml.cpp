// toc.xml: parsed with expat, the nodes made as the elements come and added to the tree once
// the document has been read whole.
#include "cataload.h"

#include "catacache.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "uitext/uistrings.h"

#include <expat.h>
#include <iconv.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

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

void appendUtf8(std::string &out, char32_t cp) {
    platform::appendUtf8(out, cp);
}

// UTF-16 of either byte order as UTF-8. A lone surrogate half becomes U+FFFD, as a decoder
// that hands the parser text would make it; an odd last byte too.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    const auto unit = [&](size_t i) -> char16_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char16_t>(bigEndian ? a << 8 | b : b << 8 | a);
    };
    size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char16_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
            const char16_t d = unit(i + 2);
            if (d >= 0xDC00 && d <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                                    (static_cast<char32_t>(d) - 0xDC00));
                i += 2;
                continue;
            }
        }
        appendUtf8(out, c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c);
    }
    if (i < bytes.size()) appendUtf8(out, 0xFFFD);
    return out;
}

// The document in another encoding as UTF-8, through the C library's converters; false (with
// the reason) when the encoding is unknown or the bytes are not in it.
bool toUtf8(std::string_view bytes, const std::string &encoding, std::string &out,
            std::string &why) {
    iconv_t cd = iconv_open("UTF-8", encoding.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        why = "the encoding " + encoding + " is not supported";
        return false;
    }
    out.resize(bytes.size() * 2 + 16);
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = bytes.size();
    size_t done = 0;
    bool ok = true;
    while (inLeft > 0) {
        char *o = out.data() + done;
        size_t outLeft = out.size() - done;
        const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        done = out.size() - outLeft;
        if (r != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        ok = false;
        break;
    }
    if (ok) {
        // Flush a converter that keeps shift state.
        char *o = out.data() + done;
        size_t outLeft = out.size() - done;
        if (iconv(cd, nullptr, nullptr, &o, &outLeft) == static_cast<size_t>(-1)) ok = false;
        done = out.size() - outLeft;
    }
    iconv_close(cd);
    out.resize(done);
    if (!ok) why = "encountered incorrectly encoded content";
    return ok;
}

// No folder path beyond this length can be opened; the paths of nested DIRs grow with each
// level, so the load stops there.
constexpr size_t MaxFolderPath = PATH_MAX;

// Names come as "uri SEP local SEP prefix" with namespace processing; SEP is no XML character.
constexpr char NsSeparator = '\x01';

// Reads one toc.xml, making the nodes of its catalog as the elements come. What it finds is
// left in its fields for the loader to act on once the document has been read.
// How the bytes given to the parser are written, for counting lines and columns in them.
enum class TextForm { Utf8, Utf16LE, Utf16BE };

class CatalogParser {
public:
    // declared: the document says its own encoding (expat reads its mark and declaration);
    // otherwise text is UTF-8, whatever its declaration says. skip: bytes of a byte-order mark,
    // which no column counts.
    CatalogParser(TocTree &tree, const std::string &file, std::string_view text, TextForm form,
                  bool declared, size_t skip)
        : m_tree(tree), m_file(file), m_text(text), m_form(form), m_declared(declared),
          m_skip(skip), m_at(skip) {}

    // The catalog's root goes under parent; folder is the toc.xml's folder.
    void run(TocNode *parent, const TocFolder *folder, size_t nodesBefore, size_t maxNodes) {
        m_parent = parent;
        m_rootFolder = folder;
        m_nodes = nodesBefore;
        m_maxNodes = maxNodes;
        XML_Parser p = XML_ParserCreateNS(m_declared ? nullptr : "UTF-8", NsSeparator);
        if (!p) throw std::bad_alloc();
        m_parser = p;
        XML_SetReturnNSTriplet(p, XML_TRUE);
        XML_SetUserData(p, this);
        XML_SetElementHandler(p, &CatalogParser::onStart, &CatalogParser::onEnd);
        XML_SetCharacterDataHandler(p, &CatalogParser::onText);
        XML_SetCommentHandler(p, &CatalogParser::onComment);
        XML_SetProcessingInstructionHandler(p, &CatalogParser::onInstruction);
        XML_SetCdataSectionHandler(p, &CatalogParser::onCdataStart, &CatalogParser::onCdataEnd);
        XML_SetSkippedEntityHandler(p, &CatalogParser::onSkippedEntity);
        // External entities are never fetched, and a reference to one gives no text.
        XML_SetExternalEntityRefHandler(p, &CatalogParser::onExternalEntity);
        // Fed in pieces: the parser copies what it is given into a buffer of its own, which
        // then stays small.
        constexpr size_t Piece = size_t{256} << 10;
        size_t at = 0;
        bool ok = true;
        do {
            const size_t n = std::min(Piece, m_text.size() - at);
            ok = XML_Parse(p, m_text.data() + at, static_cast<int>(n), at + n == m_text.size()) !=
                 XML_STATUS_ERROR;
            at += n;
        } while (ok && at < m_text.size());
        if (!ok) {
            wellFormed = false;
            const size_t end =
                static_cast<size_t>(std::max<XML_Index>(0, XML_GetCurrentByteIndex(p)));
            fault = whereAt(end) + XML_ErrorString(XML_GetErrorCode(p));
        }
        XML_ParserFree(p);
        m_parser = nullptr;
    }

    bool wellFormed = true;
    bool isToc = false;
    bool hasName = false;
    bool hasEncoding = false;
    std::string name, home, encoding; // CP936
    TocNode *root = nullptr;
    // The fault that ends the nodes (file:line:column: text), or empty.
    std::string fault;
    // The node limit was met: the nodes end there, without a fault.
    bool full = false;
    size_t nodes() const { return m_nodes; }

private:
    // Skip: an element whose content is not part of the catalog (after a fault too).
    enum Context { Toc, Dir, Item, Skip };
    struct Level {
        Context context;
        TocNode *node;
        const TocFolder *folder;
    };

    static CatalogParser &of(void *data) { return *static_cast<CatalogParser *>(data); }

    bool inItem() const {
        return m_recording && !m_stack.empty() && m_stack.back().context == Item;
    }

    // The character at m_at and its length in bytes: a UTF-16 unit counts one column, as in
    // the text a reader of UTF-16 sees.
    char32_t unitAt(size_t &length) const {
        if (m_form == TextForm::Utf8) {
            const auto b = static_cast<unsigned char>(m_text[m_at]);
            length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            return b;
        }
        length = 2;
        if (m_at + 1 >= m_text.size()) return 0;
        const auto a = static_cast<unsigned char>(m_text[m_at]);
        const auto b = static_cast<unsigned char>(m_text[m_at + 1]);
        return m_form == TextForm::Utf16BE ? a << 8 | b : b << 8 | a;
    }

    // Line and column (in UTF-16 units) of a byte offset, counted on from the last one asked
    // for: offsets only grow while the document is read.
    std::string whereAt(size_t offset) {
        offset = std::min(offset, m_text.size());
        if (offset < m_at) {
            m_at = m_skip;
            m_line = 1;
            m_column = 0;
        }
        while (m_at < offset) {
            size_t length = 1;
            const char32_t c = unitAt(length);
            if (c == '\n') {
                ++m_line;
                m_column = 0;
            } else if (c == '\r') {
                // CR LF is one line break, a lone CR another.
                size_t next = 1;
                const size_t here = m_at;
                m_at += length;
                const bool lf = m_at < m_text.size() && unitAt(next) == '\n';
                m_at = here;
                if (!lf) {
                    ++m_line;
                    m_column = 0;
                }
            } else {
                m_column += m_form == TextForm::Utf8 && length == 4 ? 2 : 1;
            }
            m_at += length;
        }
        return m_file + ":" + std::to_string(m_line) + ":" + std::to_string(m_column) + ": ";
    }

    // Where the event being handled ends, which is where a fault in it is reported.
    std::string here() {
        const XML_Index at = XML_GetCurrentByteIndex(m_parser);
        const int count = XML_GetCurrentByteCount(m_parser);
        return whereAt(static_cast<size_t>(std::max<XML_Index>(0, at)) +
                       static_cast<size_t>(std::max(0, count)));
    }

    void fail(const std::string &text) {
        fault = here() + text;
        m_recording = false;
    }

    // The name as written, prefix included: "x:ITEM" is another element, not an ITEM.
    static std::string_view qualified(const XML_Char *raw, std::string &scratch) {
        const char *first = std::strchr(raw, NsSeparator);
        if (!first) return raw;
        const char *local = first + 1;
        const char *second = std::strchr(local, NsSeparator);
        if (!second) return local;
        scratch.assign(second + 1);
        scratch += ':';
        scratch.append(local, second);
        return scratch;
    }

    // Attribute names are looked up exactly; null when the element lacks the attribute.
    static const XML_Char *attr(const XML_Char **atts, std::string_view name) {
        std::string scratch;
        for (int i = 0; atts[i]; i += 2)
            if (qualified(atts[i], scratch) == name) return atts[i + 1];
        return nullptr;
    }

    // The CP936 form of parser text, in a buffer reused for every string of the document.
    std::string_view ansi(std::string_view utf8) {
        m_ansi.clear();
        platform::appendAnsiFromUtf8(m_ansi, utf8);
        return m_ansi;
    }

    // The same with each lone '\' a '/', as platform::toSlashes makes it.
    std::string_view ansiPath(std::string_view utf8) {
        ansi(utf8);
        for (size_t i = 0; i < m_ansi.size(); ++i) {
            if (platform::isLeadByte(static_cast<unsigned char>(m_ansi[i])))
                ++i;
            else if (m_ansi[i] == '\\')
                m_ansi[i] = '/';
        }
        return m_ansi;
    }

    bool roomForNode() {
        if (m_nodes >= m_maxNodes) {
            full = true;
            m_recording = false;
            return false;
        }
        ++m_nodes;
        return true;
    }

    static void XMLCALL onStart(void *data, const XML_Char *rawName, const XML_Char **atts) {
        of(data).start(rawName, atts);
    }
    static void XMLCALL onEnd(void *data, const XML_Char *) { of(data).end(); }
    static void XMLCALL onText(void *data, const XML_Char *s, int len) {
        CatalogParser &p = of(data);
        if (!p.inItem()) return;
        // A CDATA section is a fault where it ends; its text is not the title's.
        if (p.m_inCdata) return;
        p.m_itemText.append(s, static_cast<size_t>(len));
    }
    static void XMLCALL onComment(void *data, const XML_Char *) {
        CatalogParser &p = of(data);
        if (p.inItem()) p.fail("ITEM holds a comment");
    }
    static void XMLCALL onInstruction(void *data, const XML_Char *, const XML_Char *) {
        CatalogParser &p = of(data);
        if (p.inItem()) p.fail("ITEM holds a processing instruction");
    }
    static void XMLCALL onCdataStart(void *data) { of(data).m_inCdata = true; }
    static void XMLCALL onCdataEnd(void *data) {
        CatalogParser &p = of(data);
        p.m_inCdata = false;
        // Reported where the section ends, as a reader that hands it over whole would.
        if (p.inItem()) p.fail("ITEM holds a CDATA section");
    }
    static void XMLCALL onSkippedEntity(void *data, const XML_Char *, int parameter) {
        CatalogParser &p = of(data);
        if (!parameter && p.inItem()) p.fail("ITEM holds an unresolved entity reference");
    }
    static int XMLCALL onExternalEntity(XML_Parser, const XML_Char *, const XML_Char *,
                                        const XML_Char *, const XML_Char *) {
        return XML_STATUS_OK;
    }

    void start(const XML_Char *rawName, const XML_Char **atts) {
        const std::string_view name = qualified(rawName, m_nameScratch);
        if (m_stack.empty()) {
            isToc = name == "TOC";
            if (!isToc) {
                m_recording = false;
                m_stack.push_back({Skip, nullptr, nullptr});
                return;
            }
            const XML_Char *title = attr(atts, "NAME");
            if (!title) {
                fail("TOC has no NAME attribute");
                m_stack.push_back({Skip, nullptr, nullptr});
                return;
            }
            const XML_Char *enc = attr(atts, "ENCODING");
            hasName = true;
            this->name = ansi(title);
            const XML_Char *h = attr(atts, "HOME");
            home = h ? std::string(ansiPath(h)) : std::string();
            hasEncoding = enc != nullptr;
            encoding = enc ? std::string(ansi(enc)) : std::string();
            if (!roomForNode()) {
                m_stack.push_back({Skip, nullptr, nullptr});
                return;
            }
            root = m_tree.makeNode(m_parent, this->name, imgFolder, nkFolder, m_rootFolder, {});
            m_stack.push_back({Toc, root, m_rootFolder});
            return;
        }
        const Level &up = m_stack.back();
        if (!m_recording || up.context == Skip) {
            m_stack.push_back({Skip, nullptr, nullptr});
            return;
        }
        if (up.context == Item) {
            fail("ITEM holds an element");
            m_stack.push_back({Skip, nullptr, nullptr});
            return;
        }
        if (name == "DIR") {
            const XML_Char *title = attr(atts, "NAME");
            const XML_Char *dirName = attr(atts, "DIRNAME");
            if (!title || !dirName) {
                fail(title ? "DIR has no DIRNAME attribute" : "DIR has no NAME attribute");
                m_stack.push_back({Skip, nullptr, nullptr});
                return;
            }
            std::string &sub = m_folderScratch;
            sub.assign(ansiPath(dirName));
            sub += '/';
            if (up.folder->length() + sub.size() > MaxFolderPath) {
                fail("DIR nests too deep: its folder path exceeds " +
                     std::to_string(MaxFolderPath) + " bytes");
                m_stack.push_back({Skip, nullptr, nullptr});
                return;
            }
            if (!roomForNode()) {
                m_stack.push_back({Skip, nullptr, nullptr});
                return;
            }
            const TocFolder *folder = m_tree.addFolder(up.folder, sub);
            TocNode *node = m_tree.makeNode(up.node, ansi(title), imgFolder, nkFolder, folder, {});
            m_stack.push_back({Dir, node, folder});
        } else if (name == "ITEM") {
            const XML_Char *file = attr(atts, "FILE");
            if (!file) {
                fail("ITEM has no FILE attribute");
                m_stack.push_back({Skip, nullptr, nullptr});
                return;
            }
            m_itemFile.assign(ansiPath(file));
            m_itemText.clear();
            m_stack.push_back({Item, up.node, up.folder});
        } else {
            m_stack.push_back({Skip, nullptr, nullptr});
        }
    }

    void end() {
        if (m_stack.empty()) return;
        const Level level = m_stack.back();
        m_stack.pop_back();
        if (!m_recording || level.context != Item) return;
        if (!roomForNode()) return;
        m_tree.makeNode(level.node, ansi(m_itemText), imgItem, nkItem, level.folder, m_itemFile);
    }

    TocTree &m_tree;
    const std::string &m_file;
    std::string_view m_text;
    TextForm m_form;
    bool m_declared;
    XML_Parser m_parser = nullptr;
    TocNode *m_parent = nullptr;
    const TocFolder *m_rootFolder = nullptr;
    size_t m_nodes = 0, m_maxNodes = 0;
    std::vector<Level> m_stack;
    bool m_recording = true;
    bool m_inCdata = false;
    std::string m_itemText; // UTF-8
    std::string m_itemFile; // CP936
    std::string m_ansi, m_nameScratch, m_folderScratch;
    // Where whereAt last counted to.
    size_t m_skip, m_at;
    size_t m_line = 1, m_column = 0;
};

} // namespace

bool FTocCatalog::LoadXmlCatalog(TocNode *parent, const std::string &file) {
    return loadXmlFile(parent, file, m_tree.addFolder(nullptr, platform::folderOf(file)));
}

bool FTocCatalog::loadXmlFile(TocNode *parent, const std::string &file, const TocFolder *where) {
    const auto bytes = m_record ? m_record->readCatalogFile(file) : platform::readWholeFile(file);
    if (!bytes.ok) {
        report(file + ": " + platform::ansiFromNative(bytes.reason));
        return false;
    }
    return loadXml(parent, file, where, bytes.value);
}

bool FTocCatalog::loadXmlDocument(TocNode *parent, const std::string &file,
                                  std::string_view bytes) {
    return loadXml(parent, file, m_tree.addFolder(nullptr, platform::folderOf(file)), bytes);
}

bool FTocCatalog::loadXml(TocNode *parent, const std::string &file, const TocFolder *where,
                          std::string_view bytes) {
    // A document with a byte-order mark goes to the parser as it is, which holds its
    // declaration to the mark. Otherwise the parser reads UTF-8: UTF-16 without a mark (which
    // shows in its first character, the '<' of the declaration or the document element, as the
    // XML rules allow) and documents declaring another encoding are made UTF-8 first, and then
    // their declaration no longer counts.
    std::string converted;
    std::string_view text = bytes;
    std::string why;
    bool decodable = true;
    TextForm form = TextForm::Utf8;
    bool declared = false;
    size_t skip = 0;
    const auto starts = [&bytes](std::string_view prefix) {
        return bytes.substr(0, prefix.size()) == prefix;
    };
    if (starts("\xFE\xFF") || starts("\xFF\xFE") || starts("\xEF\xBB\xBF")) {
        declared = true;
        form = starts("\xFE\xFF")   ? TextForm::Utf16BE
               : starts("\xFF\xFE") ? TextForm::Utf16LE
                                    : TextForm::Utf8;
        skip = form == TextForm::Utf8 ? 3 : 2;
    } else if (starts(std::string_view("\0<", 2)) || starts(std::string_view("<\0", 2))) {
        converted = utf16ToUtf8(bytes, bytes[0] == '\0');
        text = converted;
    } else {
        std::string name = declaredEncoding(bytes);
        const std::string upper = upperAscii(name);
        if (!name.empty() && upper != "UTF-8" && upper != "UTF8") {
            // Catalogs made on Windows declare GB2312 and hold characters that only its
            // superset GBK has, which the system's parser read as the same code page; a strict
            // GB2312 decoder would reject the whole catalog.
            if (upper == "GB2312") name = "GBK";
            decodable = toUtf8(bytes, name, converted, why);
            text = converted;
        }
    }

    const TocTree::Mark mark = m_tree.mark();
    CatalogParser doc(m_tree, file, text, form, declared, skip);
    if (decodable) {
        doc.run(parent, where, m_nodes, MaxNodes);
    } else {
        doc.wellFormed = false;
        doc.fault = file + ":1:0: " + why;
    }
    if (!doc.wellFormed) {
        m_tree.dropFrom(mark);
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
    const std::string encodingName = upperAscii(doc.encoding);
    const int code = encodingCode(encodingName);
    setValues(doc.name, doc.home, encodingName,
              !doc.hasEncoding ? EncodingRule::Default
              : code >= 0      ? EncodingRule::Code
                               : EncodingRule::Keep,
              code);
    m_tree.adoptFrom(mark);
    m_nodes = doc.nodes();
    if (doc.full) {
        report(file + ": the catalog passes " + std::to_string(MaxNodes) +
               " nodes; loading stops here");
        return false;
    }
    if (!doc.fault.empty()) {
        report(doc.fault);
        return false;
    }
    if (!Home.empty()) openHome(doc.root);
    return true;
}
