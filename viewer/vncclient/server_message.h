// The interface through which server-message kinds plug into the reader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vncclient/net_conn.h"
#include "vncclient/result.h"

namespace vncclient {

class ClientConn;
class ServerMessage;
class FramebufferUpdateMessage;
class ServerCutTextMessage;
class ServerFenceMessage;
class EndOfContinuousUpdatesMessage;
class BellMessage;

// What a read message hands itself to, by its kind. Update may take the
// message's rectangles.
class ServerMessageHandler {
 public:
  virtual ~ServerMessageHandler() = default;
  virtual void Update(FramebufferUpdateMessage& m) = 0;
  virtual void CutText(ServerCutTextMessage& m) = 0;
  virtual void Fence(ServerFenceMessage& m) = 0;
  virtual void EndOfContinuousUpdates(EndOfContinuousUpdatesMessage& m) = 0;
  virtual void Bell(BellMessage& m) = 0;
  // Any other kind, such as colour-map entries.
  virtual void Other(ServerMessage& m) = 0;
};

class ServerMessage {
 public:
  virtual ~ServerMessage() = default;
  // Reads the rest of the message (the type byte is already read) and
  // returns a new message of this kind.
  virtual Result<std::unique_ptr<ServerMessage>> Read(ClientConn& conn, Reader& r) = 0;
  virtual uint8_t Type() const = 0;
  // The kind's name for diagnostics, such as "BellMessage".
  virtual std::string Name() const { return "ServerMessage(" + std::to_string(Type()) + ")"; }
  virtual void HandTo(ServerMessageHandler& handler) { handler.Other(*this); }
};

}  // namespace vncclient
