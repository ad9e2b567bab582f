// libFuzzer target: whatever a server sends once the handshake is done, read
// message after message by the reader's message kinds, with every encoding
// announced, until the first error. The first byte picks the pixel format
// that the client asks for; the rest is the server's stream.
//
// The loop is the reader task's own, run on the fuzzer's thread: a new task
// for every input would cost more than the input itself under the sanitizers.
// Rectangles are drawn as they are read, as the viewer draws them, into a
// canvas of their own size.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "memory_rfb_server.h"
#include "vncclient/client.h"
#include "vncclient/pseudo_encodings.h"
#include "vncclient/raw_encoding.h"
#include "vncclient/rich_cursor.h"
#include "vncclient/server_messages.h"
#include "vncclient/tight_encoding.h"
#include "vncclient/zrle_encoding.h"

namespace {

using namespace vncclient;

const PixelFormat kFormats[] = {
    {32, 24, false, true, 255, 255, 255, 0, 8, 16},  // the viewer's own
    {16, 16, true, true, 31, 63, 31, 11, 5, 0},
    {8, 8, false, false, 0, 0, 0, 0, 0, 0},  // colour map
};

std::vector<std::shared_ptr<Encoding>> everyEncoding() {
  return {std::make_shared<TightEncoding>(),      std::make_shared<ZRLEEncoding>(),
          std::make_shared<RawEncoding>(),        std::make_shared<CompressLevel>(7),
          std::make_shared<FineQualityLevel>(40), std::make_shared<SubsampleLevel>(2),
          std::make_shared<NewFBSize>(),          std::make_shared<Fence>(),
          std::make_shared<ContinuousUpdates>(),  std::make_shared<RichCursor>(),
          std::make_shared<LastRect>(),           std::make_shared<DesktopName>(),
          std::make_shared<ExtendedDesktopSize>()};
}

// Paints what decodes only as it is drawn; everything else was decoded when read.
class CanvasHandler : public RectangleHandler {
 public:
  Status painted;

  void Paint(const Rectangle& rect, const Painting& painting) override {
    std::vector<uint32_t> pixels(size_t{rect.Width} * rect.Height);
    const Canvas32 canvas{reinterpret_cast<uint8_t*>(pixels.data()),
                          size_t{rect.Width} * sizeof(uint32_t),
                          0,
                          8,
                          16,
                          0};
    Rectangle origin;
    origin.Width = rect.Width;
    origin.Height = rect.Height;
    painted = painting.PaintInto(origin, canvas);
  }
  void Pixels(const Rectangle&, const std::vector<Color>&) override {}
  void Pixels(const Rectangle&, const std::vector<ColorAlpha>&) override {}
  void Pixels(const Rectangle&, const IndexedPixels&) override {}
  void Fill(const Rectangle&, Color) override {}
  void CursorShape(const Rectangle&, const std::vector<Color>&,
                   const std::vector<uint8_t>&) override {}
  void DesktopSize(const Rectangle&) override {}
  void DesktopChange(const Rectangle&) override {}
  void Unknown(const Encoding&) override {}
};

class CanvasPainter : public RectanglePainter {
 public:
  Result<bool> Paint(const Rectangle& rect) override {
    CanvasHandler handler;
    rect.Enc->HandTo(handler, rect);
    if (!handler.painted) return handler.painted.error();
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  auto server = std::make_unique<test::MemoryRfbServer>(std::vector<uint8_t>{}, data + 1, size - 1);
  test::MemoryRfbServer& wire = *server;
  wire.Release();
  auto config = std::make_shared<ClientConfig>();
  config->Painter = std::make_shared<CanvasPainter>();
  ClientConn conn(std::move(server), config);
  conn.SetFramebufferSize({1920, 1080});
  if (!conn.SetPixelFormat(kFormats[data[0] % std::size(kFormats)]) ||
      !conn.SetEncodings(everyEncoding())) {
    __builtin_trap();
  }

  FramebufferUpdateMessage update;
  SetColorMapEntriesMessage colorMap;
  BellMessage bell;
  ServerCutTextMessage cutText;
  ServerFenceMessage fence;
  EndOfContinuousUpdatesMessage endOfUpdates;
  std::array<ServerMessage*, 256> kinds{};
  for (ServerMessage* k : std::initializer_list<ServerMessage*>{&update, &colorMap, &bell, &cutText,
                                                                &fence, &endOfUpdates}) {
    kinds[k->Type()] = k;
  }
  Reader reader(wire, 4096);  // small, so that reads also cross its refills
  for (;;) {
    auto type = reader.ReadByte();
    if (!type || kinds[*type] == nullptr) return 0;
    if (!kinds[*type]->Read(conn, reader)) return 0;
  }
}
