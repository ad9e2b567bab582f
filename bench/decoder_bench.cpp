// Replays recorded server streams through the viewer's reader and decoders,
// without a window, and sets the decoding time beside the floor: what zlib and
// libjpeg-turbo alone take for the same compressed data. The reader alone
// leaves the data that decode only as they are drawn (JPEG, ZRLE's tiles)
// undecoded; through the queue, every rectangle is drawn into a picture in
// the window's usual format as it is read, as the viewer draws it.
//
//   decoder_bench [recordings folder] [repetitions]

// Each recording runs in a child process of its own, so that its peak memory
// is its own: the peak resident size while decoding through the queue, above
// the resident size with the recording loaded.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "draw/framebuffer.h"
#include "draw/picture_painter.h"
#include "draw/render.h"
#include "floor.h"
#include "memory_rfb_server.h"
#include "recording.h"
#include "vncclient/client.h"
#include "vncclient/pseudo_encodings.h"
#include "vncclient/raw_encoding.h"
#include "vncclient/rich_cursor.h"
#include "vncclient/server_messages.h"
#include "vncclient/tight_encoding.h"
#include "vncclient/zrle_encoding.h"

using namespace vncclient;

namespace {

std::shared_ptr<Encoding> decoderFor(int32_t type) {
  if (type == 7) return std::make_shared<TightEncoding>();
  if (type == 16) return std::make_shared<ZRLEEncoding>();
  if (type == 0) return std::make_shared<RawEncoding>();
  if (type >= -256 && type <= -247) return std::make_shared<CompressLevel>(uint32_t(type + 256));
  if (type >= -512 && type <= -412) return std::make_shared<FineQualityLevel>(uint32_t(type + 512));
  if (type >= -768 && type <= -763) return std::make_shared<SubsampleLevel>(uint32_t(type + 768));
  switch (type) {
    case -313:
      return std::make_shared<ContinuousUpdates>();
    case -312:
      return std::make_shared<Fence>();
    case -239:
      return std::make_shared<RichCursor>();
    case -224:
      return std::make_shared<LastRect>();
    case -223:
      return std::make_shared<NewFBSize>();
    case -307:
      return std::make_shared<DesktopName>();
    case -308:
      return std::make_shared<ExtendedDesktopSize>();
  }
  std::cerr << "decoder_bench: unknown encoding " << type << "\n";
  std::exit(1);
}

PixelFormat formatOf(const std::array<uint8_t, 16>& b) {
  return PixelFormat{b[0],
                     b[1],
                     b[2] != 0,
                     b[3] != 0,
                     uint16_t(b[4] << 8 | b[5]),
                     uint16_t(b[6] << 8 | b[7]),
                     uint16_t(b[8] << 8 | b[9]),
                     b[10],
                     b[11],
                     b[12]};
}

uint64_t pixelsOf(const ServerMessage& m) {
  const auto* update = dynamic_cast<const FramebufferUpdateMessage*>(&m);
  if (update == nullptr) return 0;
  uint64_t n = 0;
  for (const Rectangle& r : update->Rectangles) {
    const Encoding* e = r.Enc.get();
    if (IsPixelEncoding(e->Type())) n += uint64_t{r.Width} * r.Height;
  }
  return n;
}

struct Decoded {
  double seconds;
  uint64_t pixels;
  std::string end;  // the reader's final error
};

// One replay: handshake, pixel format and encodings as the viewer sends them,
// then the whole stream; the clock runs from the first byte of the stream to
// the reader's end. With the queue, as in the viewer, the reader draws into a
// picture and answers fences, and the other messages go through the one-message
// queue to a task that draws what is left; without it the reader drops each
// message itself.
Decoded decodeOnce(const Recording& rec, bool queue) {
  auto server = std::make_unique<test::MemoryRfbServer>(
      test::RfbOpening(rec.width, rec.height, rec.serverFormat, rec.desktop), rec.stream.data(),
      rec.stream.size());
  test::MemoryRfbServer* srv = server.get();
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, rec.width, rec.height, 32, SDL_PIXELFORMAT_RGB888);
  Framebuffer picture(surface);
  auto painter = std::make_shared<PicturePainter>();
  auto config = std::make_shared<ClientConfig>();
  if (queue) {
    config->ServerMessageCh = std::make_shared<ServerMessageChannel>(1);
    config->AnswerFencesOnRead = true;
    config->Painter = painter;
    painter->Attach(&picture);
  }
  config->ErrorCh = std::make_shared<ErrorChannel>(0);
  auto conn = Client(std::move(server), config);
  if (!conn) {
    std::cerr << "decoder_bench: handshake: " << conn.error().text << "\n";
    std::exit(1);
  }
  std::vector<std::shared_ptr<Encoding>> encs;
  for (int32_t t : rec.encodings) encs.push_back(decoderFor(t));
  if (!(*conn)->SetPixelFormat(formatOf(rec.streamFormat)) || !(*conn)->SetEncodings(encs)) {
    std::cerr << "decoder_bench: cannot announce\n";
    std::exit(1);
  }

  uint64_t pixels = 0;
  std::thread consumer;
  if (queue) {
    consumer = std::thread([&] {
      while (auto m = config->ServerMessageCh->Take()) {
        pixels += pixelsOf(*m);
        if (auto* update = dynamic_cast<FramebufferUpdateMessage*>(m.get())) {
          for (const Rectangle& r : update->Rectangles) (void)renderRectangle(picture, r);
        }
      }
    });
  }
  const auto start = std::chrono::steady_clock::now();
  srv->Release();
  Error end = config->ErrorCh->Take();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (queue) {
    config->ServerMessageCh->Put(nullptr);
    consumer.join();
  } else {
    pixels = rec.pixels;  // nothing to count them on; the end text tells success
  }
  painter->Detach();
  SDL_FreeSurface(surface);
  return {seconds, pixels, end.text};
}

long maxRssKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

struct Figures {
  double mpixels, alone, queued, peakMiB, inflate, jpeg;
  bool ok;
};

// The best of each figure over the repetitions, which run interleaved so that
// a busy moment of the machine does not fall on one figure alone.
Figures measure(const std::string& json, int reps) {
  const Recording rec = LoadRecording(json);
  Figures f{};
  f.ok = true;
  auto check = [&](const Decoded& d) {
    if (d.end != "could not read message type: EOF" || d.pixels != rec.pixels) {
      std::cerr << rec.name << ": decoding ended with \"" << d.end << "\" after " << d.pixels
                << " of " << rec.pixels << " pixels\n";
      f.ok = false;
    }
    return d.seconds;
  };
  const long baseline = maxRssKiB();
  f.queued = check(decodeOnce(rec, true));
  f.peakMiB = (maxRssKiB() - baseline) / 1024.0;
  f.mpixels = rec.pixels / 1e6;
  f.alone = f.inflate = f.jpeg = 1e9;
  const CompressedData data = FindCompressedData(rec.stream);
  for (int i = 0; i < reps; ++i) {
    f.alone = std::min(f.alone, check(decodeOnce(rec, false)));
    f.queued = std::min(f.queued, check(decodeOnce(rec, true)));
    f.inflate = std::min(f.inflate, InflateAll(rec.stream, data));
    f.jpeg = std::min(f.jpeg, DecodeAllJpeg(rec.stream, data));
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 && argv[1][0] ? argv[1] : PELLUCARD_RECORDINGS_DIR;
  const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::vector<std::string> recordings = ListRecordings(dir);

  std::printf("%-12s %6s | %7s %7s %7s | %8s %7s %6s | %8s %7s %6s | %8s\n", "", "", "floor", "",
              "", "reader", "alone", "", "reader", "+draw", "", "");
  std::printf("%-12s %6s | %7s %7s %7s | %8s %7s %6s | %8s %7s %6s | %8s\n", "recording", "MP",
              "zlib s", "jpeg s", "total s", "s", "MP/s", "ratio", "s", "MP/s", "ratio",
              "peak MiB");
  bool ok = true;
  for (const std::string& json : recordings) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return 1;
    const pid_t child = fork();
    if (child == 0) {
      close(pipeFds[0]);
      const Figures f = measure(json, reps);
      (void)!write(pipeFds[1], &f, sizeof f);
      _exit(0);
    }
    close(pipeFds[1]);
    Figures f{};
    const bool got = read(pipeFds[0], &f, sizeof f) == sizeof f;
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string name = std::filesystem::path(json).stem().string();
    if (!got) {
      std::printf("%-12s failed\n", name.c_str());
      ok = false;
      continue;
    }
    const double floor = f.inflate + f.jpeg;
    std::printf(
        "%-12s %6.1f | %7.3f %7.3f %7.3f | %8.3f %7.1f %6.2f | %8.3f %7.1f %6.2f | %8.1f%s\n",
        name.c_str(), f.mpixels, f.inflate, f.jpeg, floor, f.alone, f.mpixels / f.alone,
        f.alone / floor, f.queued, f.mpixels / f.queued, f.queued / floor, f.peakMiB,
        f.ok ? "" : "  (decoding failed)");
    ok = ok && f.ok;
  }
  return ok ? 0 : 1;
}
