// The JPEG form of a Tight rectangle, decoded with libjpeg straight from the
// connection.
#pragma once

#include <cstddef>
#include <span>

#include "vncclient/encoding.h"
#include "vncclient/net_conn.h"
#include "vncclient/result.h"

namespace vncclient {

// Decodes the next n bytes of the connection as one JPEG image and fills
// colors with the image's first colors.size() pixels in its row order. All n
// bytes are consumed, whatever part of them libjpeg needed.
Status DecodeTightJpeg(Reader& r, size_t n, std::span<Color> colors);

}  // namespace vncclient
