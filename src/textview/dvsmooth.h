#pragma once
// The smooth display: a small blur over a painted region, the anti-aliased look of the reading
// windows.

class QImage;

namespace textview {

// Each colour byte becomes (up + down + left + 4 * centre + right) / 8, in bands of 30 rows. A
// neighbour outside the row or the band is the pixel itself, so band and region edges are blurred
// only along the row. Nothing happens to a bitmap smaller than 4 pixels in both directions, or
// when the band buffers cannot be had.
void SmoothCanvas(QImage &bitmap);

} // namespace textview
