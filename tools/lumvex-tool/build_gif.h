#pragma once
// GIF encoding for the pictures the builder puts into qz.dat.

#include <QImage>

#include <string>

namespace buildtool {

// Encodes an image as a two-colour GIF89a: pixels with any coverage (alpha above 0) become
// black, the rest the transparent colour, so the picture sits on whatever background the
// reading window paints. Empty on an encoder failure.
std::string encodeMaskGif(const QImage &image);

} // namespace buildtool
