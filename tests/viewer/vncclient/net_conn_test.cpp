// The buffered exact reader and the TCP dialer.
#include "vncclient/net_conn.h"

#include <gtest/gtest.h>
#include <netinet/in.h>

#include "test_support.h"

namespace vncclient {
namespace {

using test::Bytes;
using test::Wire;

// Byte i is i*7 truncated to eight bits, so a read at the wrong offset shows up as a wrong value.
// For example, byte 15 holds 105.
Bytes Counting(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7);
  return b;
}

// Exact reads over a stream that arrives in small pieces, through a buffer
// of 8 bytes so that large reads go around it.
TEST(Reader, ExactReadsAcrossPiecesAndAroundTheBuffer) {
  const Bytes data = Counting(100);
  // MemoryConn hands out at most chunk bytes per read. A chunk of 1 forces every multi-byte value
  // across reads, while 64 delivers most of the stream at once.
  for (size_t chunk : {1, 3, 8, 64}) {
    test::MemoryConn net(Wire().U16(0xABCD).U32(0x01020304).U8(0x55).Raw(data), chunk);
    // The buffer holds only 8 bytes, so the 60-byte read below is larger than it and must be
    // filled past it.
    Reader r(net, 8);
    EXPECT_EQ(r.ReadU16().value(), 0xABCD) << chunk;
    EXPECT_EQ(r.ReadU32().value(), 0x01020304u) << chunk;
    EXPECT_EQ(r.ReadByte().value(), 0x55) << chunk;
    // head takes data bytes 0-4, Skip(10) drops 5-14, big takes 15-74, and Skip(25) consumes
    // 75-99. The final ReadByte then gets no byte at all, hence "EOF".
    Bytes head(5), big(60);
    ASSERT_TRUE(r.ReadFull(head.data(), head.size()));
    ASSERT_TRUE(r.Skip(10));
    ASSERT_TRUE(r.ReadFull(big.data(), big.size()));
    EXPECT_EQ(head, Bytes(data.begin(), data.begin() + 5)) << chunk;
    EXPECT_EQ(big, Bytes(data.begin() + 15, data.begin() + 75)) << chunk;
    ASSERT_TRUE(r.Skip(25));
    EXPECT_EQ(r.ReadByte().error().text, "EOF") << chunk;
  }
}

// "EOF" means the stream ended before any byte of the read arrived, and "unexpected EOF" means it
// ended partway. Both have kind EndOfStream, and a zero-length read succeeds even on an empty
// stream.
TEST(Reader, EndOfStreamTexts) {
  struct Case {
    Bytes data;
    std::function<Status(Reader&)> read;
    std::string text;
  };
  auto full = [](size_t n) {
    return [n](Reader& r) {
      Bytes b(n);
      return r.ReadFull(b.data(), n);
    };
  };
  const std::vector<Case> cases = {
      {{}, full(4), "EOF"},
      {{1, 2}, full(4), "unexpected EOF"},
      {Counting(70), full(100), "unexpected EOF"},  // past the buffer
      {{},
       [](Reader& r) { return Status(r.ReadU16().has_value() ? Status() : r.ReadU16().error()); },
       "EOF"},
      {{1},
       [](Reader& r) {
         auto v = r.ReadU16();
         return v ? Status() : Status(v.error());
       },
       "unexpected EOF"},
      {{1, 2, 3},
       [](Reader& r) {
         auto v = r.ReadU32();
         return v ? Status() : Status(v.error());
       },
       "unexpected EOF"},
      {{1, 2, 3}, [](Reader& r) { return r.Skip(4); }, "unexpected EOF"},
      {{}, [](Reader& r) { return r.Skip(1); }, "EOF"},
      {{}, full(0), ""},
  };
  for (const Case& c : cases) {
    // Two-byte pieces with a 64-byte buffer, so the 70-byte case ends only after the buffer has
    // been passed.
    test::MemoryConn net(c.data, 2);
    Reader r(net, 64);
    Status s = c.read(r);
    EXPECT_EQ(s ? "" : s.error().text, c.text) << c.data.size() << " bytes";
    if (!s) {
      EXPECT_EQ(s.error().kind, ErrorKind::EndOfStream) << c.text;
    }
  }
}

// 1000 one-byte reads may cost at most two reads of the underlying connection, proving the Reader
// fills its buffer in bulk rather than reading byte by byte.
TEST(Reader, SmallReadsShareOneNetworkRead) {
  test::MemoryConn net(Counting(1000));
  Reader r(net);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(r.ReadByte());
  EXPECT_LE(net.reads, 2);
}

TEST(DialTcp, ConnectsOnLoopbackAndCarriesBytes) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // Binding with port 0 lets the kernel pick a free port, and getsockname then reads that choice
  // back into addr.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string port = std::to_string(ntohs(addr.sin_port));

  auto conn = DialTcp("127.0.0.1:" + port);
  ASSERT_TRUE(conn) << conn.error().text;
  const int peer = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  ASSERT_TRUE((*conn)->WriteAll(reinterpret_cast<const uint8_t*>("hi"), 2));
  char got[2];
  ASSERT_EQ(::read(peer, got, 2), 2);
  EXPECT_EQ(std::string(got, 2), "hi");
  // The first Close succeeds and the peer reads 0 bytes, which is end of stream. A second Close
  // fails with kind IO.
  ASSERT_TRUE((*conn)->Close());
  EXPECT_EQ(::read(peer, got, 2), 0);  // the peer sees the end
  const Error again = (*conn)->Close().error();
  EXPECT_EQ(again.text, "use of closed network connection");
  EXPECT_EQ(again.kind, ErrorKind::IO);
  ::close(peer);
  ::close(listener);

  // With the listener closed, the same port now refuses. The error text carries the full address
  // given to DialTcp.
  auto refused = DialTcp("127.0.0.1:" + port);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "dial tcp 127.0.0.1:" + port + ": connect: Connection refused");
  EXPECT_EQ(refused.error().kind, ErrorKind::IO);
}

// Each address fails while being split into host and port: no colon, an unbracketed IPv6 address,
// an unclosed bracket, and brackets without a port.
TEST(DialTcp, MalformedAddresses) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"localhost", "address localhost: missing port in address"},
      {"::1:5900", "address ::1:5900: too many colons in address"},
      {"[::1", "address [::1: missing ']' in address"},
      {"[::1]", "address [::1]: missing port in address"},
  };
  for (const auto& [address, text] : cases) {
    auto c = DialTcp(address);
    ASSERT_FALSE(c) << address;
    EXPECT_EQ(c.error().text, text);
  }
}

}  // namespace
}  // namespace vncclient
