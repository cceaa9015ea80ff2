#pragma once
// The document a text view shows, without any window: a flat list of items (text runs in
// numbered styles, pictures, missing characters, rules, check points, hot spots, bullets,
// controls) over one byte buffer that holds the text of every item.
//
// An item's text is a range of the buffer, so a document of a book is two large blocks (the
// items and the bytes) however many paragraphs it has, and clearing or destroying it frees just
// those. A reading window hands its decoded text over with AdoptText and adds items that refer
// to ranges of it, so the text is held once.
//
// Views of the buffer (Text, ItemText, TextOf, Buffer) stay valid until the next call that adds
// bytes: an add of text that is not already in the buffer, AddQz or AddNamedCheckPoint with such
// a name, AppendFrom, Reserve, AdoptText or Clear. An add of a view into the buffer itself (or of
// an adopted range) never moves it. Keep offsets (TDVTextRange) across such calls, not views.
//
// Ownership: the document owns its item records and its buffer. It never frees pictures on Clear
// (whoever added them keeps them); DeleteLines deletes the pictures and missing-character graphics
// it removes, unless the document keeps its pictures (SetKeepsPictures): a document whose items
// share one picture between them, owned by its builder, must never free one of them. Controls are
// only referred to: the view that placed them deletes them. Image lists are never freed.

#include <QImage>
#include <QSize>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace platform {
class Picture;
}

namespace textview {

// Kind codes of TLineInfo::StyleNumber; 0 and up is text in that style.
enum : int32_t {
    kindBreak = -1,
    kindCheckPoint = -2,
    kindPicture = -3,
    kindHotSpot = -4,
    kindControl = -5,
    kindBullet = -6,
    kindQz = -7,
};

// Pictures for hot spots and bullets, all of one size. Never freed by a document.
struct TDVImageList {
    QSize ImageSize;
    std::vector<QImage> Images;

    int Width() const { return ImageSize.width(); }
    int Height() const { return ImageSize.height(); }
    const QImage *Image(int index) const {
        return index >= 0 && index < static_cast<int>(Images.size())
                   ? &Images[static_cast<size_t>(index)]
                   : nullptr;
    }
};

// What a picture, missing-character, hot-spot, bullet or control item shows; the item's kind
// says which member is meant. One pointer, because a long document has an item per paragraph.
union TDVPayload {
    platform::Picture *Picture = nullptr; // picture and missing-character items
    TDVImageList *ImageList;              // hot spots and bullets
    QWidget *Control;                     // control items
};

// A range of a document's buffer.
struct TDVTextRange {
    uint32_t Offset = 0;
    uint32_t Length = 0;
};

// Where a text added in pieces stands between two of them: its runs, and the items that stand
// inside its lines (a link's text, a missing character, a picture). Added through the calls that
// take it, and ended with EndFlow, the pieces get the items AddText would give the text as one,
// the items between runs taking part in its lines like its characters: a break at a run's end
// makes the next piece begin a new line, a break at its start only ends the line of the item
// before it, and only a line with nothing on it is an empty line. Nothing else may be added to
// the document while a flow is open.
struct TDVFlow {
    uint32_t End = 0;       // the buffer offset where the last run ended
    uint8_t Breaks = 0;     // the line breaks passed, counted up to 2
    bool LineBegun = false; // the line since the last break has an item
};

struct TLineInfo {
    // The item's text (a check point's or missing character's name): bytes
    // [TextOffset, TextOffset + TextLength) of its document's buffer.
    uint32_t TextOffset = 0;
    uint32_t TextLength = 0;
    // The image of a hot spot or bullet in its image list; a missing character's code point and
    // flags (dvrarechar.h).
    int32_t ImageIndex = 0;
    int16_t StyleNumber = 0;
    bool JoinsPrevious = false;
    bool Centered = false;
    TDVPayload Payload;

    bool IsText() const { return StyleNumber >= 0 || StyleNumber < kindQz; }
};
// A book has an item per paragraph: the record stays this small.
static_assert(sizeof(TLineInfo) <= 24, "TLineInfo grew");

// A style number as an item stores it: numbers beyond 16 bits name no style either way, and stay
// text.
int16_t StyleCode(int styleNo);

class TDVDocument {
public:
    TDVDocument() = default;
    ~TDVDocument();
    TDVDocument(const TDVDocument &) = delete;
    TDVDocument &operator=(const TDVDocument &) = delete;

    // --- building; a text that lies in the buffer is referred to, any other is copied in ---
    void Add(std::string_view text, int styleNo);
    void AddFromNewLine(std::string_view text, int styleNo);
    void AddCenterLine(std::string_view text, int styleNo);
    // A text that may hold line breaks (CR LF, lone CR, lone LF), one item per line.
    void AddText(std::string_view text, int styleNo);
    void AddTextFromNewLine(std::string_view text, int styleNo);
    void AddBreak();
    // Returns the new item's index.
    int AddNamedCheckPoint(std::string_view name);
    void AddPicture(platform::Picture *graphic);
    // imageIndex: what a font may draw instead of the picture (dvrarechar.h); 0 for nothing.
    void AddQz(std::string_view name, platform::Picture *graphic, int32_t imageIndex = 0);
    void AddHotSpot(int imageIndex, TDVImageList *imageList, bool fromNewLine);
    void AddBullet(int imageIndex, TDVImageList *imageList, bool fromNewLine);
    void AddControl(QWidget *control, bool center);
    // An item as it is, with its text copied into the buffer (or referred to if it lies there).
    void AddItem(const TLineInfo &item, std::string_view text);

    // Makes text part of the buffer and returns where it lies. An empty buffer takes the string
    // itself, without copying; otherwise the bytes are appended.
    TDVTextRange AdoptText(std::string &&text);
    // AddText and Add over a range of the buffer, without copying.
    void AddTextRange(TDVTextRange range, int styleNo);
    void AddRange(TDVTextRange range, int styleNo);
    // AddTextRange with marked parts: the lines and their joining of AddTextRange(range,
    // styleNo), each line cut into joined pieces at the marks, the marked ones in markStyle. So
    // marking a part of a text changes no line of it. marks: ranges of the buffer in ascending
    // order, none overlapping another; a mark spanning a line break is cut at it, and the break
    // itself belongs to no item.
    void AddMarkedTextRange(TDVTextRange range, int styleNo, std::span<const TDVTextRange> marks,
                            int markStyle);
    // The same, and a missing character and a picture, as pieces of a text in flow (TDVFlow).
    // Within a line an item joins as the calls without a flow make it; one that begins a line
    // after a break begins a new line, a picture included, and so does a missing character that
    // is the document's first item.
    void AddTextRange(TDVTextRange range, int styleNo, TDVFlow &flow);
    void AddMarkedTextRange(TDVTextRange range, int styleNo, std::span<const TDVTextRange> marks,
                            int markStyle, TDVFlow &flow);
    void AddQz(std::string_view name, platform::Picture *graphic, int32_t imageIndex,
               TDVFlow &flow);
    void AddPicture(platform::Picture *graphic, TDVFlow &flow);
    // Ends the text as AddText ends one: after two or more breaks, a final break leaves an empty
    // line that what is added next continues.
    void EndFlow(TDVFlow &flow, int styleNo);
    // Room for this many more items and bytes, so a builder that knows its size grows nothing.
    void Reserve(size_t items, size_t bytes);
    // Gives back the spare room that estimates and growth left in the item list and the
    // buffer, once a build is complete: a book's item list is its largest block after the text.
    void ShrinkToFit();

    // --- editing ---
    // Empties the document and frees its blocks; pictures and controls are left alone.
    void Clear();
    // Removes count items from first, deleting the pictures and missing-character graphics among
    // them unless the document keeps its pictures (controls are the view's). Their bytes stay in
    // the buffer until Clear.
    void DeleteLines(int first, int count);
    // On: the pictures belong to whoever built the document, and DeleteLines leaves them alone.
    void SetKeepsPictures(bool on) { m_keepsPictures = on; }
    bool KeepsPictures() const { return m_keepsPictures; }
    // Appends copies of source's items: pictures and missing-character graphics are copied (the
    // caller frees the copies), controls are skipped, check points come unnamed.
    void AppendFrom(const TDVDocument &source);

    // --- queries ---
    const std::vector<TLineInfo> &Items() const { return m_items; }
    int Count() const { return static_cast<int>(m_items.size()); }
    bool Empty() const { return m_items.empty(); }
    const TLineInfo &Item(int i) const { return m_items[static_cast<size_t>(i)]; }
    std::string_view Text(const TLineInfo &item) const {
        return std::string_view(m_text).substr(item.TextOffset, item.TextLength);
    }
    std::string_view ItemText(int i) const { return Text(Item(i)); }
    std::string_view TextOf(TDVTextRange range) const {
        return std::string_view(m_text).substr(range.Offset, range.Length);
    }
    std::string_view Buffer() const { return m_text; }
    // Heap bytes held (capacities), for the memory figures of the bench.
    size_t MemoryBytes() const;

private:
    bool lastIs(int kind) const;
    // Where text lies in the buffer, appending it when it does not already.
    TDVTextRange store(std::string_view text);
    void growItems(size_t more);
    TLineInfo &addItem(int styleNo, TDVTextRange text);
    void addImageItem(int kind, int imageIndex, TDVImageList *imageList, bool fromNewLine);
    struct TMarkCursor;
    void addLines(TDVTextRange range, int styleNo, TDVFlow &flow, TMarkCursor *marks = nullptr);
    void addPart(TDVTextRange part, int styleNo, TDVFlow &flow, TMarkCursor *marks, bool broken);
    // Marks the item just added as a piece of the flow.
    void flowItemAdded(TDVFlow &flow, bool newLine);
    void addLine(TDVTextRange line, int styleNo, bool newLine, TMarkCursor *marks);

    std::vector<TLineInfo> m_items;
    std::string m_text;
    bool m_keepsPictures = false;
};

} // namespace textview
