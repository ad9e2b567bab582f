// RFB encoding 7, Tight: fill, JPEG, or basic compression (copy, palette or
// gradient filter) through one of four zlib streams that persist for the
// connection.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "vncclient/byte_buffer.h"
#include "vncclient/encoding.h"
#include "vncclient/tight_jpeg.h"
#include "vncclient/zlib_stream.h"

namespace vncclient {

class TightEncoding : public Encoding {
 public:
  // The announced decoder keeps the streams; a result keeps only its
  // rectangle's pixels and its byte tally. The pixels are in one of four
  // forms, the others left empty: a fill's one colour, a palette
  // rectangle's indices, a JPEG image, or else colours, width x height in
  // row order.
  std::vector<Color> Colors;
  std::optional<Color> FillColor;
  IndexedPixels Indexed;
  JpegImage Jpeg;

  Result<std::unique_ptr<Encoding>> Read(ClientConn& conn, const Rectangle& rect,
                                         Reader& r) override;
  int Size() const override { return size; }
  void HandTo(RectangleHandler& handler, const Rectangle& rect) const override {
    if (FillColor) {
      handler.Fill(rect, *FillColor);
    } else if (!Indexed.Palette.empty()) {
      handler.Pixels(rect, Indexed);
    } else if (!Jpeg.Data.empty()) {
      handler.Paint(rect, Jpeg);
    } else {
      handler.Pixels(rect, Colors);
    }
  }
  int32_t Type() const override { return 7; }

 private:
  enum Filter : uint8_t { CopyFilter = 0, PaletteFilter = 1, GradientFilter = 2 };

  // Where the uncompressed bytes of a basic-compression rectangle come from:
  // the connection itself when they are few, otherwise one zlib stream.
  struct DataReader {
    Reader* conn;
    ZlibStream* stream;  // null: the bytes are read straight from conn
    ByteBuffer* input;   // the stream's buffered input
    Status ReadFull(uint8_t* dst, size_t n) const;
  };

  Status readBasicCompression(const Rectangle& rect, Reader& r, bool hasFilter, int stream,
                              TightEncoding& result);
  Status readPalette(const Rectangle& rect, Reader& r, int stream, IndexedPixels& pixels);
  Result<DataReader> basicCompressionReader(Reader& r, size_t length, int stream);
  void dropUnread(int stream);
  Result<size_t> readCompactLength(Reader& r);
  Status readTPixels(const DataReader& from, size_t n, Color* dst);

  std::array<std::unique_ptr<ZlibStream>, 4> streams;
  std::unique_ptr<std::array<ByteBuffer, 4>> streamBufs;
  uint8_t reset = 0;                        // bit n: reset stream n at its next compressed use
  std::unique_ptr<ByteBuffer> buf;          // two-colour rows, a bit a pixel
  std::unique_ptr<JpegDecompressor> jpeg_;  // from the first JPEG rectangle on
  int size = 0;
};

}  // namespace vncclient
