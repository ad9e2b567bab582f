/*
 * Converts the RFB pixel format record between its 16-byte wire form and the PixelFormat struct,
 * and prints it for diagnostics. The wire layout is bits per pixel, depth, a byte-order flag, a
 * true-colour flag, three big-endian 16-bit maxima, three shifts and three padding bytes. The
 * maxima and shifts travel in either direction only when TrueColor is set.
 */
#include "vncclient/pixel_format.h"

#include "vncclient/hex_text.h"

namespace vncclient {
namespace {

const char* boolText(bool b) { return b ? "true" : "false"; }

}  // namespace

Status ReadPixelFormat(Reader& r, PixelFormat& pf) {
  uint8_t b[16];
  if (Status s = r.ReadFull(b, sizeof b); !s) return s;
  // The reset leaves the maxima and shifts at zero for a colour-map format, even when the server
  // put nonzero bytes there.
  pf = PixelFormat{};
  pf.BPP = b[0];
  pf.Depth = b[1];
  pf.BigEndian = b[2] != 0;
  pf.TrueColor = b[3] != 0;
  if (pf.TrueColor) {
    // The maxima are big-endian: bytes 0x00 0x1F give a RedMax of 31.
    pf.RedMax = static_cast<uint16_t>(b[4] << 8 | b[5]);
    pf.GreenMax = static_cast<uint16_t>(b[6] << 8 | b[7]);
    pf.BlueMax = static_cast<uint16_t>(b[8] << 8 | b[9]);
    pf.RedShift = b[10];
    pf.GreenShift = b[11];
    pf.BlueShift = b[12];
  }
  return {};
}

Result<std::array<uint8_t, 16>> WritePixelFormat(const PixelFormat& pf) {
  // The brace initialisation keeps the padding bytes 13 to 15 at zero, as it does the maxima and
  // shifts of a colour-map format.
  std::array<uint8_t, 16> b{};
  b[0] = pf.BPP;
  b[1] = pf.Depth;
  b[2] = pf.BigEndian ? 1 : 0;
  b[3] = pf.TrueColor ? 1 : 0;
  if (pf.TrueColor) {
    b[4] = static_cast<uint8_t>(pf.RedMax >> 8);
    b[5] = static_cast<uint8_t>(pf.RedMax);
    b[6] = static_cast<uint8_t>(pf.GreenMax >> 8);
    b[7] = static_cast<uint8_t>(pf.GreenMax);
    b[8] = static_cast<uint8_t>(pf.BlueMax >> 8);
    b[9] = static_cast<uint8_t>(pf.BlueMax);
    b[10] = pf.RedShift;
    b[11] = pf.GreenShift;
    b[12] = pf.BlueShift;
  }
  return b;
}

std::string FormatPixelFormat(const PixelFormat& pf) {
  return "vncclient.PixelFormat{BPP:" + HexText(pf.BPP) + ", Depth:" + HexText(pf.Depth) +
         ", BigEndian:" + boolText(pf.BigEndian) + ", TrueColor:" + boolText(pf.TrueColor) +
         ", RedMax:" + HexText(pf.RedMax) + ", GreenMax:" + HexText(pf.GreenMax) +
         ", BlueMax:" + HexText(pf.BlueMax) + ", RedShift:" + HexText(pf.RedShift) +
         ", GreenShift:" + HexText(pf.GreenShift) + ", BlueShift:" + HexText(pf.BlueShift) + "}";
}

}  // namespace vncclient
