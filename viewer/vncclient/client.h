// One RFB connection: its configuration, its state, the opening handshake and
// the client-to-server messages.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vncclient/channel.h"
#include "vncclient/encoding.h"
#include "vncclient/inflator.h"
#include "vncclient/message_writer.h"
#include "vncclient/net_conn.h"
#include "vncclient/pixel_format.h"
#include "vncclient/rectangle_painter.h"
#include "vncclient/result.h"
#include "vncclient/server_message.h"

namespace vncclient {

// A security type: its own exchange, run after the client has named it.
class ClientAuth {
 public:
  virtual ~ClientAuth() = default;
  virtual Status Handshake(NetConn& c, Reader& r) = 0;
  virtual uint8_t SecurityType() const = 0;
};

using ServerMessageChannel = Channel<std::unique_ptr<ServerMessage>>;
using ErrorChannel = Channel<Error>;

struct ClientConfig {
  std::vector<std::shared_ptr<ClientAuth>> Auth;  // empty: None alone
  bool Exclusive = false;
  std::shared_ptr<ServerMessageChannel> ServerMessageCh;  // may be empty
  std::vector<std::shared_ptr<ServerMessage>> ServerMessages;
  std::shared_ptr<ErrorChannel> ErrorCh;      // may be empty
  std::shared_ptr<RectanglePainter> Painter;  // may be empty
  // Fence requests are answered by the reader as soon as it has read them,
  // and go no further; the answer then waits for no other task.
  bool AnswerFencesOnRead = false;
  // The longest the handshake waits for any one answer of the server.
  std::chrono::milliseconds HandshakeTimeout{30000};
  // The longest the server may take nothing while messages wait for it;
  // then the connection ends with "the server has stopped reading".
  std::chrono::milliseconds WriteTimeout{30000};
};

// Pointer buttons as RFB numbers them: bit n is button n + 1.
using ButtonMask = uint8_t;

struct FramebufferSize {
  uint16_t Width = 0;
  uint16_t Height = 0;
};

class ClientConn {
 public:
  ClientConn(std::unique_ptr<NetConn> c, std::shared_ptr<const ClientConfig> config);
  // Closes the connection and its channels, and joins its reader and writer.
  ~ClientConn();

  // Client-to-server messages. Each goes whole into the writer's queue, in
  // the order of the calls, and none waits for the server: a failure
  // returned is one the connection had already. SetEncodings and
  // SetPixelFormat wait until written, as they change the connection's
  // state only then; a new pixel format takes effect with the next message
  // read (TakeFormatChange).
  Status Close();
  // Ends the session from the client's side, whatever the server does:
  // what is queued has a moment to go out, the connection is shut so that
  // a write waiting on the server returns, the message and error channels
  // are closed so that no task waits on them, and the reader and the writer
  // are joined. The reader's end is no error of the session.
  void Shutdown();
  // The text goes in Latin-1, '?' for each character beyond it.
  Status CutText(const std::string& utf8);
  Status SetDesktopSize(int screens, uint16_t width, uint16_t height);
  Status ClientFence(uint32_t flags, const std::vector<uint8_t>& payload);
  // The answer to a fence request: its block-before flag with block-after
  // added, and its payload. Several answers go out in one write.
  Status AnswerFence(const ServerFenceMessage& request);
  Status AnswerFences(const std::vector<ServerFenceMessage>& requests);
  Status EnableContinuousUpdates(bool enable, uint16_t x, uint16_t y, uint16_t width,
                                 uint16_t height);
  Status FramebufferUpdateRequest(bool incremental, uint16_t x, uint16_t y, uint16_t width,
                                  uint16_t height);
  Status KeyEvent(uint32_t keysym, bool down);
  Status PointerEvent(ButtonMask mask, uint16_t x, uint16_t y);
  Status SetEncodings(std::vector<std::shared_ptr<Encoding>> encs);
  Status SetPixelFormat(const vncclient::PixelFormat& pf);

  // Ends the session with an error found as data that the reader let
  // through were drawn, as the reader ends it with its own errors.
  void ReportError(const Error& err);

  RectanglePainter* Painter() const { return config->Painter.get(); }

  // The decoders of Encs as they are now; safe while SetEncodings runs.
  std::vector<std::shared_ptr<Encoding>> EncodingsNow() const;

  // The server's desktop size, which update requests cover: from the
  // handshake, then from every desktop-size rectangle as it is read. Width
  // and height change together, so that no task sees one from each size.
  FramebufferSize FramebufferSizeNow() const {
    const uint32_t both = framebufferSize_.load();
    return {static_cast<uint16_t>(both >> 16), static_cast<uint16_t>(both)};
  }
  void SetFramebufferSize(FramebufferSize size) {
    framebufferSize_.store(uint32_t{size.Width} << 16 | size.Height);
  }

  // The reader's task, at the start of a message that may decode pixels:
  // the format that SetPixelFormat has sent takes effect, with a black
  // colour map, so that no message is read partly in one format and partly
  // in the other.
  void TakeFormatChange();

  // The decoding state. ColorMap and PixelFormat belong to the reader's task
  // once it runs: other tasks change them only through SetPixelFormat.
  std::array<Color, 256> ColorMap{};
  std::vector<std::shared_ptr<Encoding>> Encs;  // changed under encsMu_: read EncodingsNow()
  std::string DesktopName;
  vncclient::PixelFormat PixelFormat;
  Inflator inflator;

 private:
  friend Result<std::shared_ptr<ClientConn>> Client(std::unique_ptr<NetConn>,
                                                    std::shared_ptr<const ClientConfig>);
  Status handshake();
  Status securityHandshakeVersion8();
  Result<uint8_t> securityHandshakeVersion3();  // the security type it ran
  std::string readErrorReason();
  void mainLoop();
  // Ends every wait of the reader, if it runs, and joins it.
  void stopReader();

  int id = 0;
  // Width and height in one word: an atomic of the struct itself needs
  // libatomic with clang.
  std::atomic<uint32_t> framebufferSize_{0};
  std::mutex send;  // orders the state changes of the messages that wait
  mutable std::mutex encsMu_;
  std::mutex formatMu_;
  std::optional<vncclient::PixelFormat> formatChange_;  // sent, not yet in effect
  std::atomic<bool> formatChanged_{false};              // formatChange_ holds one
  std::unique_ptr<NetConn> c;
  Reader reader_;
  std::shared_ptr<const ClientConfig> config;
  std::shared_ptr<ErrorChannel> errorCh;
  std::atomic<bool> shutDown_{false};
  MessageWriter writer_;  // after c: it writes on it until joined
  std::thread readerTask_;
};

// Runs the handshake on the caller's task and, when it succeeds, starts the
// reader task. On failure the network connection has been closed.
Result<std::shared_ptr<ClientConn>> Client(std::unique_ptr<NetConn> c,
                                           std::shared_ptr<const ClientConfig> config);

Result<std::pair<unsigned, unsigned>> ParseProtocolVersion(const uint8_t* bytes, size_t len);

}  // namespace vncclient
