/*
 * Turns an image into a two-colour GIF in memory, keeping only whether each pixel is fully
 * transparent. The library hands its output to appendToString, which collects it in a local string
 * reached through UserData. The parts are written in the order the format demands: screen,
 * transparency extension, image descriptor, rows. After a failure ok skips the remaining writes,
 * and the caller gets an empty string.
 */
#include "build_gif.h"

#include <gif_lib.h>

#include <memory>
#include <vector>

namespace buildtool {

namespace {

int appendToString(GifFileType *gif, const GifByteType *bytes, int length) {
    static_cast<std::string *>(gif->UserData)
        ->append(reinterpret_cast<const char *>(bytes), static_cast<size_t>(length));
    return length;
}

struct MapDeleter {
    void operator()(ColorMapObject *map) const { GifFreeMapObject(map); }
};

} // namespace

std::string encodeMaskGif(const QImage &image) {
    if (image.isNull()) return {};
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int w = argb.width(), h = argb.height();

    // Index 0 is the transparent colour; white, so that a viewer ignoring transparency still
    // shows the character black on white.
    const GifColorType colours[2] = {{255, 255, 255}, {0, 0, 0}};
    std::unique_ptr<ColorMapObject, MapDeleter> map(GifMakeMapObject(2, colours));
    if (!map) return {};

    std::string out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, appendToString, &error);
    if (!gif) return {};
    // The transparency extension exists only in GIF89a, and the version has to be set before the
    // screen descriptor writes the header.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, w, h, 1, 0, map.get()) == GIF_OK;

    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.UserInputFlag = false;
    gcb.DelayTime = 0;
    gcb.TransparentColor = 0;
    GifByteType extension[4];
    const size_t extLength = EGifGCBToExtension(&gcb, extension);
    ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extLength),
                                extension) == GIF_OK;
    ok = ok && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;

    std::vector<GifPixelType> line(static_cast<size_t>(w));
    for (int y = 0; ok && y < h; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        // Alpha 0 gives index 0 and 1 to 255 give index 1, so a faint edge pixel becomes full
        // black.
        for (int x = 0; x < w; ++x)
            line[static_cast<size_t>(x)] = qAlpha(row[x]) > 0 ? 1 : 0;
        ok = EGifPutLine(gif, line.data(), w) == GIF_OK;
    }
    // Closing runs after a failed step too, as it frees gif. It also writes the trailer, so out is
    // complete only now.
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    return ok ? out : std::string();
}

} // namespace buildtool
