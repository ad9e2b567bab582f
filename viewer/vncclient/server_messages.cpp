// Every server message kind but the framebuffer update.
#include "vncclient/server_messages.h"

#include <algorithm>

#include "vncclient/client.h"
#include "vncclient/protocol_limits.h"

namespace vncclient {
namespace {

// Turns the concrete message into the base pointer that every Read returns.
template <class M>
Result<std::unique_ptr<ServerMessage>> deliver(std::unique_ptr<M> m) {
  return std::unique_ptr<ServerMessage>(std::move(m));
}

// Reads len bytes into a text that grows as they arrive, so that a length
// the server only claims costs no memory.
Status readText(Reader& r, uint32_t len, std::string& out) {
  // With 1 MiB chunks, a claimed 64 MiB text grows in at most 64 steps, and each step only after
  // the bytes before it have arrived.
  constexpr size_t kChunk = 1 << 20;
  out.clear();
  while (out.size() < len) {
    const size_t done = out.size();
    const size_t n = std::min<size_t>(kChunk, len - done);
    out.resize(done + n);
    Status s = r.ReadFull(reinterpret_cast<uint8_t*>(out.data() + done), n);
    if (!s) {
      // If the stream ends part way through the text, the error becomes ErrUnexpectedEOF. If it
      // ends before any text byte arrives, the reader's own error is returned unchanged.
      return done > 0 && s.error().kind == ErrorKind::EndOfStream ? ErrUnexpectedEOF() : s.error();
    }
  }
  return {};
}

}  // namespace

Result<std::unique_ptr<ServerMessage>> SetColorMapEntriesMessage::Read(ClientConn& conn,
                                                                       Reader& r) {
  conn.TakeFormatChange();
  // The type byte is followed by one padding byte, then the first index and the count.
  if (Status s = r.Skip(1); !s) return s.error();
  auto first = r.ReadU16();
  if (!first) return first.error();
  auto count = r.ReadU16();
  if (!count) return count.error();
  auto m = std::make_unique<SetColorMapEntriesMessage>();
  m->FirstColor = *first;
  // The count is 16 bits, so this reserves at most 65535 entries.
  m->Colors.reserve(*count);
  // A run can pass the 256-entry map. For example, a first index of 250 and a count of 10 set map
  // entries 250 to 255, while all ten colours stay in Colors.
  for (size_t i = 0; i < *count; ++i) {
    uint8_t rgb[6];
    if (Status s = r.ReadFull(rgb, sizeof rgb); !s) return s.error();
    const Color c{rgb[0], rgb[2], rgb[4]};  // the high byte of each 16-bit value
    m->Colors.push_back(c);
    // Entries beyond the map have no place; they are read and kept only here.
    if (const size_t index = *first + i; index < conn.ColorMap.size()) conn.ColorMap[index] = c;
  }
  return deliver(std::move(m));
}

Result<std::unique_ptr<ServerMessage>> BellMessage::Read(ClientConn&, Reader&) {
  return deliver(std::make_unique<BellMessage>());
}

Result<std::unique_ptr<ServerMessage>> ServerCutTextMessage::Read(ClientConn&, Reader& r) {
  // Three padding bytes come before the 32-bit text length.
  if (Status s = r.Skip(3); !s) return s.error();
  auto length = r.ReadU32();
  if (!length) return length.error();
  // The bound is checked before any byte of text is read. readText then allocates only as far as
  // the bytes arrive.
  if (*length > kMaxCutTextLength) {
    return Err(TooLongText("server cut text", *length, kMaxCutTextLength));
  }
  auto m = std::make_unique<ServerCutTextMessage>();
  if (Status s = readText(r, *length, m->Text); !s) return s.error();
  return deliver(std::move(m));
}

Result<std::unique_ptr<ServerMessage>> EndOfContinuousUpdatesMessage::Read(ClientConn&, Reader&) {
  return deliver(std::make_unique<EndOfContinuousUpdatesMessage>());
}

Result<std::unique_ptr<ServerMessage>> ServerFenceMessage::Read(ClientConn&, Reader& r) {
  // The layout is three padding bytes, the 32-bit flags and a one-byte length, so the payload
  // holds at most 255 bytes.
  if (Status s = r.Skip(3); !s) return s.error();
  auto flags = r.ReadU32();
  if (!flags) return flags.error();
  auto length = r.ReadByte();
  if (!length) return length.error();
  auto m = std::make_unique<ServerFenceMessage>();
  m->Flags = *flags;
  m->Length = *length;
  m->Payload.resize(*length);
  if (Status s = r.ReadFull(m->Payload.data(), m->Payload.size()); !s) return s.error();
  return deliver(std::move(m));
}

}  // namespace vncclient
