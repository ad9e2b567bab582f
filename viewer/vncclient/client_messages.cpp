// The client-to-server messages. Each is built whole and queued as one piece
// for the writer, so that messages from different tasks never mix.
#include <algorithm>

#include "vncclient/client.h"
#include "vncclient/server_messages.h"
#include "vncclient/utf8.h"

namespace vncclient {
namespace {

// Message type bytes as RFB numbers them; the last three are extension types.
enum ClientMessageType : uint8_t {
  kSetPixelFormat = 0,
  kSetEncodings = 2,
  kFramebufferUpdateRequest = 3,
  kKeyEvent = 4,
  kPointerEvent = 5,
  kClientCutText = 6,
  kEnableContinuousUpdates = 150,
  kClientFence = 248,
  kSetDesktopSize = 251,
};

// A message under construction; numbers go out big-endian.
class Message {
 public:
  // The type byte goes first. reserve only sizes the buffer ahead of time, so a wrong guess costs
  // a reallocation, not wrong bytes.
  explicit Message(uint8_t type, size_t reserve = 16) {
    bytes_.reserve(reserve);
    bytes_.push_back(type);
  }
  Message& U8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  // U16(0x1234) appends 0x12 then 0x34; U32 is two U16 calls, high half first.
  Message& U16(uint16_t v) { return U8(static_cast<uint8_t>(v >> 8)).U8(static_cast<uint8_t>(v)); }
  Message& U32(uint32_t v) {
    return U16(static_cast<uint16_t>(v >> 16)).U16(static_cast<uint16_t>(v));
  }
  Message& Pad(size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
  }
  Message& Bytes(const uint8_t* p, size_t n) {
    bytes_.insert(bytes_.end(), p, p + n);
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // Moves the bytes out, so it is called once, after the last append.
  std::vector<uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

Message rectMessage(uint8_t type, bool flag, uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
  Message m(type);
  // Ten bytes: type, flag, then x, y, width and height. The flag is incremental for update
  // requests and enable for continuous updates.
  m.U8(flag ? 1 : 0).U16(x).U16(y).U16(w).U16(h);
  return m;
}

// The text in Latin-1: a character beyond it, or a malformed byte, becomes
// '?', as servers do the other way, so that the remote side still gets the
// rest of a copy.
std::vector<uint8_t> toLatin1(const std::string& utf8) {
  std::vector<uint8_t> out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const DecodedRune d = DecodeRune(utf8.data() + i, utf8.size() - i);
    // A rune up to 0xFF is its own Latin-1 byte, so U+00E9 gives 0xE9, while U+20AC gives '?'.
    out.push_back(d.rune <= 0xFF ? static_cast<uint8_t>(d.rune) : '?');
    i += d.size;
  }
  return out;
}

// The length travels in one byte; a longer payload would desynchronise the
// stream.
Status appendFence(std::vector<uint8_t>& out, uint32_t flags, const std::vector<uint8_t>& payload) {
  if (payload.size() > 255) {
    return Err("fence payload too long: " + std::to_string(payload.size()) + " bytes");
  }
  // The reserve is 9 plus the payload: the type, three padding bytes, four flag bytes and one
  // length byte.
  Message m(kClientFence, 9 + payload.size());
  m.Pad(3)
      .U32(flags)
      .U8(static_cast<uint8_t>(payload.size()))
      .Bytes(payload.data(), payload.size());
  // Appended, not assigned, so several fences can share one buffer and go out in one write.
  out.insert(out.end(), m.bytes().begin(), m.bytes().end());
  return {};
}

}  // namespace

Status ClientConn::Close() {
  Status s = c->Close();
  writer_.Closed();
  return s;
}

Status ClientConn::CutText(const std::string& utf8) {
  const std::vector<uint8_t> latin1 = toLatin1(utf8);
  // Eight header bytes: the type, three padding bytes and the 32-bit length.
  Message m(kClientCutText, 8 + latin1.size());
  m.Pad(3).U32(static_cast<uint32_t>(latin1.size())).Bytes(latin1.data(), latin1.size());
  return writer_.QueueCutText(m.take());
}

Status ClientConn::SetDesktopSize(int screens, uint16_t width, uint16_t height) {
  if (screens != 0 && screens != 1) {
    return Err("Unsupported number of screens: " + std::to_string(screens));
  }
  Message m(kSetDesktopSize, 24);
  m.Pad(1).U16(width).U16(height).U8(static_cast<uint8_t>(screens)).Pad(1);
  // One 16-byte screen entry: id 0, position 0,0, the requested size and flags 0. With the 8-byte
  // header, this fills the reserve of 24.
  if (screens == 1) m.U32(0).U16(0).U16(0).U16(width).U16(height).U32(0);
  return writer_.Queue(m.take());
}

Status ClientConn::ClientFence(uint32_t flags, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> bytes;
  // A payload that is too long fails before anything is queued.
  if (Status st = appendFence(bytes, flags, payload); !st) return st;
  return writer_.Queue(std::move(bytes));
}

Status ClientConn::AnswerFence(const ServerFenceMessage& request) {
  return AnswerFences({request});
}

Status ClientConn::AnswerFences(const std::vector<ServerFenceMessage>& requests) {
  std::vector<uint8_t> bytes;
  for (const ServerFenceMessage& r : requests) {
    // Only bit 0 of the request is kept and bit 1 is set, so request flags 0x1 give 0x3 and 0x0
    // give 0x2. If one payload is too long, the whole batch fails and nothing is queued.
    if (Status st = appendFence(bytes, (r.Flags & 1) | 2, r.Payload); !st) return st;
  }
  return writer_.Queue(std::move(bytes));
}

Status ClientConn::EnableContinuousUpdates(bool enable, uint16_t x, uint16_t y, uint16_t width,
                                           uint16_t height) {
  return writer_.Queue(rectMessage(kEnableContinuousUpdates, enable, x, y, width, height).take());
}

Status ClientConn::FramebufferUpdateRequest(bool incremental, uint16_t x, uint16_t y,
                                            uint16_t width, uint16_t height) {
  return writer_.Queue(
      rectMessage(kFramebufferUpdateRequest, incremental, x, y, width, height).take());
}

Status ClientConn::KeyEvent(uint32_t keysym, bool down) {
  Message m(kKeyEvent);
  m.U8(down ? 1 : 0).Pad(2).U32(keysym);
  return writer_.Queue(m.take());
}

Status ClientConn::PointerEvent(ButtonMask mask, uint16_t x, uint16_t y) {
  Message m(kPointerEvent);
  m.U8(mask).U16(x).U16(y);
  // Unlike the other messages, the button mask goes to QueuePointer beside the bytes.
  return writer_.QueuePointer(m.take(), mask);
}

Status ClientConn::SetEncodings(std::vector<std::shared_ptr<Encoding>> encs) {
  // send serialises SetEncodings and SetPixelFormat, so their state changes happen in the order
  // their messages are written.
  std::lock_guard lock(send);
  // The count travels in 16 bits; a longer list would desynchronise the stream.
  if (encs.size() > 0xFFFF) return Err("too many encodings: " + std::to_string(encs.size()));
  Message m(kSetEncodings, 4 + 4 * encs.size());
  m.Pad(1).U16(static_cast<uint16_t>(encs.size()));
  for (const auto& e : encs) m.U32(static_cast<uint32_t>(e->Type()));
  // Encs changes only after a successful write, so a failed send leaves the old decoders in place.
  if (Status s = writer_.Write(m.take()); !s) return s;
  std::lock_guard encsLock(encsMu_);
  Encs = std::move(encs);
  return {};
}

Status ClientConn::SetPixelFormat(const vncclient::PixelFormat& pf) {
  std::lock_guard lock(send);
  // A format that WritePixelFormat refuses is reported before anything is sent.
  auto wire = WritePixelFormat(pf);
  if (!wire) return wire.error();
  Message m(kSetPixelFormat, 20);
  // Four header bytes, then the wire format; the reserve of 20 fits RFB's 16-byte pixel format.
  m.Pad(3).Bytes(wire->data(), wire->size());
  if (Status s = writer_.Write(m.take()); !s) return s;
  std::lock_guard formatLock(formatMu_);
  // The format is only staged here. The release store pairs with the acquire load in
  // TakeFormatChange, so the reader sees formatChange_ set once it sees the flag.
  formatChange_ = pf;
  formatChanged_.store(true, std::memory_order_release);
  return {};
}

void ClientConn::TakeFormatChange() {
  // A check without the lock on each message. The reset and the clear both happen under formatMu_,
  // so a staged change is either taken here or sets the flag again once the lock is free.
  if (!formatChanged_.load(std::memory_order_acquire)) return;
  std::lock_guard lock(formatMu_);
  PixelFormat = *formatChange_;
  // Colour map entries sent for the old format do not carry over; every entry starts as Color{}.
  ColorMap.fill(Color{});
  formatChange_.reset();
  formatChanged_.store(false, std::memory_order_relaxed);
}

}  // namespace vncclient
