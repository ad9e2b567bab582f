// The decoder interface and the records in which rectangles and their
// decoded pixels travel from the reader to the renderer.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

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

// Pixels as indices into a palette of at most 256 colours, one byte a pixel,
// in row order. Every index is within the palette.
struct IndexedPixels {
  std::vector<Color> Palette;
  std::vector<uint8_t> Indices;
};

// A picture of 32-bit pixels whose components take 8 bits each at the given
// shifts: the window's own picture, for data that are decoded only as they
// are drawn.
struct Canvas32 {
  uint8_t* Pixels = nullptr;
  size_t Pitch = 0;  // bytes from one row to the next
  int RShift = 0, GShift = 8, BShift = 16;
  uint32_t Opaque = 0;  // bits set in every pixel

  uint32_t* Row(size_t y, size_t x = 0) const {
    return reinterpret_cast<uint32_t*>(Pixels + y * Pitch) + x;
  }
  uint32_t Map(Color c) const {
    return uint32_t{c.R} << RShift | uint32_t{c.G} << GShift | uint32_t{c.B} << BShift | Opaque;
  }
};

struct Rectangle;

// Data kept as compact as they came, checked as far as reading can check
// them, that decode themselves into a picture when drawn.
class Painting {
 public:
  virtual ~Painting() = default;
  // Paints the rectangle into the canvas at (rect.X, rect.Y); the whole
  // rectangle lies inside the canvas. A failure leaves the part painted.
  virtual Status PaintInto(const Rectangle& rect, const Canvas32& canvas) const = 0;
};

class Encoding;

struct Rectangle {
  uint16_t X = 0, Y = 0, Width = 0, Height = 0;
  std::unique_ptr<Encoding> Enc;  // the decoder's result for this rectangle
};

// What a decoded rectangle hands its data to, by what the data are.
class RectangleHandler {
 public:
  virtual ~RectangleHandler() = default;
  virtual void Pixels(const Rectangle& rect, const std::vector<Color>& colors) = 0;
  virtual void Pixels(const Rectangle& rect, const std::vector<ColorAlpha>& colors) = 0;
  virtual void Pixels(const Rectangle& rect, const IndexedPixels& pixels) = 0;
  virtual void Paint(const Rectangle& rect, const Painting& painting) = 0;
  // Every pixel of the rectangle in one colour.
  virtual void Fill(const Rectangle& rect, Color color) = 0;
  virtual void CursorShape(const Rectangle& rect, const std::vector<Color>& colors,
                           const std::vector<uint8_t>& mask) = 0;
  // The desktop's new size: the rectangle's width and height.
  virtual void DesktopSize(const Rectangle& rect) = 0;
  // A new desktop name.
  virtual void DesktopChange(const Rectangle& rect) = 0;
  // A kind that carries nothing a handler knows, such as a level.
  virtual void Unknown(const Encoding& enc) = 0;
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
  // Hands the rectangle's decoded data to the handler.
  virtual void HandTo(RectangleHandler& handler, const Rectangle& rect) const {
    (void)rect;
    handler.Unknown(*this);
  }
};

}  // namespace vncclient
