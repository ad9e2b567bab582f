// Helpers for the decoder tests: a connection over fixed bytes with a decoder
// call, a zlib stream that the test drives like a server, and JPEG by libjpeg.
#pragma once

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"
#include "vncclient/client.h"
#include "vncclient/encoding.h"

namespace vncclient {

inline bool operator==(const Color& a, const Color& b) {
  return a.R == b.R && a.G == b.G && a.B == b.B;
}
inline void PrintTo(const Color& c, std::ostream* os) {
  *os << "{" << int(c.R) << "," << int(c.G) << "," << int(c.B) << "}";
}

namespace test {

inline constexpr uint8_t kSentinel = 0xEE;

// Fixed bytes handed out at most chunk at a time; after them the stream ends,
// or fails with the given text as a broken network connection does.
class WireConn : public NetConn {
 public:
  WireConn(Bytes data, size_t chunk, std::string failure)
      : data_(std::move(data)), chunk_(chunk), failure_(std::move(failure)) {}
  Result<size_t> ReadSome(uint8_t* buf, size_t len) override {
    const size_t n = std::min({len, chunk_, data_.size() - pos_});
    if (n == 0 && !failure_.empty()) return Err(failure_);
    std::memcpy(buf, data_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  Status WriteAll(const uint8_t*, size_t) override { return {}; }
  Status Close() override { return {}; }

 private:
  Bytes data_;
  size_t pos_ = 0;
  size_t chunk_;
  std::string failure_;
};

// A ClientConn for the decoders to consult, and the bytes of one rectangle
// (or several) behind a Reader. Every wire ends with a sentinel byte, so that
// a test sees whether a decoder read exactly its own bytes.
class DecoderHarness {
 public:
  explicit DecoderHarness(const Bytes& wire, size_t chunk = SIZE_MAX, std::string failure = "",
                          bool sentinel = true)
      : conn(std::make_unique<MemoryConn>(Bytes{}), std::make_shared<ClientConfig>()),
        in(sentinel ? withSentinel(wire) : wire, chunk, std::move(failure)),
        reader(in) {
    conn.PixelFormat = Rgb888();
  }

  Result<std::unique_ptr<Encoding>> Read(Encoding& decoder, uint16_t w, uint16_t h) {
    Rectangle rect;
    rect.Width = w;
    rect.Height = h;
    return decoder.Read(conn, rect, reader);
  }

  // Reads with the decoder and gives the result as type T; fails the test
  // when the decoder fails.
  template <class T>
  std::unique_ptr<T> Decode(Encoding& decoder, uint16_t w, uint16_t h) {
    auto got = Read(decoder, w, h);
    if (!got) {
      ADD_FAILURE() << "decoding failed: " << got.error().text;
      return nullptr;
    }
    auto* typed = dynamic_cast<T*>(got->get());
    EXPECT_NE(typed, nullptr);
    got->release();
    return std::unique_ptr<T>(typed);
  }

  // True when the next byte is the sentinel: the bytes before were all read.
  bool AtSentinel() {
    auto b = reader.ReadByte();
    return b && *b == kSentinel;
  }

  ClientConn conn;
  WireConn in;
  Reader reader;

 private:
  static Bytes withSentinel(Bytes wire) {
    wire.push_back(kSentinel);
    return wire;
  }
};

// A rectangle's pixels as its decoder hands them on, a fill spread over every
// pixel and a painting painted; a rectangle of no pixels gives none.
inline std::vector<Color> PixelsOf(const Encoding& enc, uint16_t w, uint16_t h) {
  struct Collector : RectangleHandler {
    std::vector<Color> got;
    void Pixels(const Rectangle&, const std::vector<Color>& colors) override { got = colors; }
    void Pixels(const Rectangle&, const std::vector<ColorAlpha>& colors) override {
      for (const ColorAlpha& c : colors) got.push_back(Color{c.R, c.G, c.B});
    }
    void Pixels(const Rectangle&, const IndexedPixels& pixels) override {
      for (uint8_t i : pixels.Indices) got.push_back(pixels.Palette.at(i));
    }
    void Paint(const Rectangle& rect, const Painting& painting) override {
      std::vector<ColorAlpha> px(size_t{rect.Width} * rect.Height);
      const Canvas32 canvas{reinterpret_cast<uint8_t*>(px.data()),
                            size_t{rect.Width} * sizeof(ColorAlpha),
                            0,
                            8,
                            16,
                            0xFF000000u};
      Rectangle origin;
      origin.Width = rect.Width;
      origin.Height = rect.Height;
      if (Status st = painting.PaintInto(origin, canvas); !st) ADD_FAILURE() << st.error().text;
      for (const ColorAlpha& c : px) got.push_back(Color{c.R, c.G, c.B});
    }
    void Fill(const Rectangle& rect, Color color) override {
      got.assign(size_t{rect.Width} * rect.Height, color);
    }
    void CursorShape(const Rectangle&, const std::vector<Color>&,
                     const std::vector<uint8_t>&) override {}
    void DesktopSize(const Rectangle&) override {}
    void DesktopChange(const Rectangle&) override {}
    void Unknown(const Encoding&) override {}
  } collector;
  Rectangle rect;
  rect.Width = w;
  rect.Height = h;
  enc.HandTo(collector, rect);
  return collector.got;
}

// One zlib stream as a server keeps it: each Chunk continues the stream and
// ends on a byte boundary with everything so far decodable.
class Deflater {
 public:
  explicit Deflater(int level = 6) {
    if (deflateInit(&zs_, level) != Z_OK) std::abort();
  }
  ~Deflater() { deflateEnd(&zs_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  Bytes Chunk(const Bytes& data) {
    Bytes out(deflateBound(&zs_, data.size()) + 64);
    zs_.next_in = const_cast<Bytef*>(data.data());
    zs_.avail_in = static_cast<uInt>(data.size());
    zs_.next_out = out.data();
    zs_.avail_out = static_cast<uInt>(out.size());
    if (deflate(&zs_, Z_SYNC_FLUSH) != Z_OK) std::abort();
    out.resize(out.size() - zs_.avail_out);
    return out;
  }

 private:
  z_stream zs_{};
};

// Tight's compact length: 7 bits a byte, at most three bytes.
inline Bytes CompactLength(size_t n) {
  Bytes b{static_cast<uint8_t>(n & 0x7F)};
  if (n > 0x7F) {
    b[0] |= 0x80;
    b.push_back(static_cast<uint8_t>((n >> 7) & 0x7F));
    if (n > 0x3FFF) {
      b[1] |= 0x80;
      b.push_back(static_cast<uint8_t>(n >> 14));
    }
  }
  return b;
}

// Colours as the wire's R G B bytes.
inline Bytes RgbBytes(const std::vector<Color>& colors) {
  Bytes b;
  for (const Color& c : colors) b.insert(b.end(), {c.R, c.G, c.B});
  return b;
}

// A reproducible picture with some detail.
inline std::vector<Color> Picture(size_t w, size_t h, uint32_t seed = 1) {
  std::vector<Color> px(w * h);
  for (size_t y = 0; y < h; ++y) {
    for (size_t x = 0; x < w; ++x) {
      seed = seed * 1103515245 + 12345;
      px[y * w + x] =
          Color{static_cast<uint8_t>(x * 255 / (w ? w : 1)),
                static_cast<uint8_t>(y * 255 / (h ? h : 1)), static_cast<uint8_t>(seed >> 24)};
    }
  }
  return px;
}

// A JPEG file of the picture; sampling 1 is 4:4:4, 2 is 4:2:0.
inline Bytes EncodeJpeg(const std::vector<Color>& px, size_t w, size_t h, int quality = 90,
                        int sampling = 1) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long len = 0;
  jpeg_mem_dest(&c, &mem, &len);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = sampling;
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(reinterpret_cast<const JSAMPLE*>(&px[c.next_scanline * w]));
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  Bytes out(mem, mem + len);
  jpeg_destroy_compress(&c);
  free(mem);
  return out;
}

// The picture that libjpeg itself makes of a JPEG file, RGB, default settings.
inline std::vector<Color> DecodeJpegDirect(const Bytes& file) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), file.size());
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  std::vector<Color> px(size_t{d.output_width} * d.output_height);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPLE*>(&px[size_t{d.output_scanline} * d.output_width]);
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return px;
}

}  // namespace test
}  // namespace vncclient
