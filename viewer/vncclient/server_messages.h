// The six server-to-client message kinds that the reader knows by itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vncclient/encoding.h"
#include "vncclient/server_message.h"

namespace vncclient {

// The message-type byte that starts each server message; each class below returns one of these
// from Type(). The last two values lie far from the first four.
enum ServerMessageType : uint8_t {
  kFramebufferUpdate = 0,
  kSetColorMapEntries = 1,
  kBell = 2,
  kServerCutText = 3,
  kEndOfContinuousUpdates = 150,
  kServerFence = 248,
};

// The number of the last-rectangle marker that may end an update early.
inline constexpr int32_t kLastRectEncoding = -224;
// The number of the rich cursor, whose image the update holds until drawn.
inline constexpr int32_t kRichCursorEncoding = -239;

// One framebuffer update; HandTo passes the whole message to the handler's Update, which then sees
// every rectangle in Rectangles.
class FramebufferUpdateMessage : public ServerMessage {
 public:
  Result<std::unique_ptr<ServerMessage>> Read(ClientConn& conn, Reader& r) override;
  uint8_t Type() const override { return kFramebufferUpdate; }
  std::string Name() const override { return "FramebufferUpdateMessage"; }
  void HandTo(ServerMessageHandler& handler) override { handler.Update(*this); }

  std::vector<Rectangle> Rectangles;
};

// No HandTo override here, so the base class's HandTo is the one that runs for this message.
class SetColorMapEntriesMessage : public ServerMessage {
 public:
  Result<std::unique_ptr<ServerMessage>> Read(ClientConn& conn, Reader& r) override;
  uint8_t Type() const override { return kSetColorMapEntries; }
  std::string Name() const override { return "SetColorMapEntriesMessage"; }

  // Index in the colour map of Colors[0]; entry i belongs at FirstColor + i.
  uint16_t FirstColor = 0;
  std::vector<Color> Colors;  // every entry sent, also those beyond the map
};

// Carries no data: handing it on is a call to the handler's Bell.
class BellMessage : public ServerMessage {
 public:
  Result<std::unique_ptr<ServerMessage>> Read(ClientConn& conn, Reader& r) override;
  uint8_t Type() const override { return kBell; }
  std::string Name() const override { return "BellMessage"; }
  void HandTo(ServerMessageHandler& handler) override { handler.Bell(*this); }
};

class ServerCutTextMessage : public ServerMessage {
 public:
  Result<std::unique_ptr<ServerMessage>> Read(ClientConn& conn, Reader& r) override;
  uint8_t Type() const override { return kServerCutText; }
  std::string Name() const override { return "ServerCutTextMessage"; }
  void HandTo(ServerMessageHandler& handler) override { handler.CutText(*this); }

  std::string Text;  // Latin-1 bytes as sent
};

// Carries no data either; it only signals the handler through EndOfContinuousUpdates.
class EndOfContinuousUpdatesMessage : public ServerMessage {
 public:
  Result<std::unique_ptr<ServerMessage>> Read(ClientConn& conn, Reader& r) override;
  uint8_t Type() const override { return kEndOfContinuousUpdates; }
  std::string Name() const override { return "EndOfContinuousUpdatesMessage"; }
  void HandTo(ServerMessageHandler& handler) override { handler.EndOfContinuousUpdates(*this); }
};

class ServerFenceMessage : public ServerMessage {
 public:
  Result<std::unique_ptr<ServerMessage>> Read(ClientConn& conn, Reader& r) override;
  uint8_t Type() const override { return kServerFence; }
  std::string Name() const override { return "ServerFenceMessage"; }
  void HandTo(ServerMessageHandler& handler) override { handler.Fence(*this); }
  // True when bit 31, the top flag bit, is set: Flags 0x80000001 gives true, 0x00000001 gives
  // false.
  bool IsRequest() const { return (Flags & (1u << 31)) != 0; }

  uint32_t Flags = 0;
  // A single byte, so it can state at most 255 payload bytes.
  uint8_t Length = 0;
  std::vector<uint8_t> Payload;
};

}  // namespace vncclient
