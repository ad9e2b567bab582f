// The JPEG form of a Tight rectangle, decoded with libjpeg straight from the
// connection.
#pragma once

#include <cstddef>
#include <vector>

#include "vncclient/encoding.h"
#include "vncclient/net_conn.h"
#include "vncclient/result.h"

namespace vncclient {

// Decodes the next n bytes of the connection as one JPEG image and appends
// the image's first `pixels` pixels, in its row order, to colors. All n bytes
// are consumed, whatever part of them libjpeg needed.
Status DecodeTightJpeg(Reader& r, size_t n, size_t pixels, std::vector<Color>& colors);

}  // namespace vncclient
