// The pixel work behind Blt and BltFast: copies with an optional source colour key and
// nearest-sample stretching, colour fills, and the pattern a restored surface starts with.
// Callers have checked the rectangles: non-empty and inside their buffers, both buffers in one format.
#pragma once
#include <cstdint>

#include "kitinternal.h"
#include "windows.h"

namespace kit::dd {

// Copies `src` of `from` onto `dest` of `to`. Different sizes stretch: destination column x takes
// source column src.left + ((x - dest.left) * srcWidth) / destWidth, rows alike. With `keyed`,
// source pixels of colour `key` are not copied (in XRGB the unused top byte is ignored). The two
// may be one buffer, the rectangles overlapping or not.
void copyPixels(const PixelBuffer& to, const RECT& dest, const PixelBuffer& from, const RECT& src, bool keyed,
                std::uint32_t key);

// Fills `dest` with one pixel value (the low 16 bits in 5-6-5).
void fillPixels(const PixelBuffer& to, const RECT& dest, std::uint32_t colour);

// A loud checkerboard: what a restored surface holds until its owner draws it again.
void fillJunk(const PixelBuffer& to);

}  // namespace kit::dd
