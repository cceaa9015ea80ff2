#include "dvdocument.h"

#include "platform/picture.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>

namespace textview {

int16_t StyleCode(int styleNo) {
    return static_cast<int16_t>(std::clamp<int>(styleNo, std::numeric_limits<int16_t>::min(),
                                                std::numeric_limits<int16_t>::max()));
}

TDVDocument::~TDVDocument() = default;

bool TDVDocument::lastIs(int kind) const {
    return !m_items.empty() && m_items.back().StyleNumber == kind;
}

TDVTextRange TDVDocument::store(std::string_view text) {
    if (text.empty()) return {};
    const std::less<const char *> before;
    const char *const begin = m_text.data();
    const char *const end = begin + m_text.size();
    // A view into the buffer (a range of an adopted text) is referred to as it is.
    if (!before(text.data(), begin) && !before(end, text.data() + text.size()))
        return {static_cast<uint32_t>(text.data() - begin), static_cast<uint32_t>(text.size())};
    const size_t need = m_text.size() + text.size();
    // A quarter more rather than double: an adopted book that gains a few made-up names must
    // not come to hold twice its size.
    if (need > m_text.capacity()) m_text.reserve(std::max(need, m_text.size() * 5 / 4 + 64));
    const TDVTextRange r{static_cast<uint32_t>(m_text.size()), static_cast<uint32_t>(text.size())};
    m_text.append(text);
    return r;
}

void TDVDocument::growItems(size_t more) {
    const size_t need = m_items.size() + more;
    // Geometric, but by a quarter: the item list of a book is its largest block after the text.
    if (need > m_items.capacity())
        m_items.reserve(std::max(need, m_items.size() + m_items.size() / 4 + 16));
}

TLineInfo &TDVDocument::addItem(int styleNo, TDVTextRange text) {
    growItems(1);
    TLineInfo &it = m_items.emplace_back();
    it.StyleNumber = StyleCode(styleNo);
    it.TextOffset = text.Offset;
    it.TextLength = text.Length;
    return it;
}

void TDVDocument::AddRange(TDVTextRange range, int styleNo) {
    const bool joins = !(m_items.empty() || lastIs(kindBreak) || lastIs(kindPicture));
    addItem(styleNo, range).JoinsPrevious = joins;
}

void TDVDocument::Add(std::string_view text, int styleNo) {
    AddRange(store(text), styleNo);
}

void TDVDocument::AddFromNewLine(std::string_view text, int styleNo) {
    addItem(styleNo, store(text));
}

void TDVDocument::AddCenterLine(std::string_view text, int styleNo) {
    addItem(styleNo, store(text)).Centered = true;
}

// The marks not yet passed, by the line that reaches them.
struct TDVDocument::TMarkCursor {
    std::span<const TDVTextRange> Marks;
    int StyleNo = 0;
    size_t Next = 0;
};

// One line of addLines: an item that begins a new line or one added like Add. Cut at marks,
// the first piece takes the line's place and the others continue its line.
void TDVDocument::addLine(TDVTextRange line, int styleNo, bool newLine, TMarkCursor *marks) {
    if (!marks || line.Length == 0) {
        if (newLine)
            addItem(styleNo, line);
        else
            AddRange(line, styleNo);
        return;
    }
    const uint32_t end = line.Offset + line.Length;
    uint32_t pos = line.Offset;
    bool first = true;
    const auto put = [&](uint32_t from, uint32_t to, int style) {
        if (from >= to) return;
        const TDVTextRange piece{from, to - from};
        if (first && newLine)
            addItem(style, piece);
        else
            AddRange(piece, style); // after the first piece the last item is text: it joins
        first = false;
    };
    const std::span<const TDVTextRange> m = marks->Marks;
    // A mark that ended before this line (in the line break before it) is done with.
    while (marks->Next < m.size() && m[marks->Next].Offset + m[marks->Next].Length <= pos)
        ++marks->Next;
    // A mark reaching past the line's end stays for the next line.
    for (size_t k = marks->Next; k < m.size() && m[k].Offset < end; ++k) {
        const uint32_t from = std::max(m[k].Offset, pos);
        const uint32_t to = std::min(m[k].Offset + m[k].Length, end);
        put(pos, from, styleNo);
        put(from, to, marks->StyleNo);
        pos = std::max(pos, to);
    }
    put(pos, end, styleNo);
}

namespace {

// An item of a flow begins a new line when a break ended the line and nothing is on the next.
bool beginsLine(const TDVFlow &flow) {
    return flow.Breaks > 0 && !flow.LineBegun;
}

} // namespace

// A part of a text between its line breaks; broken: a break follows it. A part with text is a
// line, or what continues one; an empty part before a break is an empty line only when the
// line has nothing on it yet (the text's first part continues the line before, as its first
// non-empty part would).
void TDVDocument::addPart(TDVTextRange part, int styleNo, TDVFlow &flow, TMarkCursor *marks,
                          bool broken) {
    if (part.Length > 0) {
        addLine(part, styleNo, beginsLine(flow), marks);
        flow.LineBegun = true;
    } else if (broken && !flow.LineBegun) {
        addLine(part, styleNo, flow.Breaks > 0, nullptr);
    }
    if (broken) {
        if (flow.Breaks < 2) ++flow.Breaks;
        flow.LineBegun = false;
    }
}

// The range's parts, split at CR LF, lone CR and lone LF; the byte after a lead byte is never
// taken for a line end.
void TDVDocument::addLines(TDVTextRange range, int styleNo, TDVFlow &flow, TMarkCursor *marks) {
    const std::string_view text = TextOf(range);
    const size_t n = text.size();
    size_t start = 0, i = 0;
    const auto sub = [&](size_t from, size_t to) {
        return TDVTextRange{range.Offset + static_cast<uint32_t>(from),
                            static_cast<uint32_t>(to - from)};
    };
    while (i < n) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x80) {
            i += i + 1 < n ? 2 : 1;
        } else if (b == '\r' || b == '\n') {
            addPart(sub(start, i), styleNo, flow, marks, true);
            i += (b == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    addPart(sub(start, n), styleNo, flow, marks, false);
    flow.End = range.Offset + range.Length;
}

void TDVDocument::EndFlow(TDVFlow &flow, int styleNo) {
    if (flow.Breaks >= 2 && !flow.LineBegun) AddRange({flow.End, 0}, styleNo);
    flow = TDVFlow{};
}

void TDVDocument::flowItemAdded(TDVFlow &flow, bool newLine) {
    if (newLine) m_items.back().JoinsPrevious = false;
    flow.LineBegun = true;
}

// One text alone is a flow of its own. Lines are parts p0 .. pk: p0 continues the line (and is
// left out when it is the only one and empty), every later part begins a line, and a final
// empty part after two or more breaks leaves an empty line that continues the one before.
void TDVDocument::AddText(std::string_view text, int styleNo) {
    AddTextRange(store(text), styleNo);
}

// From a new line every part begins a line, as after a break, and a final empty part adds
// nothing unless it is the only one.
void TDVDocument::AddTextFromNewLine(std::string_view text, int styleNo) {
    const TDVTextRange range = store(text);
    if (range.Length == 0) {
        addItem(styleNo, range);
        return;
    }
    TDVFlow flow;
    flow.Breaks = 1;
    addLines(range, styleNo, flow);
}

void TDVDocument::AddTextRange(TDVTextRange range, int styleNo) {
    TDVFlow flow;
    AddTextRange(range, styleNo, flow);
    EndFlow(flow, styleNo);
}

void TDVDocument::AddMarkedTextRange(TDVTextRange range, int styleNo,
                                     std::span<const TDVTextRange> marks, int markStyle) {
    TDVFlow flow;
    AddMarkedTextRange(range, styleNo, marks, markStyle, flow);
    EndFlow(flow, styleNo);
}

void TDVDocument::AddTextRange(TDVTextRange range, int styleNo, TDVFlow &flow) {
    addLines(range, styleNo, flow);
}

void TDVDocument::AddMarkedTextRange(TDVTextRange range, int styleNo,
                                     std::span<const TDVTextRange> marks, int markStyle,
                                     TDVFlow &flow) {
    TMarkCursor cursor{marks, markStyle};
    addLines(range, styleNo, flow, marks.empty() ? nullptr : &cursor);
}

void TDVDocument::AddQz(std::string_view name, platform::Picture *graphic, int32_t imageIndex,
                        TDVFlow &flow) {
    // A first item has no line to join; a cell marked joining there would stand above the text.
    const bool newLine = beginsLine(flow) || m_items.empty();
    AddQz(name, graphic, imageIndex);
    flowItemAdded(flow, newLine);
}

void TDVDocument::AddPicture(platform::Picture *graphic, TDVFlow &flow) {
    const bool newLine = beginsLine(flow);
    AddPicture(graphic);
    flowItemAdded(flow, newLine);
}

void TDVDocument::AddBreak() {
    addItem(kindBreak, {});
}

int TDVDocument::AddNamedCheckPoint(std::string_view name) {
    addItem(kindCheckPoint, store(name));
    return Count() - 1;
}

void TDVDocument::AddPicture(platform::Picture *graphic) {
    const bool joins = m_items.empty() || lastIs(kindPicture);
    TLineInfo &it = addItem(kindPicture, {});
    it.JoinsPrevious = joins;
    it.Payload.Picture = graphic;
}

void TDVDocument::AddQz(std::string_view name, platform::Picture *graphic, int32_t imageIndex) {
    const bool joins = !lastIs(kindBreak);
    const TDVTextRange r = store(name);
    TLineInfo &it = addItem(kindQz, r);
    it.JoinsPrevious = joins;
    it.ImageIndex = imageIndex;
    it.Payload.Picture = graphic;
}

void TDVDocument::addImageItem(int kind, int imageIndex, TDVImageList *imageList,
                               bool fromNewLine) {
    TLineInfo &it = addItem(kind, {});
    it.ImageIndex = imageIndex;
    it.JoinsPrevious = !fromNewLine;
    it.Payload.ImageList = imageList;
}

void TDVDocument::AddHotSpot(int imageIndex, TDVImageList *imageList, bool fromNewLine) {
    addImageItem(kindHotSpot, imageIndex, imageList, fromNewLine);
}

void TDVDocument::AddBullet(int imageIndex, TDVImageList *imageList, bool fromNewLine) {
    addImageItem(kindBullet, imageIndex, imageList, fromNewLine);
}

void TDVDocument::AddControl(QWidget *control, bool center) {
    TLineInfo &it = addItem(kindControl, {});
    it.Centered = center;
    it.Payload.Control = control;
}

void TDVDocument::AddItem(const TLineInfo &item, std::string_view text) {
    const TDVTextRange r = store(text);
    growItems(1);
    TLineInfo &it = m_items.emplace_back(item);
    it.TextOffset = r.Offset;
    it.TextLength = r.Length;
}

TDVTextRange TDVDocument::AdoptText(std::string &&text) {
    if (m_text.empty()) {
        m_text = std::move(text);
        text = std::string();
        return {0, static_cast<uint32_t>(m_text.size())};
    }
    const TDVTextRange r = store(text);
    text = std::string();
    return r;
}

void TDVDocument::Reserve(size_t items, size_t bytes) {
    if (m_items.size() + items > m_items.capacity()) m_items.reserve(m_items.size() + items);
    if (m_text.size() + bytes > m_text.capacity()) m_text.reserve(m_text.size() + bytes);
}

void TDVDocument::ShrinkToFit() {
    // A little slack is not worth a copy of the whole list.
    if (m_items.capacity() - m_items.size() > m_items.size() / 32 + 16) m_items.shrink_to_fit();
    if (m_text.capacity() - m_text.size() > m_text.size() / 32 + 64) m_text.shrink_to_fit();
}

void TDVDocument::Clear() {
    std::vector<TLineInfo>().swap(m_items);
    std::string().swap(m_text);
}

void TDVDocument::DeleteLines(int first, int count) {
    if (first < 0 || first >= Count() || count <= 0) return;
    count = std::min(count, Count() - first);
    for (int i = first; i < first + count; ++i) {
        TLineInfo &it = m_items[static_cast<size_t>(i)];
        if (it.StyleNumber == kindPicture || it.StyleNumber == kindQz) {
            if (!m_keepsPictures) delete it.Payload.Picture;
            it.Payload.Picture = nullptr;
        }
    }
    m_items.erase(m_items.begin() + first, m_items.begin() + first + count);
}

void TDVDocument::AppendFrom(const TDVDocument &source) {
    if (&source == this) return;
    Reserve(source.m_items.size(), source.m_text.size());
    for (const TLineInfo &it : source.m_items) {
        switch (it.StyleNumber) {
        case kindBullet:
        case kindHotSpot:
            AddItem(it, {});
            break;
        case kindControl:
            break;
        case kindPicture:
            AddPicture(it.Payload.Picture ? new platform::Picture(*it.Payload.Picture) : nullptr);
            break;
        case kindQz: {
            // Copied like a picture, so DeleteLines on either document frees only its own.
            TLineInfo copy = it;
            copy.Payload.Picture =
                it.Payload.Picture ? new platform::Picture(*it.Payload.Picture) : nullptr;
            AddItem(copy, source.Text(it));
            break;
        }
        case kindCheckPoint:
            AddNamedCheckPoint({});
            break;
        case kindBreak:
            AddBreak();
            break;
        default:
            if (it.Centered)
                AddCenterLine(source.Text(it), it.StyleNumber);
            else if (it.JoinsPrevious)
                Add(source.Text(it), it.StyleNumber);
            else
                AddFromNewLine(source.Text(it), it.StyleNumber);
            break;
        }
    }
}

size_t TDVDocument::MemoryBytes() const {
    // An empty string's room lies inside the object, not on the heap.
    const size_t text = m_text.capacity() > std::string().capacity() ? m_text.capacity() : 0;
    return m_items.capacity() * sizeof(TLineInfo) + text;
}

} // namespace textview
