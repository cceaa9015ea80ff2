// Selection: its bounds, its text, the clipboard, and positions under the mouse.
#include "docview.h"

#include "dvrarechar.h"

#include "platform/codepage.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

namespace textview {

namespace {

int textLength(std::string_view t) {
    return static_cast<int>(t.size());
}

// Up to n bytes of s from 1-based position p; nothing when n < 0.
void appendBytes(std::string &out, std::string_view s, int p, int n) {
    if (n <= 0) return;
    p = std::max(p, 1);
    if (p > textLength(s)) return;
    out.append(s.substr(static_cast<size_t>(p - 1), static_cast<size_t>(n)));
}

// The characters of t from the start: each character's first byte index and length, so that the
// trail byte of a two-byte character is never taken for a character of its own.
std::vector<std::pair<int, int>> charactersOf(std::string_view t) {
    std::vector<std::pair<int, int>> chars;
    const int n = textLength(t);
    for (int i = 0; i < n;) {
        const int len = CharLength(t.data(), n, i);
        chars.emplace_back(i, len);
        i += len;
    }
    return chars;
}

bool isDelimiter(std::string_view ch, std::string_view delimiters) {
    for (const auto &[i, len] : charactersOf(delimiters))
        if (delimiters.substr(static_cast<size_t>(i), static_cast<size_t>(len)) == ch) return true;
    return false;
}

// A missing character's name, and where it stands when a font draws it as its character.
void appendQz(std::string &out, const TLineInfo &item, std::string_view name,
              std::vector<TSelRareChar> *rare) {
    if (rare && QzCodePoint(item) != 0)
        rare->push_back({out.size(), name.size(), QzCodePoint(item)});
    out += name;
}

} // namespace

void TDocView::SetSelText(int startDrawLine, int endDrawLine, int startPos, int endPos) {
    SelStartNo = startDrawLine;
    SelEndNo = endDrawLine;
    SelStartOffs = startPos;
    SelEndOffs = endPos;
    viewport()->update();
}

void TDocView::SelectAll() {
    const auto &lines = DrawLines();
    if (lines.empty()) return;
    const int last = static_cast<int>(lines.size()) - 1;
    const TDrawLineInfo &dl = lines.back();
    const bool text = Items()[static_cast<size_t>(dl.ItemIndex)].IsText();
    SelStartNo = 0;
    SelStartOffs = 0;
    SelEndNo = last;
    SelEndOffs = text ? dl.Length + 1 : 0;
    viewport()->update();
    if (OnSelect) OnSelect(this);
}

void TDocView::GetSelBounds(int &startNo, int &endNo, int &startOffs, int &endOffs) const {
    const TDVSelBounds b = OrderedSelection(m_view.Viewport, static_cast<int>(DrawLines().size()));
    startNo = b.StartNo;
    endNo = b.EndNo;
    startOffs = b.StartOffs;
    endOffs = b.EndOffs;
}

bool TDocView::SelectionExists() const {
    int s, e, so, eo;
    GetSelBounds(s, e, so, eo);
    if (s == -1 || e == -1) return false;
    return !(s == e && so == eo);
}

void TDocView::StoreSelBounds(int &startItem, int &endItem, int &startPos, int &endPos) const {
    int s, e, so, eo;
    GetSelBounds(s, e, so, eo);
    if (s == -1 || e == -1) return;
    auto toItem = [&](int no, int offs, int &item, int &pos) {
        const TDrawLineInfo &dl = DrawLines()[static_cast<size_t>(no)];
        item = dl.ItemIndex;
        pos = Items()[static_cast<size_t>(dl.ItemIndex)].IsText() ? offs + dl.Offset - 1 : offs;
    };
    toItem(s, so, startItem, startPos);
    toItem(e, eo, endItem, endPos);
}

void TDocView::RestoreSelBounds(int startItem, int endItem, int startPos, int endPos) {
    if (startItem == -1) return;
    const auto &lines = DrawLines();
    const auto &items = Items();
    const int count = static_cast<int>(lines.size());
    auto restore = [&](int item, int p, int &no, int &offs) {
        no = -1;
        offs = 0;
        if (item < 0 || item >= static_cast<int>(items.size())) return;
        const TLineInfo &it = items[static_cast<size_t>(item)];
        int first = -1, last = -1;
        for (int k = 0; k < count; ++k) {
            if (lines[static_cast<size_t>(k)].ItemIndex != item) continue;
            if (first == -1) first = k;
            last = k;
        }
        auto place = [&](int k) {
            const TDrawLineInfo &dl = lines[static_cast<size_t>(k)];
            no = k;
            offs = std::clamp(p - dl.Offset + 1, 0, dl.Length + 1);
        };
        if (first == -1) {
            // The item has no draw line (an object left out by the display options): the bound
            // moves to the start of what follows it, or to the end of the document.
            for (int k = 0; k < count; ++k)
                if (lines[static_cast<size_t>(k)].ItemIndex > item) {
                    no = k;
                    offs =
                        items[static_cast<size_t>(lines[static_cast<size_t>(k)].ItemIndex)].IsText()
                            ? 1
                            : 0;
                    return;
                }
            if (count > 0) {
                no = count - 1;
                const TDrawLineInfo &dl = lines.back();
                offs = items[static_cast<size_t>(dl.ItemIndex)].IsText() ? dl.Length + 1 : 1;
            }
            return;
        }
        if (!it.IsText()) {
            no = first;
            offs = p;
            return;
        }
        for (int k = first; k <= last; ++k) {
            const TDrawLineInfo &dl = lines[static_cast<size_t>(k)];
            if (dl.ItemIndex != item) continue;
            if ((dl.Offset <= p && p < dl.Offset + dl.Length) ||
                (p > static_cast<int>(it.TextLength) && k == last) ||
                (p < dl.Offset && k == first)) {
                place(k);
                return;
            }
        }
        // The position of a space consumed at a line break (or the end of a segment that a
        // consumed space follows) lies in no segment: it goes to the start of the next one.
        for (int k = first; k <= last; ++k) {
            const TDrawLineInfo &dl = lines[static_cast<size_t>(k)];
            if (dl.ItemIndex == item && dl.Offset > p) {
                no = k;
                offs = 1;
                return;
            }
        }
        place(last);
    };
    restore(startItem, startPos, SelStartNo, SelStartOffs);
    restore(endItem, endPos, SelEndNo, SelEndOffs);
    if (SelStartNo == -1 || SelEndNo == -1) {
        SelStartNo = SelEndNo = -1;
        SelStartOffs = SelEndOffs = 0;
    }
}

std::string TDocView::GetSelText() const {
    return selText(nullptr);
}

std::string TDocView::selText(std::vector<TSelRareChar> *rare) const {
    if (!SelectionExists()) return {};
    int si = -1, ei = -1, sp = 0, ep = 0;
    StoreSelBounds(si, ei, sp, ep);
    const auto &items = Items();
    std::string out;
    // Position 0 of a text draw line is its start, like position 1.
    const int from = std::max(sp, 1);
    const TDVDocument &doc = Document();
    const TLineInfo &first = items[static_cast<size_t>(si)];
    const std::string_view firstText = doc.Text(first);
    if (si == ei) {
        if (first.IsText()) appendBytes(out, firstText, from, ep - from);
        return out;
    }
    if (first.IsText())
        appendBytes(out, firstText, from, textLength(firstText));
    else if (first.StyleNumber == kindQz && sp < 1) // not when the selection starts after it
        appendQz(out, first, firstText, rare);
    for (int i = si + 1; i <= ei; ++i) {
        const TLineInfo &it = items[static_cast<size_t>(i)];
        const std::string_view t = doc.Text(it);
        if (it.StyleNumber != kindCheckPoint && !it.JoinsPrevious) out += "\r\n";
        if (it.IsText())
            appendBytes(out, t, 1, i == ei ? ep - 1 : textLength(t));
        else if (it.StyleNumber == kindQz && (i < ei || ep >= 1)) // not when it ends before it
            appendQz(out, it, t, rare);
    }
    return out;
}

void TDocView::CopyText() {
    if (!SelectionExists()) return;
    if (QClipboard *cb = QGuiApplication::clipboard()) {
        // A rare character drawn from a font goes out as that character, not as its name.
        std::vector<TSelRareChar> rare;
        const std::string bytes = selText(&rare);
        QString text;
        size_t from = 0;
        for (const TSelRareChar &r : rare) {
            text += platform::toQString(std::string_view(bytes).substr(from, r.At - from));
            text += QString::fromUcs4(&r.CodePoint, 1);
            from = r.At + r.Length;
        }
        text += platform::toQString(std::string_view(bytes).substr(from));
        cb->clear();
        cb->setText(text);
        // On X a copied text is also the primary selection, which a middle click pastes.
        if (cb->supportsSelection()) cb->setText(text, QClipboard::Selection);
    }
}

void TDocView::FindItemForSel(int x, int y, int &drawLine, int &pos) const {
    const auto &lines = DrawLines();
    const auto &items = Items();
    const int count = static_cast<int>(lines.size());
    drawLine = -1;
    pos = 0;
    if (count == 0) return;
    auto isText = [&](int k) {
        return items[static_cast<size_t>(lines[static_cast<size_t>(k)].ItemIndex)].IsText();
    };
    int m = 0;
    // The last draw line from index 1 whose Top is not below y; 0 when there is none.
    if (count > 1 && y >= lines[0].Bottom())
        m = static_cast<int>(FirstDrawLineReaching(lines, 1, y, true)) - 1;
    const TDrawLineInfo &mid = lines[static_cast<size_t>(m)];
    int first = m, last = m;
    while (first > 0 && lines[static_cast<size_t>(first - 1)].Bottom() > mid.Top)
        --first;
    while (last + 1 < count && lines[static_cast<size_t>(last + 1)].Top < mid.Bottom())
        ++last;
    QRect box(mid.Left, mid.Top, mid.Width, mid.Height);
    for (int k = first; k <= last; ++k) {
        const TDrawLineInfo &dl = lines[static_cast<size_t>(k)];
        box |= QRect(dl.Left, dl.Top, dl.Width, dl.Height);
    }
    const int boxRight = box.left() + box.width(), boxBottom = box.top() + box.height();
    // Above or below the row decides before left or right: a point below the document's end
    // at the left margin still selects through the end.
    const bool before = y < box.top() || (y <= boxBottom && x < box.left());
    if (before) {
        drawLine = first;
        pos = isText(first) ? 1 : 0;
        return;
    }
    if (y > boxBottom || x > boxRight) {
        if (last + 1 >= count) {
            drawLine = count - 1;
            pos = isText(count - 1) ? lines.back().Length + 1 : 1;
        } else {
            drawLine = last + 1;
            pos = isText(last + 1) ? 1 : 0;
        }
        return;
    }
    // Inside the box: the draw line under x, or, in a gap no draw line covers, the nearest one
    // of the row with the position at its nearer end.
    int nearest = -1, distance = 0;
    for (int k = first; k <= last; ++k) {
        const TDrawLineInfo &dl = lines[static_cast<size_t>(k)];
        if (dl.Left <= x && x <= dl.Right()) {
            drawLine = k;
        } else {
            const int d = x < dl.Left ? dl.Left - x : x - dl.Right();
            if (nearest == -1 || d < distance) nearest = k, distance = d;
        }
    }
    if (drawLine == -1) {
        const TDrawLineInfo &dl = lines[static_cast<size_t>(nearest)];
        drawLine = nearest;
        if (x < dl.Left)
            pos = isText(nearest) ? 1 : 0;
        else
            pos = isText(nearest) ? dl.Length + 1 : 1;
        return;
    }
    const TDrawLineInfo &dl = lines[static_cast<size_t>(drawLine)];
    if (!isText(drawLine)) {
        pos = 1;
        return;
    }
    const std::string_view t = dl.Text(Document());
    int fit = 0, fitWidth = 0;
    if (m_style) {
        m_measurer->SelectFont(
            m_style->StyleOrBase(items[static_cast<size_t>(dl.ItemIndex)].StyleNumber));
        MyGetTextExtentExPoint(*m_measurer, t.data(), textLength(t), x - dl.Left, fit, fitWidth);
    }
    pos = std::min(1 + fit, textLength(t));
    if (!t.empty()) pos = std::max(pos, 1);
}

int TDocView::FindItemAtPos(int x, int y) const {
    const auto &lines = DrawLines();
    const int count = static_cast<int>(lines.size());
    if (count == 0) return -1;
    auto contains = [&](int k) {
        const TDrawLineInfo &dl = lines[static_cast<size_t>(k)];
        return dl.Left <= x && x < dl.Right() && dl.Top <= y && y < dl.Bottom();
    };
    if (contains(0)) return 0;
    if (count == 1) return -1;
    // The last draw line from index 1 whose Top is not below y, else draw line 1.
    int k = std::max(1, static_cast<int>(FirstDrawLineReaching(lines, 1, y, true)) - 1);
    while (k > 0 && lines[static_cast<size_t>(k - 1)].Bottom() > lines[static_cast<size_t>(k)].Top)
        --k;
    for (int row = 0; row < 2 && k < count; ++row) {
        const TDrawLineInfo &rowFirst = lines[static_cast<size_t>(k)];
        int end = k;
        while (end < count && lines[static_cast<size_t>(end)].Top < rowFirst.Top + rowFirst.Height)
            ++end;
        end = std::max(end, k + 1);
        for (int j = k; j < end; ++j)
            if (contains(j)) return j;
        k = end;
    }
    return -1;
}

bool TDocView::FindClickedWord(std::string &word, int &style) const {
    const int x = LastMouseX + HPos();
    const int k = FindItemAtPos(x, LastMouseY + documentY0());
    if (k == -1) return false;
    const TDrawLineInfo &dl = DrawLines()[static_cast<size_t>(k)];
    const TLineInfo &item = Items()[static_cast<size_t>(dl.ItemIndex)];
    const std::string_view t = dl.Text(Document());
    word = std::string(t);
    style = item.StyleNumber;
    if (!item.IsText() || t.empty()) return true;
    int fit = 0, fitWidth = 0;
    if (m_style) {
        m_measurer->SelectFont(m_style->StyleOrBase(item.StyleNumber));
        MyGetTextExtentExPoint(*m_measurer, t.data(), textLength(t), x - dl.Left, fit, fitWidth);
    }
    const int clicked = std::min(fit, textLength(t) - 1); // 0-based byte
    // Delimiters are whole characters: a two-byte character is never split by one whose trail
    // byte happens to equal an ASCII delimiter.
    const auto chars = charactersOf(t);
    size_t c = 0;
    while (c + 1 < chars.size() && chars[c + 1].first <= clicked)
        ++c;
    auto delimiterAt = [&](size_t i) {
        return isDelimiter(
            t.substr(static_cast<size_t>(chars[i].first), static_cast<size_t>(chars[i].second)),
            Delimiters);
    };
    if (delimiterAt(c)) {
        word.clear();
        return true;
    }
    size_t from = c, to = c;
    while (from > 0 && !delimiterAt(from - 1))
        --from;
    while (to + 1 < chars.size() && !delimiterAt(to + 1))
        ++to;
    const int begin = chars[from].first;
    const int end = chars[to].first + chars[to].second;
    word = std::string(t.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
    return true;
}

int TDocView::JumpAt(int x, int y) const {
    const int y0 = documentY0();
    const auto &jumps = Jumps();
    for (size_t i = 0; i < jumps.size(); ++i) {
        const TJumpInfo &j = jumps[i];
        if (j.Left - HPos() <= x && x <= j.Left + j.Width - HPos() && j.Top - y0 <= y &&
            y <= j.Top + j.Height - y0)
            return static_cast<int>(i);
    }
    return -1;
}

void TDocView::InvalidateJumpRect(int jumpNo) {
    if (!m_style || m_style->FullRedraw) {
        viewport()->repaint();
        return;
    }
    QRegion region;
    const int y0 = documentY0();
    for (const TJumpInfo &j : Jumps())
        if (j.JumpNumber == jumpNo)
            region += QRect(j.Left - 5 - HPos(), j.Top - 5 - y0, j.Width + 10, j.Height + 10);
    region &= viewport()->rect();
    if (!region.isEmpty()) viewport()->repaint(region);
}

} // namespace textview
