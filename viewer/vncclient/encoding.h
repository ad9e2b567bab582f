// The decoder interface and the records in which rectangles and their
// decoded pixels travel from the reader to the renderer.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include "vncclient/net_conn.h"
#include "vncclient/result.h"

namespace vncclient {

class ClientConn;

// Plain bytes without default member values, so that lists of them are
// cleared and copied as whole blocks of memory rather than one by one.
// Color{} is black.
struct Color {
  uint8_t R, G, B;
};
static_assert(sizeof(Color) == 3 && std::is_trivial_v<Color>);

struct ColorAlpha {
  uint8_t R, G, B, A;
};
static_assert(sizeof(ColorAlpha) == 4 && std::is_trivial_v<ColorAlpha>);

class Encoding;

struct Rectangle {
  uint16_t X = 0, Y = 0, Width = 0, Height = 0;
  std::unique_ptr<Encoding> Enc;  // the decoder's result for this rectangle
};

// Encoding is one rectangle encoding or pseudo-encoding. The announced object
// lives in the connection's Encs; Read returns a new object of the same kind
// that carries only this rectangle's decoded data.
class Encoding {
 public:
  virtual ~Encoding() = default;
  virtual Result<std::unique_ptr<Encoding>> Read(ClientConn& conn, const Rectangle& rect,
                                                 Reader& r) = 0;
  virtual int Size() const = 0;
  virtual int32_t Type() const = 0;
};

}  // namespace vncclient
