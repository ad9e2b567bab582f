/*
 * Runs the opening RFB exchange for a ClientConn and handles its teardown. Client sets a handshake
 * read timeout and runs handshake, then resets the timeout and starts the reader task on mainLoop;
 * on any failure it closes the network connection instead. handshake reads and parses the 12-byte
 * banner and picks the 3.3 or 3.8 security exchange by minor version. It then reads the security
 * result where one follows, sends the shared flag, and reads the desktop size, pixel format and
 * name. Shutdown and the destructor both set shutDown_, close the connection and join the reader
 * through stopReader.
 */
#include "vncclient/client.h"

#include <algorithm>

#include "vncclient/client_auth.h"
#include "vncclient/hex_text.h"
#include "vncclient/protocol_limits.h"

namespace vncclient {
namespace {

constexpr uint8_t kSecurityNone = 1;
// The security result word for failure; handshake takes any other value as success.
constexpr uint32_t kSecurityResultFailed = 1;

// The configured types in order of preference; none configured means None.
std::vector<std::shared_ptr<ClientAuth>> preferences(const ClientConfig& config) {
  if (!config.Auth.empty()) return config.Auth;
  return {std::make_shared<ClientAuthNone>()};
}

std::string byteListText(const std::vector<uint8_t>& bytes) {
  std::string s = "[]byte{";
  // The separator goes before every byte but the first, so two bytes give "[]byte{" then both hex
  // texts joined by ", " then "}".
  for (size_t i = 0; i < bytes.size(); ++i) s += (i ? ", " : "") + HexText(bytes[i]);
  return s + "}";
}

Status writeText(NetConn& c, const char* text, size_t len) {
  return c.WriteAll(reinterpret_cast<const uint8_t*>(text), len);
}

// A scanner for the banner with the rules of the pattern "RFB %d.%d\n":
// blanks in the pattern match any run of blanks, and a number may be
// preceded by blanks and has leading zeros.
class BannerScanner {
 public:
  BannerScanner(const uint8_t* bytes, size_t len) : p_(bytes), end_(bytes + len) {}

  bool Literal(char ch) {
    // Fails without moving on, at the end of input or on a different byte.
    if (p_ == end_ || *p_ != static_cast<uint8_t>(ch)) return false;
    ++p_;
    return true;
  }
  void Blanks() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r')) ++p_;
  }
  // Skips blanks, then reads decimal digits; fails if no digit follows or the value passes 32
  // bits. For example, "  003" gives 3, and "4294967296" fails on its last digit.
  bool Number(unsigned& out) {
    Blanks();
    uint64_t v = 0;
    const uint8_t* start = p_;
    for (; p_ != end_ && *p_ >= '0' && *p_ <= '9'; ++p_) {
      v = v * 10 + (*p_ - '0');
      if (v > 0xffffffffu) return false;
    }
    out = static_cast<unsigned>(v);
    return p_ != start;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

}  // namespace

Result<std::pair<unsigned, unsigned>> ParseProtocolVersion(const uint8_t* bytes, size_t len) {
  if (len < 12) {
    return Err("ProtocolVersion message too short (" + std::to_string(len) + " < 12)");
  }
  BannerScanner scan(bytes, len);
  unsigned major = 0, minor = 0;
  // The letters RFB must be the first three bytes, with no blanks before them.
  bool both = scan.Literal('R') && scan.Literal('F') && scan.Literal('B');
  if (both) {
    scan.Blanks();
    // "RFB 003.008\n" gives major 3 and minor 8; blanks may come before a number but not before
    // the dot.
    both = scan.Number(major) && scan.Literal('.') && scan.Number(minor);
  }
  if (!both) return Err("error parsing ProtocolVersion");
  scan.Blanks();
  // Blanks, including '\r', may come before the final newline.
  if (!scan.Literal('\n')) return Err("newline in format does not match input");
  return std::pair{major, minor};
}

// A null config is replaced by a default one, so config is never null afterward. reader_ and
// writer_ take *c, which is set first because c is declared before them. A failure to set the
// write timeout is ignored.
ClientConn::ClientConn(std::unique_ptr<NetConn> conn, std::shared_ptr<const ClientConfig> cfg)
    : c(std::move(conn)),
      reader_(*c),
      config(cfg ? std::move(cfg) : std::make_shared<const ClientConfig>()),
      errorCh(config->ErrorCh),
      writer_(*c) {
  (void)c->SetWriteTimeout(config->WriteTimeout);
}

// Unlike Shutdown, this gives queued messages no time to drain before the connection closes.
ClientConn::~ClientConn() {
  shutDown_ = true;
  (void)Close();
  stopReader();
}

void ClientConn::Shutdown() {
  constexpr std::chrono::milliseconds kLastWrites{250};
  shutDown_ = true;
  // Queued messages get up to 250 ms to go out before the connection is closed under them.
  writer_.Drain(kLastWrites);
  (void)Close();
  stopReader();
  writer_.Join();
}

void ClientConn::stopReader() {
  // Does nothing if the reader never started or was already joined, so a second call from the
  // destructor after Shutdown does nothing.
  if (!readerTask_.joinable()) return;
  // Closing the channels ends any wait of the reader on them, so the join can return; these are
  // the configured channels, closed for every holder.
  if (config->ServerMessageCh) config->ServerMessageCh->Close();
  if (errorCh) errorCh->Close();
  readerTask_.join();
}

std::vector<std::shared_ptr<Encoding>> ClientConn::EncodingsNow() const {
  // A copy is taken under the lock, so a later SetEncodings does not change the caller's list.
  std::lock_guard lock(encsMu_);
  return Encs;
}

Result<std::shared_ptr<ClientConn>> Client(std::unique_ptr<NetConn> c,
                                           std::shared_ptr<const ClientConfig> config) {
  auto conn = std::make_shared<ClientConn>(std::move(c), std::move(config));
  // The timeout bounds each read of the handshake; it is set to zero before the reader task
  // starts.
  Status s = conn->c->SetReadTimeout(conn->config->HandshakeTimeout);
  if (s) s = conn->handshake();
  if (s) s = conn->c->SetReadTimeout(std::chrono::milliseconds{0});
  // No reader task has started yet, so closing the connection and dropping conn is all the cleanup
  // needed.
  if (!s) {
    (void)conn->c->Close();
    return s.error();
  }
  // The connection joins the task before it goes.
  conn->readerTask_ = std::thread([c = conn.get()] { c->mainLoop(); });
  return conn;
}

Status ClientConn::handshake() {
  uint8_t banner[12];
  if (Status s = reader_.ReadFull(banner, sizeof banner); !s) return s;
  auto version = ParseProtocolVersion(banner, sizeof banner);
  if (!version) return version.error();
  const auto [major, minor] = *version;
  // Only versions below 3.3 are refused; any minor other than 8, such as 3.7 or 4.0, takes the 3.3
  // path.
  if (major < 3) {
    return Err("unsupported major version, less than 3: " + std::to_string(major));
  }
  if (minor < 3) {
    return Err("unsupported minor version, less than 3: " + std::to_string(minor));
  }

  bool resultFollows = true;
  if (minor == 8) {
    if (Status s = securityHandshakeVersion8(); !s) return s;
  } else {
    auto chosen = securityHandshakeVersion3();
    if (!chosen) return chosen.error();
    resultFollows = *chosen != kSecurityNone;  // 3.3 sends no result after None
  }
  if (resultFollows) {
    auto result = reader_.ReadU32();
    if (!result) return result.error();
    if (*result == kSecurityResultFailed) {
      return Err("security handshake failed: " + readErrorReason());
    }
  }

  // ClientInit: 1 asks the server to share the desktop with other clients, 0 asks for it alone.
  const uint8_t shared = config->Exclusive ? 0 : 1;
  if (Status s = c->WriteAll(&shared, 1); !s) return s;

  auto width = reader_.ReadU16();
  if (!width) return width.error();
  auto height = reader_.ReadU16();
  if (!height) return height.error();
  // Published before the reader task starts; desktop-size rectangles replace it later.
  SetFramebufferSize({*width, *height});
  if (Status s = ReadPixelFormat(reader_, PixelFormat); !s) return s;
  auto nameLength = reader_.ReadU32();
  if (!nameLength) return nameLength.error();
  // The length is checked against the cap before anything is allocated.
  if (*nameLength > kMaxDesktopNameLength) {
    return Err(TooLongText("desktop name", *nameLength, kMaxDesktopNameLength));
  }
  DesktopName.assign(*nameLength, '\0');
  return reader_.ReadFull(reinterpret_cast<uint8_t*>(DesktopName.data()), *nameLength);
}

Status ClientConn::securityHandshakeVersion8() {
  // This path always answers 3.8. A count of zero means the server sends a reason string in place
  // of the types.
  if (Status s = writeText(*c, "RFB 003.008\n", 12); !s) return s;
  auto count = reader_.ReadByte();
  if (!count) return count.error();
  if (*count == 0) return Err("no security types: " + readErrorReason());
  std::vector<uint8_t> offered(*count);
  if (Status s = reader_.ReadFull(offered.data(), offered.size()); !s) return s;

  // The configured order, not the server's, chooses: the first configured type the server offers
  // is named and its exchange run. For example, offered {2, 1} with only None configured gives
  // type 1.
  for (const auto& auth : preferences(*config)) {
    const uint8_t type = auth->SecurityType();
    if (std::find(offered.begin(), offered.end(), type) == offered.end()) continue;
    if (Status s = c->WriteAll(&type, 1); !s) return s;
    return auth->Handshake(*c, reader_);
  }
  return Err("no suitable auth schemes found. server supported: " + byteListText(offered));
}

Result<uint8_t> ClientConn::securityHandshakeVersion3() {
  // Under 3.3 the server picks the type and sends it as a 32-bit word; the client can go on only
  // if it has an auth of that type.
  if (Status s = writeText(*c, "RFB 003.003\n", 12); !s) return s.error();
  auto type = reader_.ReadU32();
  if (!type) return type.error();

  for (const auto& auth : preferences(*config)) {
    if (auth->SecurityType() != static_cast<uint8_t>(*type)) continue;
    if (Status s = auth->Handshake(*c, reader_); !s) return s.error();
    return auth->SecurityType();
  }
  // A word of 0 is the server's refusal, not an unknown type.
  if (*type == 0) {
    return Err("server returned an invalid security type: " + HexText(*type) +
               ". That means it likely rejected our connection.");
  }
  return Err("did not support server-requested auth scheme: " + HexText(*type));
}

std::string ClientConn::readErrorReason() {
  // A failed read gives "<error>"; an over-long length gives TooLongText's message without reading
  // the reason bytes.
  auto length = reader_.ReadU32();
  if (!length) return "<error>";
  if (*length > kMaxReasonLength) return TooLongText("reason", *length, kMaxReasonLength);
  std::string reason(*length, '\0');
  if (!reader_.ReadFull(reinterpret_cast<uint8_t*>(reason.data()), reason.size())) {
    return "<error>";
  }
  return reason;
}

}  // namespace vncclient
