#pragma once
// The plain data of a text view: its document items and the layout that formatting makes from
// them. Painting, hit testing, selection, export and printing all read these same lists.
//
// Every index and offset is 32-bit, so neither the number of items nor the length of one text
// item wraps around.

#include <QImage>
#include <QSize>

#include <cstdint>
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

// Pictures for hot spots and bullets, all of one size. Never freed by a view.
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

struct TLineInfo {
    std::string Text;
    int32_t StyleNumber = 0;
    // Image index of a hot spot or bullet; the jump number of a link item after formatting.
    int32_t ImageIndex = 0;
    bool JoinsPrevious = false;
    bool Centered = false;
    TDVPayload Payload;

    bool IsText() const { return StyleNumber >= 0 || StyleNumber < kindQz; }
};

// One drawn segment or object. The segment's bytes are not copied: they are bytes
// [Offset - 1, Offset - 1 + Length) of the item's Text, which keeps a formatted document small.
struct TDrawLineInfo {
    int32_t Left = 0; // document coordinates of the device, left margin included
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t ItemIndex = 0;
    int32_t Offset = 0; // 1-based start in the item's Text for text segments, 0 otherwise
    int32_t Length = 0; // bytes of the segment; a break's item text length
    bool StartsLine = false;

    std::string_view Text(const std::vector<TLineInfo> &items) const {
        const std::string &t = items[static_cast<size_t>(ItemIndex)].Text;
        const size_t from = Offset > 0 ? static_cast<size_t>(Offset - 1) : 0;
        return std::string_view(t).substr(std::min(from, t.size()), static_cast<size_t>(Length));
    }
    int32_t Right() const { return Left + Width; }
    int32_t Bottom() const { return Top + Height; }
};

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
    const std::string &Text(const std::vector<TLineInfo> &items) const {
        return items[static_cast<size_t>(ItemIndex)].Text;
    }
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
};

// Modes of GetDrawLineNo.
enum : int { dlnFirstVisible = 1, dlnLastVisible = 3 };

// The draw line for a document y over draw lines ordered by Top. The first-visible mode steps
// back two visual lines so that tall objects reaching into the region from above are drawn.
int GetDrawLineNo(const std::vector<TDrawLineInfo> &lines, int y, int mode);

} // namespace textview
