// The floor of a recording: the time that zlib and libjpeg-turbo, called
// directly, take for the recording's compressed data alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Where the compressed data of a recorded stream lie, found by framing its
// messages without decoding them.
struct CompressedData {
  struct Zlib {
    uint8_t stream;  // Tight's 0-3, or 4 for the ZRLE stream
    bool reset;      // Tight: the stream starts over here
    size_t offset, length;
    size_t inflated;  // Tight: the bytes the rectangle takes; ZRLE: 0, all of them
  };
  struct Jpeg {
    size_t offset, length;
  };
  std::vector<Zlib> zlib;
  std::vector<Jpeg> jpeg;
};

CompressedData FindCompressedData(const std::vector<uint8_t>& stream);

// Seconds for inflating every zlib chunk, and for decoding every JPEG image.
double InflateAll(const std::vector<uint8_t>& stream, const CompressedData& data);
double DecodeAllJpeg(const std::vector<uint8_t>& stream, const CompressedData& data);
