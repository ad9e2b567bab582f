// The mouse cursor's shape, taken over from the server's rich cursor.
#pragma once

#include <cstdint>
#include <vector>

#include "vncclient/encoding.h"

// The monochrome data plane of a w x h shape with its mask (both in rows of
// (w + 7) / 8 bytes, leftmost pixel in the most significant bit): a bit is
// set where the pixel is dark (red below 128) and visible. Outside the mask
// it stays clear, since SDL draws data without mask as black, not clear.
std::vector<uint8_t> cursorDataPlane(const std::vector<vncclient::Color>& colors,
                                     const std::vector<uint8_t>& mask, uint16_t w, uint16_t h);

// Makes the shape the window's cursor with its hot spot at (hotX, hotY), and
// frees the cursor it replaces. A shape SDL refuses, or one whose lists are
// too short for its size, leaves the current cursor in place.
void setCursorShape(const std::vector<vncclient::Color>& colors, const std::vector<uint8_t>& mask,
                    uint16_t hotX, uint16_t hotY, uint16_t w, uint16_t h);
