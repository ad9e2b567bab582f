// Rows of 32-bit canvas pixels from colours: the inner loops of drawing,
// four pixels a step where the processor allows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vncclient/encoding.h"

namespace vncclient {

// n colours, three bytes each in R G B order, into n pixels of the canvas.
void PaintColors(const Canvas32& canvas, uint32_t* dst, const uint8_t* rgb, size_t n);

// n pixels of one value.
void PaintRun(uint32_t* dst, size_t n, uint32_t value);

// rows x n pixels of one value, rows pitch bytes apart. A large area is
// written past the caches: nothing here reads it again, and the X server
// reads it from memory anyway.
void PaintArea(uint32_t* dst, size_t pitch, size_t rows, size_t n, uint32_t value);

}  // namespace vncclient
