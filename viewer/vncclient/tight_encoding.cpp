#include "vncclient/tight_encoding.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "vncclient/client.h"
#include "vncclient/color_rows.h"
#include "vncclient/pixel_format.h"
#include "vncclient/tight_jpeg.h"

namespace vncclient {

namespace {

constexpr size_t kMaxWidth = 4096;
constexpr size_t kMinCompressed = 12;  // shorter data are sent as they are

std::string binaryDigits(unsigned value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), char('0' + (value & 1)));
    value >>= 1;
  } while (value != 0);
  return digits;
}

bool tightFormat(const PixelFormat& pf) {
  return pf.BPP == 32 && pf.Depth == 24 && pf.TrueColor && pf.RedMax == 255 && pf.GreenMax == 255 &&
         pf.BlueMax == 255;
}

// Data read straight from the connection and cut short end with "EOF", however
// much of them arrived.
Status readStraight(Reader& r, uint8_t* dst, size_t n) {
  if (Status st = r.ReadFull(dst, n); !st) {
    if (st.error().kind == ErrorKind::EndOfStream) return ErrEOF();
    return st;
  }
  return {};
}

// Each byte of a two-colour row as its eight indices, the first pixel in the
// high bit.
struct BitIndices {
  std::array<std::array<uint8_t, 8>, 256> of{};
  constexpr BitIndices() {
    for (unsigned b = 0; b < 256; ++b) {
      for (unsigned k = 0; k < 8; ++k) of[b][k] = (b >> (7 - k)) & 1;
    }
  }
};
constexpr BitIndices kBitIndices;

// One row of width pixels, a bit each.
void expandBits(const uint8_t* bits, size_t width, uint8_t* indices) {
  size_t x = 0;
  for (; x + 8 <= width; x += 8) std::memcpy(indices + x, kBitIndices.of[bits[x / 8]].data(), 8);
  if (x < width) std::memcpy(indices + x, kBitIndices.of[bits[x / 8]].data(), width - x);
}

// Rebuilds one row of the gradient filter in place: each component is its
// filtered value plus left + above - upper-left of the rebuilt neighbours,
// clamped to 0..255. up is the rebuilt row above, null for the first row;
// neighbours outside the rectangle count as 0.
void undoGradient(Color* row, const Color* up, size_t width) {
  for (size_t x = 0; x < width; ++x) {
    uint8_t* c = &row[x].R;
    for (int k = 0; k < 3; ++k) {
      const int left = x > 0 ? (&row[x - 1].R)[k] : 0;
      const int above = up ? (&up[x].R)[k] : 0;
      const int upperLeft = up && x > 0 ? (&up[x - 1].R)[k] : 0;
      const int prediction = std::clamp(left + above - upperLeft, 0, 255);
      c[k] = static_cast<uint8_t>(c[k] + prediction);
    }
  }
}

// Fails on the first index at or beyond the palette's size. The common case,
// no such index, costs one pass that the compiler vectorises.
Status checkIndices(const uint8_t* indices, size_t length, unsigned n) {
  uint8_t most = 0;
  for (size_t i = 0; i < length; ++i) most = std::max(most, indices[i]);
  if (most < n) return {};
  const uint8_t* bad = std::find_if(indices, indices + length, [n](uint8_t i) { return i >= n; });
  return Err("invalid index " + std::to_string(*bad) + " in palette of size " + std::to_string(n));
}

}  // namespace

Status TightEncoding::DataReader::ReadFull(uint8_t* dst, size_t n) const {
  if (stream == nullptr) return readStraight(*conn, dst, n);
  const uint8_t* in = input->Data();
  size_t left = input->Len();
  Result<size_t> made = stream->Inflate(in, left, dst, n);
  input->Consume(input->Len() - left);
  if (!made) return made.error();
  if (*made < n) return ErrUnexpectedEOF();
  return {};
}

Result<std::unique_ptr<Encoding>> TightEncoding::Read(ClientConn& conn, const Rectangle& rect,
                                                      Reader& r) {
  size = 0;
  if (!streamBufs) {
    streamBufs = std::make_unique<std::array<ByteBuffer, 4>>();
    buf = std::make_unique<ByteBuffer>();
  }
  if (rect.Width > kMaxWidth) {
    return Err("rectangle too wide: " + std::to_string(rect.Width) +
               "px. tight-encoded rectangles cannot be wider than 4096 pixels.");
  }
  if (!tightFormat(conn.PixelFormat)) {
    return Err("this implementation of Tight encoding does not support this pixel format: " +
               FormatPixelFormat(conn.PixelFormat));
  }
  Result<uint8_t> control = r.ReadByte();
  if (!control) return control.error();
  size += 1;
  reset |= *control & 0x0F;

  const size_t pixels = size_t{rect.Width} * rect.Height;
  auto result = std::make_unique<TightEncoding>();
  if (*control < 0x80) {
    const bool hasFilter = *control & 0x40;
    const int stream = (*control >> 4) & 0x03;
    if (Status st = readBasicCompression(rect, r, hasFilter, stream, *result); !st) {
      return st.error();
    }
    dropUnread(stream);
  } else if (*control < 0x90) {  // fill
    Color c;
    if (Status st = readTPixels(DataReader{&r, nullptr, nullptr}, 1, &c); !st) {
      return st.error();
    }
    result->FillColor = c;
  } else if (*control < 0xA0) {  // JPEG
    Result<size_t> length = readCompactLength(r);
    if (!length) return length.error();
    if (!jpeg_) jpeg_ = std::make_unique<JpegDecompressor>();
    if (Status st = jpeg_->Read(r, *length, pixels, result->Jpeg); !st) return st.error();
  } else {
    return Err("invalid compression control byte: " + binaryDigits(*control));
  }

  result->size = size;
  return std::unique_ptr<Encoding>(std::move(result));
}

Status TightEncoding::readBasicCompression(const Rectangle& rect, Reader& r, bool hasFilter,
                                           int stream, TightEncoding& result) {
  uint8_t filter = CopyFilter;
  if (hasFilter) {
    Result<uint8_t> id = r.ReadByte();
    if (!id) return id.error();
    size += 1;
    filter = *id;
  }
  if (filter == PaletteFilter) return readPalette(rect, r, stream, result.Indexed);
  if (filter != CopyFilter && filter != GradientFilter) {
    return Err("invalid filter-id byte: " + binaryDigits(filter));
  }
  const size_t width = rect.Width, height = rect.Height;
  Result<DataReader> data = basicCompressionReader(r, width * height * 3, stream);
  if (!data) return data.error();
  std::vector<Color>& colors = result.Colors;
  // Whole rows at a time through a block that stays in the cache.
  ColorScratch<kMaxWidth> block;
  const size_t rows = width > 0 ? kMaxWidth / width : height;
  colors.reserve(width * height);
  for (size_t y = 0; y < height; y += rows) {
    const size_t n = std::min(rows, height - y);
    if (Status st = readTPixels(*data, n * width, block.data()); !st) return st;
    if (filter == GradientFilter) {
      for (size_t i = 0; i < n; ++i) {
        const Color* up = i > 0   ? block.data() + (i - 1) * width
                          : y > 0 ? colors.data() + (y - 1) * width
                                  : nullptr;
        undoGradient(block.data() + i * width, up, width);
      }
    }
    AppendColors(colors, block.data(), n * width);
  }
  return {};
}

Status TightEncoding::readPalette(const Rectangle& rect, Reader& r, int stream,
                                  IndexedPixels& pixels) {
  Result<uint8_t> last = r.ReadByte();
  if (!last) return last.error();
  const unsigned n = *last + 1u;
  pixels.Palette.resize(n);
  // The palette is never compressed.
  if (Status st = readTPixels(DataReader{&r, nullptr, nullptr}, n, pixels.Palette.data()); !st) {
    return st;
  }
  const size_t width = rect.Width, height = rect.Height;
  const size_t rowBytes = n == 2 ? (width + 7) / 8 : width;
  const size_t length = rowBytes * height;
  Result<DataReader> data = basicCompressionReader(r, length, stream);
  if (!data) return data.error();
  if (n != 2) {
    pixels.Indices.resize(length);
    if (Status st = data->ReadFull(pixels.Indices.data(), length); !st) return st;
    return checkIndices(pixels.Indices.data(), length, n);
  }
  buf->Clear();
  uint8_t* bits = buf->Extend(length);
  if (Status st = data->ReadFull(bits, length); !st) return st;
  pixels.Indices.resize(width * height);
  for (size_t y = 0; y < height; ++y, bits += rowBytes) {
    expandBits(bits, width, pixels.Indices.data() + y * width);
  }
  return {};
}

// A rectangle's data are its own: the stream inflates the rest and forgets
// it, so that the next rectangle continues where the server's compressor
// stands. A fault in the rest shows at the stream's next use, unless the
// server resets the stream first.
void TightEncoding::dropUnread(int stream) {
  ByteBuffer& input = (*streamBufs)[stream];
  const uint8_t* in = input.Data();
  size_t left = input.Len();
  std::array<uint8_t, 16 * 1024> discard;
  while (left > 0) {
    Result<size_t> made = streams[stream]->Inflate(in, left, discard.data(), discard.size());
    if (!made || *made < discard.size()) break;
  }
  input.Clear();
}

Result<TightEncoding::DataReader> TightEncoding::basicCompressionReader(Reader& r, size_t length,
                                                                        int stream) {
  if (length < kMinCompressed) return DataReader{&r, nullptr, nullptr};
  Result<size_t> compressed = readCompactLength(r);
  if (!compressed) return compressed.error();
  const uint8_t bit = 1u << stream;
  ByteBuffer& input = (*streamBufs)[stream];
  if (Status st = input.AppendFrom(r, *compressed); !st) return st.error();
  if (!streams[stream]) {
    streams[stream] = std::make_unique<ZlibStream>();  // a new stream is already fresh
    reset &= ~bit;
  } else if (reset & bit) {
    streams[stream]->Reset();
    reset &= ~bit;
  }
  return DataReader{&r, streams[stream].get(), &input};
}

Result<size_t> TightEncoding::readCompactLength(Reader& r) {
  size_t length = 0;
  for (int i = 0; i < 3; ++i) {
    Result<uint8_t> b = r.ReadByte();
    if (!b) return b.error();
    size += 1;
    if (i == 2) {
      length |= size_t{*b} << 14;
      break;
    }
    length |= size_t{*b & 0x7Fu} << (7 * i);
    if (!(*b & 0x80)) break;
  }
  size += static_cast<int>(length);
  return length;
}

Status TightEncoding::readTPixels(const DataReader& from, size_t n, Color* dst) {
  if (Status st = from.ReadFull(reinterpret_cast<uint8_t*>(dst), 3 * n); !st) return st;
  size += static_cast<int>(3 * n);
  return {};
}

}  // namespace vncclient
