// The interface through which server-message kinds plug into the reader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vncclient/net_conn.h"
#include "vncclient/result.h"

namespace vncclient {

class ClientConn;

class ServerMessage {
 public:
  virtual ~ServerMessage() = default;
  // Reads the rest of the message (the type byte is already read) and
  // returns a new message of this kind.
  virtual Result<std::unique_ptr<ServerMessage>> Read(ClientConn& conn, Reader& r) = 0;
  virtual uint8_t Type() const = 0;
  // The kind's name for diagnostics, such as "BellMessage".
  virtual std::string Name() const { return "ServerMessage(" + std::to_string(Type()) + ")"; }
};

}  // namespace vncclient
