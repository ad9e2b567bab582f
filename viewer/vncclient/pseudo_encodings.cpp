/*
 * Reads the pseudo-rectangles that a server can send inside a framebuffer update. The
 * announce-only kinds return an error, so a rectangle bearing their number stops the read.
 * LastRect and NewFBSize read no bytes, because what they carry is in the rectangle header.
 * ExtendedDesktopSize and DesktopName read a counted body whose fields are big-endian.
 */
#include "vncclient/pseudo_encodings.h"

#include "vncclient/protocol_limits.h"

namespace vncclient {

namespace {

Error notImplemented(const std::string& what) { return Err(what + " not implemented"); }

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

uint32_t be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

// The error text is the argument with " not implemented" appended, e.g. "compress level is a
// pseudo-encoding not implemented".
Result<std::unique_ptr<Encoding>> CompressLevel::Read(ClientConn&, const Rectangle&, Reader&) {
  return notImplemented("compress level is a pseudo-encoding");
}

Result<std::unique_ptr<Encoding>> FineQualityLevel::Read(ClientConn&, const Rectangle&, Reader&) {
  return notImplemented("fine quality level is a pseudo-encoding");
}

Result<std::unique_ptr<Encoding>> SubsampleLevel::Read(ClientConn&, const Rectangle&, Reader&) {
  return notImplemented("subsample level is a pseudo-encoding");
}

Result<std::unique_ptr<Encoding>> ContinuousUpdates::Read(ClientConn&, const Rectangle&, Reader&) {
  return notImplemented("continuous updates is a pseudo-encoding");
}

Result<std::unique_ptr<Encoding>> Fence::Read(ClientConn&, const Rectangle&, Reader&) {
  return notImplemented("fence is a pseudo-encoding");
}

Result<std::unique_ptr<Encoding>> LastRect::Read(ClientConn&, const Rectangle&, Reader&) {
  return std::unique_ptr<Encoding>(std::make_unique<LastRect>());
}

Result<std::unique_ptr<Encoding>> NewFBSize::Read(ClientConn&, const Rectangle&, Reader&) {
  return std::unique_ptr<Encoding>(std::make_unique<NewFBSize>());
}

Result<std::unique_ptr<Encoding>> ExtendedDesktopSize::Read(ClientConn&, const Rectangle&,
                                                            Reader& r) {
  uint8_t head[4];  // the count and 3 bytes of padding
  if (Status st = r.ReadFull(head, sizeof head); !st) return st.error();
  auto result = std::make_unique<ExtendedDesktopSize>();
  result->ScreenCount = head[0];
  // The count is one byte, so the block holds at most 255 × 16 = 4080 bytes and is read whole
  // before it is parsed.
  std::vector<uint8_t> wire(size_t{head[0]} * 16);
  if (Status st = r.ReadFull(wire.data(), wire.size()); !st) return st.error();
  for (size_t i = 0; i < head[0]; ++i) {
    const uint8_t* s = wire.data() + 16 * i;
    // Each 16-byte record holds the id at offset 0, then x, y, width and height as 16-bit values
    // at offsets 4 to 10, then the flags at offset 12.
    result->Screens.push_back(
        ScreenInfo{be32(s), be16(s + 4), be16(s + 6), be16(s + 8), be16(s + 10), be32(s + 12)});
  }
  return std::unique_ptr<Encoding>(std::move(result));
}

Result<std::unique_ptr<Encoding>> DesktopName::Read(ClientConn&, const Rectangle&, Reader& r) {
  Result<uint32_t> length = r.ReadU32();
  if (!length) return length.error();
  // The bound is checked before the resize, so a claimed length of 70000 fails without allocating.
  if (*length > kMaxDesktopNameLength) {
    return Err(TooLongText("desktop name", *length, kMaxDesktopNameLength));
  }
  auto result = std::make_unique<DesktopName>();
  result->Length = *length;
  // The name's bytes are kept as they arrive; neither the encoding nor any terminator is checked.
  result->Name.resize(*length);
  if (Status st = r.ReadFull(reinterpret_cast<uint8_t*>(result->Name.data()), *length); !st) {
    return st.error();
  }
  return std::unique_ptr<Encoding>(std::move(result));
}

}  // namespace vncclient
