#pragma once
// The plain data of a text view: its document items and the layout that formatting makes from
// them. Painting, hit testing, selection, export and printing all read these same lists.
//
// Every index and offset is 32-bit, so neither the number of items nor the length of one text
// item wraps around.

#include "dvdocument.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace textview {

// One drawn segment or object. The segment's bytes are not copied: they are bytes
// [Offset - 1, Offset - 1 + Length) of the item's text, which keeps a formatted document small.
struct TDrawLineInfo {
    int32_t Left = 0; // document coordinates of the device, left margin included
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t ItemIndex = 0;
    int32_t Offset = 0; // 1-based start in the item's Text for text segments, 0 otherwise
    // Bytes of the segment; a break's item text length. 31 bits hold every length a signed
    // 32-bit count could, and the flag beside them keeps a book's draw lines at 28 bytes.
    uint32_t Length : 31 = 0;
    bool StartsLine : 1 = false;

    std::string_view Text(const TDVDocument &doc) const {
        const std::string_view t = doc.ItemText(ItemIndex);
        const size_t from = Offset > 0 ? static_cast<size_t>(Offset - 1) : 0;
        return t.substr(std::min(from, t.size()), static_cast<size_t>(Length));
    }
    int32_t Right() const { return Left + Width; }
    int32_t Bottom() const { return Top + Height; }
};
static_assert(sizeof(TDrawLineInfo) == 28, "a draw line per segment of a book: keep it small");

// One link segment (a text item in style 4 or 5) or hot spot.
struct TJumpInfo {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t JumpNumber = 0;
    int32_t DrawLineIndex = 0;
    int32_t ItemIndex = 0;

    // The whole text of the link item, not just this segment.
    std::string_view Text(const TDVDocument &doc) const { return doc.ItemText(ItemIndex); }
};

struct TCPInfo {
    int32_t Y = 0; // document y: the top of the line after the check point
    int32_t ItemIndex = -1;
};

// An entry of CheckPoints: the check point's name with its position.
struct TCheckPoint {
    std::string Name;
    TCPInfo Info;
};

// Rounds a * b / c to the nearest integer, halves away from zero, without overflow in between;
// -1 for c = 0 or a result beyond 32 bits.
int MulDiv(int a, int b, int c);

struct TScreenAndDevice {
    int ScreenPpiX = 96;
    int ScreenPpiY = 96;
    int DevicePpiX = 96;
    int DevicePpiY = 96;
    int LeftMarginPx = 0;

    int ScaleX(int v) const { return MulDiv(v, DevicePpiX, ScreenPpiX); }
    int ScaleY(int v) const { return MulDiv(v, DevicePpiY, ScreenPpiY); }
};

// Bits of a view's DisplayOptions: which kinds of object formatting lays out.
enum : unsigned { dvdoImages = 1, dvdoComponents = 2, dvdoBullets = 4 };
constexpr unsigned dvdoAll = dvdoImages | dvdoComponents | dvdoBullets;

// The three lists formatting fills.
struct TDVLayout {
    std::vector<TDrawLineInfo> DrawLines;
    std::vector<TJumpInfo> Jumps;
    std::vector<TCheckPoint> CheckPoints;

    void Clear() {
        DrawLines.clear();
        Jumps.clear();
        CheckPoints.clear();
    }
    // Heap bytes held by the lists (capacity, not size), for the memory figures of the bench.
    size_t MemoryBytes() const;
    // The jump number formatting gave the link item itemIndex; -1 when it has no jump record.
    // Jumps are in item order, so this is a binary search.
    int JumpNumberOf(int itemIndex) const;
};

// The one search over draw lines ordered by Top: the index of the first draw line from index
// `from` whose Top reaches y (Top >= y, or Top > y when strict), lines.size() when none does;
// never below from. Within a visual line Tops may differ a little (pictures of a raised line),
// which only moves the answer within that line.
size_t FirstDrawLineReaching(const std::vector<TDrawLineInfo> &lines, size_t from, int y,
                             bool strict);

// Modes of GetDrawLineNo.
enum : int { dlnFirstVisible = 1, dlnLastVisible = 3 };

// The draw line for a document y over draw lines ordered by Top. The first-visible mode steps
// back two visual lines so that tall objects reaching into the region from above are drawn.
int GetDrawLineNo(const std::vector<TDrawLineInfo> &lines, int y, int mode);

} // namespace textview
