#include "dvformat.h"

#include "platform/codepage.h"
#include "platform/picture.h"

#include <algorithm>
#include <bitset>

namespace textview {

namespace {

// The marks of the line-breaking rule by their CP936 code (a byte below 0x80 itself, a pair
// lead << 8 | trail), taken from Unicode once. Marks the code page lacks are left out.
struct TPunctTable {
    std::bitset<0x10000> Closing, Opening;

    TPunctTable() {
        const char16_t closing[] =
            u"。，、；：？！）」』》〉】〗〕…—―’”〞］｝．﹐﹑﹒﹔﹕﹖﹗﹚﹜﹞"
            u".,;:?!)]}";
        const char16_t opening[] = u"（「『《〈【〖〔‘“〝［｛﹙﹛﹝([{";
        for (const char16_t *c = closing; *c; ++c)
            if (const uint16_t code = platform::ansiCodeOf(*c)) Closing.set(code);
        for (const char16_t *c = opening; *c; ++c)
            if (const uint16_t code = platform::ansiCodeOf(*c)) Opening.set(code);
    }
};

const TPunctTable &punctTable() {
    static const TPunctTable table;
    return table;
}

// The code of the character at text[i]; a lead byte without its trail is itself, which names
// no mark.
inline unsigned codeAt(const char *text, int count, int i) {
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    return p[i] < 0x80 || i + 1 >= count ? p[i] : (unsigned(p[i]) << 8 | p[i + 1]);
}

// The start of the character that ends at boundary b > 0 of a text whose byte 0 starts one.
// A byte below 0x80 always ends a character, and a run of bytes from 0x80 that starts on a
// boundary is all pairs; so the run before b tells, without walking from the start.
inline int charStartBefore(const char *text, int b) {
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    if (b < 2) return 0;
    if (p[b - 1] >= 0x80) return b - 2;
    int high = 0;
    for (int i = b - 2; i >= 0 && p[i] >= 0x80; --i)
        ++high;
    // An odd run ends in a lead byte, whose trail is the byte below 0x80.
    return high % 2 ? b - 2 : b - 1;
}

// The break before byte b of text[0, count) (a character boundary, 0 < b < count) moved back
// to where no closing mark begins the next line and no opening mark ends this one, so that the
// characters before it go down with the mark; b itself when no break of the segment keeps the
// rule (a line of marks, a character that alone fills the line). A segment that joins text
// before it (joins) has one more break, before its first character: 0 says that the rule is to
// be looked for there and before (TDVFormatter::pullBack). Most breaks fall between two
// ideographs, and two table look-ups tell.
int punctuationBreak(const char *text, int count, int b, bool joins) {
    const TPunctTable &t = punctTable();
    for (int at = b;;) {
        const int before = charStartBefore(text, at);
        if (!t.Closing.test(codeAt(text, count, at)) &&
            !t.Opening.test(codeAt(text, count, before)))
            return at;
        // Nothing before the break keeps the rule: the line takes what fits, as without it.
        if (before == 0) return joins ? 0 : b;
        at = before;
    }
}

} // namespace

void TDVFormatter::InfoAboutSaD() {
    SaD.ScreenPpiX = m_canvas.ScreenPpiX();
    SaD.ScreenPpiY = m_canvas.ScreenPpiY();
    SaD.DevicePpiX = m_canvas.DevicePpiX();
    SaD.DevicePpiY = m_canvas.DevicePpiY();
    SaD.LeftMarginPx = SaD.ScaleX(LeftMargin);
}

int TDVFormatter::GetMaxPictureWidth(const std::vector<TLineInfo> &items,
                                     const std::function<QSize(QWidget *)> &controlSize) {
    int w = 0;
    for (const TLineInfo &it : items) {
        if (it.StyleNumber == kindPicture && it.Payload.Picture)
            w = std::max(w, it.Payload.Picture->width());
        else if (it.StyleNumber == kindControl && it.Payload.Control && controlSize)
            w = std::max(w, controlSize(it.Payload.Control).width());
    }
    return w;
}

int TDVFormatter::FormatItems(int first, int startBaseline) {
    InfoAboutSaD();
    // The line space is given in screen pixels like every other size, so a printout keeps the
    // spacing the reader chose.
    m_lineSpace = SaD.ScaleY(LineSpace);
    reserveDrawLines(first);
    m_font = nullptr;
    m_nextText = -1;
    x = 0;
    baseline = startBaseline;
    descent = 0;
    lineHeight = 0;
    const int count = static_cast<int>(m_items.size());
    for (int i = std::max(first, 0); i < count; ++i) {
        const int kind = m_items[static_cast<size_t>(i)].StyleNumber;
        if (kind == kindPicture && !(DisplayOptions & dvdoImages)) continue;
        if (kind == kindControl && !(DisplayOptions & dvdoComponents)) continue;
        if ((kind == kindHotSpot || kind == kindBullet) && !(DisplayOptions & dvdoBullets))
            continue;
        FormatLine(i);
    }
    // The reservation is an estimate; what a whole document's layout did not use goes back,
    // since the draw lines of a book are as large a block as its items.
    auto &lines = m_out.DrawLines;
    if (first <= 0 && lines.capacity() - lines.size() > lines.size() / 32 + 64)
        lines.shrink_to_fit();
    return baseline + descent + 1;
}

// Room for the draw lines at once. A list doubling its way up to a book's draw lines holds them
// about one and a half times over, and three times at its last step, the largest part of what
// formatting a long text costs in memory. The estimate takes a two-byte character's advance in
// the first text item's style: every item gives a line, and one more per line's width of text,
// counted on a sample of the items so that estimating costs next to nothing.
void TDVFormatter::reserveDrawLines(int first) {
    const size_t count = m_items.size();
    size_t i = static_cast<size_t>(std::max(first, 0));
    while (i < count && !m_items[i].IsText())
        ++i;
    if (i >= count || TextWidth <= 0) return;
    m_canvas.SelectFont(m_style.StyleOrBase(m_items[i].StyleNumber));
    const char wide[] = "\xB9\xFA"; // a common ideograph
    const int perByte = std::max(1, m_canvas.TextWidth(wide, 2) / 2);
    const size_t bytesPerLine = static_cast<size_t>(std::max(1, TextWidth / perByte));
    const size_t stride = std::max<size_t>(1, (count - i) / 4096);
    size_t sampled = 0;
    for (size_t k = i; k < count; k += stride)
        sampled += m_items[k].TextLength / bytesPerLine;
    const size_t estimate = m_out.DrawLines.size() + (count - i) + sampled * stride;
    m_out.DrawLines.reserve(estimate + estimate / 16);
}

void TDVFormatter::FormatLine(int index) {
    const TLineInfo &item = m_items[static_cast<size_t>(index)];
    switch (item.StyleNumber) {
    case kindQz:
        formatQz(index, item);
        break;
    case kindPicture:
        formatPicture(index, item);
        break;
    case kindHotSpot:
    case kindBullet:
        formatImage(index, item);
        break;
    case kindControl:
        formatControl(index, item);
        break;
    case kindCheckPoint:
        m_out.CheckPoints.push_back(
            {std::string(m_doc.Text(item)), TCPInfo{baseline + descent, index}});
        break;
    case kindBreak:
        formatBreak(index, item);
        break;
    default:
        formatText(index, item);
        break;
    }
}

TDrawLineInfo &TDVFormatter::addDrawLine(int index) {
    TDrawLineInfo &dl = m_out.DrawLines.emplace_back();
    dl.ItemIndex = index;
    return dl;
}

void TDVFormatter::raiseLine(int d) {
    auto &lines = m_out.DrawLines;
    for (size_t i = lines.size(); i-- > 0;) {
        lines[i].Top += d;
        if (lines[i].StartsLine) break;
    }
    baseline += d;
}

void TDVFormatter::selectFont(const TLineInfo &item) {
    // A style number that names no style (or a stray negative code) is drawn in style 0.
    const TFontInfo &font = m_style.StyleOrBase(item.StyleNumber);
    if (&font == m_font) return;
    // Only this formatter uses the canvas while it runs, so the font stays selected.
    m_canvas.SelectFont(font);
    m_metrics = m_canvas.Metrics();
    m_font = &font;
}

void TDVFormatter::placeSegment(int index, const TLineInfo &item, int pos, int seg, int w,
                                bool startsLine) {
    const int ls = m_lineSpace;
    const TDVFontMetrics fm = m_metrics;
    const int A = fm.Ascent, D = fm.Descent, E = fm.ExternalLeading;
    int top;
    if (startsLine) {
        x = item.Centered ? (TextWidth - w) / 2 : 0;
        top = baseline + descent + E;
        baseline += descent + E + A + ls;
        lineHeight = E + A + ls;
    } else {
        if (lineHeight < E + A + ls) {
            raiseLine(E + A + ls - lineHeight);
            lineHeight = E + A + ls;
        }
        top = baseline - A - ls;
    }
    const int drawLineIndex = static_cast<int>(m_out.DrawLines.size());
    TDrawLineInfo &dl = addDrawLine(index);
    dl.Left = x + SaD.LeftMarginPx;
    dl.Top = top;
    dl.Width = w;
    dl.Height = fm.Height;
    dl.Offset = pos + 1;
    dl.Length = static_cast<uint32_t>(seg);
    dl.StartsLine = startsLine;
    if (item.StyleNumber == 4 || item.StyleNumber == 5) {
        if (!m_out.Jumps.empty() && m_out.Jumps.back().ItemIndex != index) ++JumpCounter;
        m_out.Jumps.push_back(
            TJumpInfo{dl.Left, dl.Top, dl.Width, dl.Height, JumpCounter, drawLineIndex, index});
    }
    if (startsLine || descent < D) descent = D;
    x += w;
}

// A text item joins the line and would begin the next one with its first character:
// under the punctuation rule the break goes where the text of the line, taken as one, keeps
// it, as it would if the items were one. Walks back from the item's start through the text
// draw lines of the current line; the characters after the break found move down to begin a
// new line, and the item then goes on after them.
TDVFormatter::TPull TDVFormatter::pullBack(const TLineInfo &item) {
    auto &lines = m_out.DrawLines;
    if (lines.empty() || x <= 0 || item.Centered) return TPull::None;
    const TPunctTable &t = punctTable();
    const std::string_view own = m_doc.Text(item);
    unsigned after = codeAt(own.data(), static_cast<int>(own.size()), 0);
    int edge = x + SaD.LeftMarginPx; // where the draw line before must end to be on this line
    for (size_t k = lines.size(); k-- > 0;) {
        const TDrawLineInfo &dl = lines[k];
        const TLineInfo &it = m_items[static_cast<size_t>(dl.ItemIndex)];
        if (!it.IsText() || it.Centered || dl.Right() != edge || dl.Offset < 1) return TPull::None;
        const char *s = m_doc.Text(it).data() + (dl.Offset - 1);
        const int n = static_cast<int>(dl.Length);
        for (int b = n; b > 0;) {
            const int before = charStartBefore(s, b);
            const unsigned prev = codeAt(s, n, before);
            if (!t.Closing.test(after) && !t.Opening.test(prev)) {
                if (k + 1 == lines.size() && b == n) return TPull::AtStart;
                moveDown(k, b);
                return TPull::Moved;
            }
            after = prev;
            b = before;
        }
        // The line's first character: no break of the line keeps the rule.
        if (dl.StartsLine) return TPull::None;
        edge = dl.Left;
    }
    return TPull::None;
}

// Moves what follows byte b of draw line k (and the draw lines after it) to the start of a new
// line, with their jump records.
void TDVFormatter::moveDown(size_t k, int b) {
    auto &lines = m_out.DrawLines;
    struct Piece {
        int item, pos, length;
    };
    std::vector<Piece> pieces;
    TDrawLineInfo &cut = lines[k];
    if (b < static_cast<int>(cut.Length))
        pieces.push_back({cut.ItemIndex, cut.Offset - 1 + b, static_cast<int>(cut.Length) - b});
    for (size_t i = k + 1; i < lines.size(); ++i)
        pieces.push_back(
            {lines[i].ItemIndex, lines[i].Offset - 1, static_cast<int>(lines[i].Length)});
    if (b < static_cast<int>(cut.Length)) {
        const TLineInfo &it = m_items[static_cast<size_t>(cut.ItemIndex)];
        selectFont(it);
        cut.Width = m_canvas.TextWidth(m_doc.Text(it).data() + (cut.Offset - 1), b);
        cut.Length = static_cast<uint32_t>(b);
    }
    lines.resize(k + 1);
    // The moved links' jump records go and come again; the counter goes back to what it was
    // before the first of them, so that each link keeps its number.
    auto &jumps = m_out.Jumps;
    size_t keep = jumps.size();
    while (keep > 0 && jumps[keep - 1].DrawLineIndex > static_cast<int>(k))
        --keep;
    if (keep < jumps.size()) {
        const TJumpInfo &first = jumps[keep];
        const bool counted = keep > 0 && jumps[keep - 1].ItemIndex != first.ItemIndex;
        JumpCounter = first.JumpNumber - (counted ? 1 : 0);
        jumps.resize(keep);
    }
    if (!jumps.empty() && jumps.back().DrawLineIndex == static_cast<int>(k))
        jumps.back().Width = cut.Width;
    bool startsLine = true;
    for (const Piece &p : pieces) {
        const TLineInfo &it = m_items[static_cast<size_t>(p.item)];
        selectFont(it);
        const int w = m_canvas.TextWidth(m_doc.Text(it).data() + p.pos, p.length);
        placeSegment(p.item, it, p.pos, p.length, w, startsLine);
        startsLine = false;
    }
}

void TDVFormatter::formatText(int index, const TLineInfo &item) {
    const std::string_view itemText = m_doc.Text(item);
    const int len = static_cast<int>(itemText.size());
    if (len == 0) {
        const int h = SaD.ScaleY(m_style.Height);
        baseline += descent + h + 1 + m_lineSpace;
        descent = 1;
        lineHeight = h + 1 + m_lineSpace;
        x = 0;
        return;
    }
    selectFont(item);
    const char *text = itemText.data();
    bool startsLine = !item.JoinsPrevious;
    // Once per item: the characters moved down fit the new line with room to spare.
    bool mayPull = PunctBreak && !startsLine;
    // The item goes on at the next line unless the punctuation rule moves text down with it;
    // false when the rule keeps no break before it and the segment should stay as it is.
    const auto leaveLine = [&](bool fallback) {
        const TPull pull = mayPull ? pullBack(item) : TPull::None;
        mayPull = false;
        selectFont(item);
        if (pull == TPull::Moved) return true; // joins the moved characters
        if (pull == TPull::None && !fallback) return false;
        startsLine = true;
        return true;
    };
    int pos = 0;
    while (pos < len) {
        if (startsLine) x = 0;
        const char *rest = text + pos;
        const int remaining = len - pos;
        int fit = 0, fitWidth = 0;
        MyGetTextExtentExPoint(m_canvas, rest, remaining, TextWidth - x, fit, fitWidth);
        if (fit == 0) {
            // Text joining a full line goes on at the next line, as it would within one item;
            // forced onto the full line it would run past the text width.
            if (!startsLine && leaveLine(true)) continue;
            // A line always advances, by a whole character: half a character would turn the
            // rest of the line into other characters.
            fit = CharLength(rest, remaining, 0);
            fitWidth = -1;
        }
        int seg = fit, consumed = 0;
        if (fit < remaining) {
            const int r = MyStrRScan(rest, fit, ' ');
            if (r >= 0) {
                seg = r;
                consumed = 1;
            } else if (r == kScanNone && !startsLine) {
                if (leaveLine(true)) continue;
            }
        }
        if (PunctBreak && consumed == 0 && seg < remaining) {
            const int at = punctuationBreak(rest, remaining, seg, !startsLine && pos == 0);
            if (at > 0)
                seg = at;
            else if (leaveLine(false))
                continue;
        }
        const int w = seg == fit && fitWidth >= 0 ? fitWidth : m_canvas.TextWidth(rest, seg);
        placeSegment(index, item, pos, seg, w, startsLine);
        pos += seg + consumed;
        startsLine = true;
    }
}

// A missing character, picture, hot spot or bullet that begins a line of its own, height tall:
// the line starts below the last one's descent. Returns the top of the object's room.
int TDVFormatter::startObjectLine(int height) {
    x = 0;
    const int top = baseline + descent;
    baseline += descent + height;
    descent = 1;
    lineHeight = height;
    return top;
}

bool TDVFormatter::selectLineFont(int index) {
    if (m_font) return true;
    // Before the first text: the font of the text after the cell, looked for once.
    const int count = static_cast<int>(m_items.size());
    if (m_nextText <= index) {
        m_nextText = index + 1;
        while (m_nextText < count && !m_items[static_cast<size_t>(m_nextText)].IsText())
            ++m_nextText;
    }
    if (m_nextText >= count) return false;
    selectFont(m_items[static_cast<size_t>(m_nextText)]);
    return true;
}

void TDVFormatter::formatQz(int index, const TLineInfo &item) {
    const int w = SaD.ScaleX(m_style.Width);
    const int h = SaD.ScaleY(m_style.Height);
    const int ls = m_lineSpace;
    const bool stays = item.JoinsPrevious && x + w + 2 <= TextWidth;
    int top;
    if (stays) {
        top = baseline - (h + 1 + ls);
    } else if (selectLineFont(index)) {
        // A cell that begins a line begins it as a character of the text would, and stands on
        // its baseline as within a line: a line that starts with a rare character is as far
        // from the next as any other.
        const TDVFontMetrics &fm = m_metrics;
        x = 0;
        baseline += descent + fm.ExternalLeading + fm.Ascent + ls;
        descent = fm.Descent;
        lineHeight = fm.ExternalLeading + fm.Ascent + ls;
        top = baseline - (h + 1 + ls);
    } else {
        top = startObjectLine(h + 1 + ls);
    }
    TDrawLineInfo &dl = addDrawLine(index);
    dl.Width = w + 1;
    dl.Height = h + 1;
    dl.Left = std::max(0, x + 1 + SaD.LeftMarginPx);
    dl.Top = top + 1;
    // A cell that had to wrap begins its line, whatever it was added as: the walks back over a
    // line stop there.
    dl.StartsLine = !stays;
    x += w + 2;
}

void TDVFormatter::formatPicture(int index, const TLineInfo &item) {
    const platform::Picture *pic = item.Payload.Picture;
    const int w = SaD.ScaleX(pic ? pic->width() : 0);
    const int h = SaD.ScaleY(pic ? pic->height() : 0);
    const bool stays = item.JoinsPrevious && x + w + 2 <= TextWidth;
    int top;
    if (stays) {
        // The line height is the room above the baseline, and a picture needs h + 1 of it.
        // Counting the line space in as well would raise the line too little, or lift it, and
        // leave the picture standing above the line's top into the line before.
        if (lineHeight < h + 1) {
            // The line's first draw line keeps its place; the rest move down with the baseline.
            const int d = h + 1 - lineHeight;
            auto &lines = m_out.DrawLines;
            for (size_t i = lines.size(); i-- > 1;) {
                if (lines[i].StartsLine) break;
                lines[i].Top += d;
            }
            baseline += d;
            lineHeight = h + 1;
        }
        top = baseline - (h + 1);
    } else {
        // The baseline takes no line space here, so neither does the room above it.
        top = startObjectLine(h + 1);
    }
    TDrawLineInfo &dl = addDrawLine(index);
    dl.Width = w;
    dl.Height = h + 1;
    // A picture stands one left margin further right than text.
    dl.Left = std::max(0, x + 1 + SaD.LeftMarginPx) + SaD.LeftMarginPx;
    dl.Top = top + 1;
    dl.StartsLine = !stays;
    x += w + 2;
}

void TDVFormatter::formatImage(int index, const TLineInfo &item) {
    const TDVImageList *list = item.Payload.ImageList;
    const int w = SaD.ScaleX(list ? list->Width() : 0);
    const int h = SaD.ScaleY(list ? list->Height() : 0);
    const bool stays = item.JoinsPrevious && x + w + 2 <= TextWidth;
    int top;
    if (stays) {
        if (lineHeight < h + 1) {
            raiseLine(h + 1 - lineHeight);
            lineHeight = h + 1;
        }
        top = baseline - (h + 1);
    } else {
        top = startObjectLine(h + 1);
    }
    const int left = x + 1 + SaD.LeftMarginPx;
    if (item.StyleNumber == kindHotSpot) {
        m_out.Jumps.push_back(TJumpInfo{left, top + 1, w, h, JumpCounter,
                                        static_cast<int>(m_out.DrawLines.size()), index});
        ++JumpCounter;
    }
    TDrawLineInfo &dl = addDrawLine(index);
    dl.Left = left;
    dl.Top = top + 1;
    dl.Width = w + 1;
    dl.Height = h + 1;
    dl.StartsLine = !stays;
    x += w + 2;
}

void TDVFormatter::formatControl(int index, const TLineInfo &item) {
    const QSize size =
        ControlSize && item.Payload.Control ? ControlSize(item.Payload.Control) : QSize(0, 0);
    const int w = SaD.ScaleX(size.width());
    const int h = SaD.ScaleY(size.height());
    TDrawLineInfo &dl = addDrawLine(index);
    dl.Top = baseline + descent + 1;
    dl.Width = w;
    dl.Height = h + 1;
    dl.Left = (item.Centered ? std::max(0, (TextWidth - w) / 2) : 0) + SaD.LeftMarginPx;
    // It stands on a line of its own.
    dl.StartsLine = true;
    baseline += descent + h + 1;
    descent = 1;
    lineHeight = h + 1;
}

void TDVFormatter::formatBreak(int index, const TLineInfo &item) {
    const int half = MulDiv(5, SaD.DevicePpiY, SaD.ScreenPpiY);
    TDrawLineInfo &dl = addDrawLine(index);
    dl.Left = SaD.LeftMarginPx;
    dl.Top = baseline + descent;
    dl.Width = TextWidth;
    dl.Height = 2 * half + 1;
    dl.Length = static_cast<int32_t>(item.TextLength);
    // A rule stands on a line of its own.
    dl.StartsLine = true;
    baseline += descent + 2 * half + 1;
    descent = half;
    lineHeight = half;
}

} // namespace textview

namespace textview {

void AdjustJumpsCoords(TDVLayout &layout) {
    for (TJumpInfo &j : layout.Jumps) {
        const TDrawLineInfo &dl = layout.DrawLines[static_cast<size_t>(j.DrawLineIndex)];
        j.Left = dl.Left;
        j.Top = dl.Top;
    }
}

bool FormatDocument(const TDVDocument &doc, const TDVStyle &style, TDVMeasurer &canvas,
                    const TDVPageFormat &page, TDVLayout &layout, TDVFormatState &state,
                    TDVFormatMode mode) {
    // The margins are screen pixels and the text starts at the scaled left one: on a printer
    // the unscaled ones let every full line run past the text area's right edge.
    const int lm = MulDiv(page.LeftMargin, canvas.DevicePpiX(), canvas.ScreenPpiX());
    const int rm = MulDiv(page.RightMargin, canvas.DevicePpiX(), canvas.ScreenPpiX());
    int w = std::max(page.ClientWidth - lm - rm,
                     TDVFormatter::GetMaxPictureWidth(doc.Items(), page.ControlSize));
    if (w < page.MinTextWidth) w = page.MinTextWidth;
    const int oldTextWidth = state.TextWidth;
    state.TextWidth = (page.MaxTextWidth > 0 && page.MaxTextWidth < w) ? page.MaxTextWidth : w;
    state.ExtentWidth = w + lm + rm;
    if (mode == TDVFormatMode::Resized && state.TextWidth == oldTextWidth &&
        state.LastFormattedItem >= 0)
        return false;

    // A tail format continues below the layout it extends, unless there is none yet.
    const bool continuing = mode == TDVFormatMode::Tail && state.LastFormattedItem >= 0;
    if (!continuing) {
        layout.Clear();
        state.JumpCounter = 0;
    }
    TDVFormatter f(doc, style, canvas, layout);
    f.TextWidth = state.TextWidth;
    f.LineSpace = page.LineSpace;
    f.LeftMargin = page.LeftMargin;
    f.DisplayOptions = page.DisplayOptions;
    f.PunctBreak = page.PunctBreak;
    f.JumpCounter = state.JumpCounter;
    f.ControlSize = page.ControlSize;
    state.DocumentHeight = f.FormatItems(continuing ? state.LastFormattedItem + 1 : 0,
                                         continuing ? state.DocumentHeight : 0);
    state.JumpCounter = f.JumpCounter;
    state.SaD = f.SaD;
    state.LastFormattedItem = doc.Count() - 1;
    AdjustJumpsCoords(layout);
    return true;
}

} // namespace textview
