/*
 * Finds where a recorded RFB stream holds zlib and JPEG data, then times zlib and libjpeg-turbo on
 * that data alone. Framer steps through each server message by its framing and skips payloads by
 * their declared sizes. Along the way it records each Tight or ZRLE zlib chunk and each Tight JPEG
 * image as an offset and length into the stream. InflateAll replays the chunks in stream order
 * over five persistent inflate streams, and DecodeAllJpeg decodes each image; both time only their
 * decoding loop, not setup or teardown.
 */
#include "floor.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <iostream>

namespace {

[[noreturn]] void die(const char* what) {
  std::cerr << "decoder_bench: " << what << "\n";
  std::exit(1);
}

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Walks the server messages of a recording; only the framing is read.
class Framer {
 public:
  Framer(const std::vector<uint8_t>& s, CompressedData& out) : s_(s), out_(out) {}

  // An unknown message type ends the process, since a wrong skip would misread every byte after
  // it.
  void Run() {
    while (p_ < s_.size()) {
      switch (u8()) {
        case 0:
          update();
          break;
        case 1:
          p_ += 1 + 2;
          p_ += 6 * u16();
          break;  // colour map entries
        case 2:
          break;  // bell
        case 3:
          p_ += 3;
          p_ += u32();
          break;  // cut text
        case 150:
          break;  // end of continuous updates
        case 248:
          // Fence: three padding bytes and four flag bytes, then a one-byte payload length.
          p_ += 3 + 4;
          p_ += u8();
          break;  // fence
        default:
          die("unknown message in recording");
      }
    }
  }

 private:
  // Reads go through at(), so a truncated recording throws std::out_of_range instead of reading
  // past the end.
  uint8_t u8() { return s_.at(p_++); }
  uint16_t u16() {
    uint16_t v = uint16_t(s_.at(p_) << 8 | s_.at(p_ + 1));
    p_ += 2;
    return v;
  }
  uint32_t u32() {
    uint32_t v = uint32_t(u16()) << 16;
    return v | u16();
  }
  // Tight's compact length takes seven bits from each of the first two bytes while the top bit is
  // set, and all eight bits of a third; 0x90 0x01 gives 0x10 | 1 << 7 = 144.
  size_t compact() {
    size_t n = 0;
    for (int i = 0; i < 3; ++i) {
      const uint8_t b = u8();
      if (i == 2) return n | size_t{b} << 14;
      n |= size_t{b & 0x7Fu} << (7 * i);
      if (!(b & 0x80)) break;
    }
    return n;
  }

  void update() {
    p_ += 1;
    const unsigned count = u16();
    for (unsigned i = 0; i < count; ++i) {
      p_ += 4;
      const size_t w = u16(), h = u16();
      const auto enc = static_cast<int32_t>(u32());
      switch (enc) {
        case 7:
          tight(w, h);
          break;
        case 16: {
          const size_t n = u32();
          out_.zlib.push_back({4, false, p_, n, 0});
          p_ += n;
          break;
        }
        case 0:
          // Raw and cursor sizes assume four bytes per pixel in the stream format.
          p_ += w * h * 4;
          break;
        case -239:
          p_ += w * h * 4 + h * ((w + 7) / 8);
          break;
        case -307:
          p_ += u32();
          break;
        case -308:
          // The screen count is read without being consumed; the four skipped bytes cover it and
          // its padding, then 16 bytes per screen follow.
          p_ += 4 + 16 * size_t{s_.at(p_)};
          break;
        case -223:
          break;
        case -224:
          // LastRect ends the update even when the count promised more rectangles.
          return;
        default:
          die("unknown encoding in recording");
      }
    }
  }

  void tight(size_t w, size_t h) {
    const uint8_t control = u8();
    // Reset bits for streams 0-3 are kept until a chunk of that stream is recorded, because the
    // rectangle carrying them may hold no zlib data.
    reset_ |= control & 0x0F;
    if (control >= 0x90) {
      const size_t n = compact();
      out_.jpeg.push_back({p_, n});
      p_ += n;
      return;
    }
    if (control >= 0x80) {
      p_ += 3;
      return;
    }
    const uint8_t stream = (control >> 4) & 3;
    const uint8_t filter = (control & 0x40) ? u8() : 0;
    size_t length = w * h * 3;
    if (filter == 1) {
      const size_t colours = u8() + 1u;
      p_ += 3 * colours;
      // Palette data: with two colours, one bit per pixel with rows padded to a byte, otherwise
      // one byte per pixel; w=10, h=4 with two colours gives 4 * 2 = 8 bytes.
      length = colours == 2 ? h * ((w + 7) / 8) : w * h;
    }
    // Fewer than 12 bytes are sent without zlib, so there is nothing to inflate.
    if (length < 12) {
      p_ += length;
      return;
    }
    const size_t n = compact();
    out_.zlib.push_back({stream, bool(reset_ & (1 << stream)), p_, n, length});
    reset_ &= ~(1 << stream);
    p_ += n;
  }

  const std::vector<uint8_t>& s_;
  CompressedData& out_;
  size_t p_ = 0;
  uint8_t reset_ = 0;
};

}  // namespace

CompressedData FindCompressedData(const std::vector<uint8_t>& stream) {
  CompressedData data;
  Framer(stream, data).Run();
  return data;
}

double InflateAll(const std::vector<uint8_t>& stream, const CompressedData& data) {
  std::array<z_stream, 5> zs{};
  for (z_stream& z : zs) {
    if (inflateInit(&z) != Z_OK) die("inflateInit");
  }
  std::array<std::vector<uint8_t>, 5> left;  // input a Tight rectangle did not need
  std::vector<uint8_t> out(4 << 20), joined;
  const auto start = std::chrono::steady_clock::now();
  for (const CompressedData::Zlib& op : data.zlib) {
    z_stream& z = zs[op.stream];
    if (op.reset) {
      inflateReset(&z);
      left[op.stream].clear();
    }
    const uint8_t* in = stream.data() + op.offset;
    size_t inLen = op.length;
    // Input left over from this stream's previous rectangle comes first; joining copies it inside
    // the timed loop.
    if (!left[op.stream].empty()) {
      joined = left[op.stream];
      joined.insert(joined.end(), in, in + inLen);
      in = joined.data();
      inLen = joined.size();
    }
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(inLen);
    if (op.inflated > 0) {  // Tight: exactly the rectangle's bytes
      if (out.size() < op.inflated) out.resize(op.inflated);
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(op.inflated);
      // Any return but Z_OK, including the stream's end, ends the process.
      while (z.avail_out > 0) {
        if (inflate(&z, Z_SYNC_FLUSH) != Z_OK) die("inflate (Tight)");
      }
      left[op.stream].assign(z.next_in, z.next_in + z.avail_in);
      continue;
    }
    // Output overwrites one reused buffer; the loop stops once all input is taken and the buffer
    // was not filled, and Z_BUF_ERROR only means no progress was possible.
    do {  // ZRLE: everything the chunk yields
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      const int rc = inflate(&z, Z_SYNC_FLUSH);
      if (rc != Z_OK && rc != Z_BUF_ERROR) die("inflate (ZRLE)");
    } while (z.avail_in > 0 || z.avail_out == 0);
  }
  const double seconds = since(start);
  for (z_stream& z : zs) inflateEnd(&z);
  return seconds;
}

double DecodeAllJpeg(const std::vector<uint8_t>& stream, const CompressedData& data) {
  // One decompressor serves every image; the standard error manager prints and exits on a corrupt
  // one.
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  std::vector<uint8_t> out;
  std::vector<JSAMPROW> rows;
  const auto start = std::chrono::steady_clock::now();
  for (const CompressedData::Jpeg& op : data.jpeg) {
    jpeg_mem_src(&d, stream.data() + op.offset, static_cast<unsigned long>(op.length));
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    const size_t stride = size_t{d.output_width} * 3;
    if (out.size() < stride * d.output_height) out.resize(stride * d.output_height);
    rows.resize(d.output_height);
    for (size_t y = 0; y < d.output_height; ++y) rows[y] = out.data() + y * stride;
    // Scanlines may come a few at a time, so each call continues from output_scanline.
    while (d.output_scanline < d.output_height) {
      jpeg_read_scanlines(&d, rows.data() + d.output_scanline, d.output_height - d.output_scanline);
    }
    jpeg_finish_decompress(&d);
  }
  const double seconds = since(start);
  jpeg_destroy_decompress(&d);
  return seconds;
}
