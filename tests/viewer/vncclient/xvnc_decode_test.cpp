// The decoders against a real server: TigerVNC's Xvnc on loopback shows a
// known picture, the vncclient package reads a whole-screen update in one
// encoding at a time, and the result is compared with the server's own screen
// as xwd takes it: exactly for the lossless encodings, within a small
// difference per channel for JPEG. The same updates also go through the
// viewer's rendering into a framebuffer, which must hold exactly what the
// decoders produced.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "decoder_support.h"
#include "draw/framebuffer.h"
#include "draw/picture_painter.h"
#include "vncclient/client.h"
#include "vncclient/pseudo_encodings.h"
#include "vncclient/raw_encoding.h"
#include "vncclient/server_messages.h"
#include "vncclient/tight_encoding.h"
#include "vncclient/zrle_encoding.h"

namespace vncclient {
namespace {

constexpr int kWidth = 640, kHeight = 480;

// A TCP port on 127.0.0.1 that nothing listens on now.
int freePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

pid_t spawn(const std::vector<std::string>& argv, const std::string& display, int keepFd = -1) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    for (int fd = 3; fd < 256; ++fd) {
      if (fd != keepFd) close(fd);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Runs a command to its end within the time limit; false on failure.
bool run(const std::vector<std::string>& argv, const std::string& display, int okStatus = 0) {
  const pid_t pid = spawn(argv, display);
  for (int i = 0; i < 300; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      return WIFEXITED(status) && WEXITSTATUS(status) == okStatus;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return false;
}

// A screen's raw R G B bytes as colours.
std::vector<Color> readRgb(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<Color> px(size_t(kWidth) * kHeight);
  in.read(reinterpret_cast<char*>(px.data()), std::streamsize(px.size() * 3));
  return in && in.peek() == EOF ? px : std::vector<Color>{};
}

class XvncDecode : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/xvnc-decode-" +
           std::to_string(getpid());
    mkdir(dir_.c_str(), 0700);
    // Another test may take the same free port first: the server is ours
    // when its ServerInit carries our desktop name.
    for (int attempt = 0; attempt < 5 && display_.empty(); ++attempt) {
      const std::string name =
          "decode-test-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
      startXvnc(name);
      if (!display_.empty() && !serves(name)) {
        stopXvnc();
        display_.clear();
      }
    }
    ASSERT_FALSE(display_.empty()) << "no Xvnc of our own";

    // Photographic noise for JPEG, solid areas for fills and solid tiles,
    // and antialiased shapes with a few colours for palettes.
    const std::string picture = dir_ + "/picture.ppm", screen = dir_ + "/screen.rgb";
    ASSERT_TRUE(run({"/usr/bin/convert",
                     "-size",
                     "640x480",
                     "-seed",
                     "3",
                     "plasma:",
                     "-depth",
                     "8",
                     "-fill",
                     "#2050a0",
                     "-draw",
                     "rectangle 0,0 199,119",
                     "-fill",
                     "white",
                     "-draw",
                     "circle 420,300 470,330",
                     "-fill",
                     "black",
                     "-draw",
                     "rectangle 500,20 620,60",
                     picture},
                    ""));
    // display exits with 1 once it has set the root window's background.
    ASSERT_TRUE(run({"/usr/bin/display", "-window", "root", picture}, display_, 1));
    ASSERT_TRUE(
        run({"sh", "-c", "xwd -root -silent | /usr/bin/convert xwd:- -depth 8 rgb:" + screen},
            display_));
    screen_ = readRgb(screen);
    ASSERT_EQ(screen_.size(), size_t(kWidth) * kHeight);
  }

  static void TearDownTestSuite() {
    stopXvnc();
    run({"rm", "-rf", dir_}, "");
  }

  // Starts Xvnc on a free display and port; display_ stays empty when it
  // names no display in time.
  static void startXvnc(const std::string& name) {
    port_ = freePort();
    int fds[2];
    if (pipe(fds) != 0) return;
    xvnc_ = spawn({"Xvnc", "-displayfd", std::to_string(fds[1]), "-noreset", "-geometry",
                   std::to_string(kWidth) + "x" + std::to_string(kHeight), "-depth", "24",
                   "-rfbport", std::to_string(port_), "-localhost", "-nolisten", "tcp",
                   "-SecurityTypes", "None", "-AlwaysShared", "-desktop", name},
                  "", fds[1]);
    close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    char number[16] = {};
    if (poll(&p, 1, 10000) == 1 && read(fds[0], number, sizeof number - 1) > 0) {
      display_ = ":" + std::string(number).substr(0, std::string(number).find('\n'));
    }
    close(fds[0]);
  }

  static void stopXvnc() {
    if (xvnc_ > 0) {
      kill(xvnc_, SIGTERM);
      waitpid(xvnc_, nullptr, 0);
      xvnc_ = 0;
    }
  }

  static bool serves(const std::string& name) {
    auto net = DialTcp("127.0.0.1:" + std::to_string(port_));
    if (!net) return false;
    auto conn = Client(std::move(*net), std::make_shared<ClientConfig>());
    if (!conn) return false;
    const bool ours = (*conn)->DesktopName == name;
    (void)(*conn)->Close();
    return ours;
  }

  // Connects, asks for the whole screen once in the given encodings and
  // assembles the rectangles as their decoders give them. kinds collects the
  // decoders' type numbers; the reader draws every rectangle into the
  // picture as well, as it does in the viewer.
  static std::vector<Color> decodeScreen(std::vector<std::shared_ptr<Encoding>> encodings,
                                         std::vector<int32_t>& kinds, Framebuffer& picture) {
    auto net = DialTcp("127.0.0.1:" + std::to_string(port_));
    EXPECT_TRUE(net) << (net ? "" : net.error().text);
    if (!net) return {};
    auto config = std::make_shared<ClientConfig>();
    config->ServerMessageCh = std::make_shared<ServerMessageChannel>(1);
    config->ErrorCh = std::make_shared<ErrorChannel>(1);
    auto painter = std::make_shared<CollectingPainter>(picture);
    config->Painter = painter;
    auto conn = Client(std::move(*net), config);
    EXPECT_TRUE(conn) << (conn ? "" : conn.error().text);
    if (!conn) return {};
    ClientConn& c = **conn;
    EXPECT_EQ(c.FramebufferSizeNow().Width, kWidth);
    EXPECT_TRUE(c.SetPixelFormat({32, 24, false, true, 255, 255, 255, 0, 8, 16}));
    EXPECT_TRUE(c.SetEncodings(std::move(encodings)));
    EXPECT_TRUE(c.FramebufferUpdateRequest(false, 0, 0, kWidth, kHeight));

    while (!painter->Whole()) {
      auto msg = config->ServerMessageCh->TryTake(std::chrono::seconds(20));
      if (!msg) {
        auto err = config->ErrorCh->TryTake(std::chrono::milliseconds(0));
        ADD_FAILURE() << "no whole screen came: " << (err ? err->text : "timeout");
        break;
      }
      auto* update = dynamic_cast<FramebufferUpdateMessage*>(msg->get());
      if (update == nullptr) continue;
      for (const Rectangle& r : update->Rectangles) kinds.push_back(r.Enc->Type());
    }
    (void)c.Close();
    return painter->Screen();
  }

  // The viewer's own way into the picture, which first keeps each
  // rectangle's pixels as its decoder gives them.
  class CollectingPainter : public RectanglePainter {
   public:
    explicit CollectingPainter(Framebuffer& picture)
        : fb_(size_t(kWidth) * kHeight), covered_(fb_.size()), left_(fb_.size()) {
      painter_.Attach(&picture);
    }
    ~CollectingPainter() override { painter_.Detach(); }

    Result<bool> Paint(const Rectangle& r) override {
      place(r, test::PixelsOf(*r.Enc, r.Width, r.Height));
      return painter_.Paint(r);
    }
    bool Whole() {
      std::lock_guard lock(mu_);
      return left_ == 0;
    }
    std::vector<Color> Screen() {
      std::lock_guard lock(mu_);
      return fb_;
    }

   private:
    void place(const Rectangle& r, const std::vector<Color>& px) {
      std::lock_guard lock(mu_);
      for (size_t y = 0; y < r.Height; ++y) {
        for (size_t x = 0; x < r.Width; ++x) {
          const size_t at = (r.Y + y) * kWidth + r.X + x;
          if (at >= fb_.size()) continue;
          if (!covered_[at]) {
            covered_[at] = true;
            --left_;
          }
          fb_[at] = px[y * r.Width + x];
        }
      }
    }

    PicturePainter painter_;
    std::mutex mu_;  // the reader places, the test reads
    std::vector<Color> fb_;
    std::vector<bool> covered_;
    size_t left_;
  };

  static std::string dir_, display_;
  static int port_;
  static pid_t xvnc_;
  static std::vector<Color> screen_;
};

std::string XvncDecode::dir_, XvncDecode::display_;
int XvncDecode::port_ = 0;
pid_t XvncDecode::xvnc_ = 0;
std::vector<Color> XvncDecode::screen_;

// Differences between the decoded screen and the server's, per channel.
struct Difference {
  size_t pixels = 0;  // pixels that differ at all
  int max = 0;
  double mean = 0;
};

Difference compare(const std::vector<Color>& a, const std::vector<Color>& b) {
  Difference d;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const int dr = std::abs(a[i].R - b[i].R), dg = std::abs(a[i].G - b[i].G),
              db = std::abs(a[i].B - b[i].B);
    if (dr || dg || db) ++d.pixels;
    d.max = std::max({d.max, dr, dg, db});
    sum += dr + dg + db;
  }
  d.mean = sum / (3.0 * a.size());
  return d;
}

// A window's picture in the window's usual format, blue, green, red and an
// unused byte a pixel.
struct WindowPicture {
  WindowPicture()
      : surface(SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGB888)),
        picture(surface) {}
  ~WindowPicture() { SDL_FreeSurface(surface); }
  SDL_Surface* surface;
  Framebuffer picture;
};

// Pixel for pixel, the bytes a window of that format holds for the colours;
// the unused byte may hold anything.
void expectSameBytes(const std::vector<Color>& decoded, SDL_Surface* surface) {
  ASSERT_EQ(surface->pitch, kWidth * 4);
  std::vector<uint32_t> want(decoded.size());
  for (size_t i = 0; i < decoded.size(); ++i) {
    want[i] = uint32_t{decoded[i].R} << 16 | uint32_t{decoded[i].G} << 8 | decoded[i].B;
  }
  const auto* got = static_cast<const uint32_t*>(surface->pixels);
  size_t differ = 0;
  for (size_t i = 0; i < want.size(); ++i) differ += (got[i] & 0xFFFFFF) != want[i];
  EXPECT_EQ(differ, 0u) << "pixels of the framebuffer that differ from the decoders' result";
}

struct Case {
  const char* name;
  std::vector<std::shared_ptr<Encoding>> encodings;
  int32_t kind;  // the encoding every pixel rectangle must come in
};

TEST_F(XvncDecode, LosslessEncodingsGiveTheScreenExactly) {
  const Case cases[] = {
      {"Raw only", {std::make_shared<RawEncoding>()}, 0},
      {"ZRLE only", {std::make_shared<ZRLEEncoding>()}, 16},
      {"Tight without a quality level",
       {std::make_shared<TightEncoding>(), std::make_shared<CompressLevel>(6)},
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> kinds;
    WindowPicture window;
    const std::vector<Color> fb = decodeScreen(c.encodings, kinds, window.picture);
    ASSERT_EQ(fb.size(), screen_.size());
    expectSameBytes(fb, window.surface);
    for (int32_t k : kinds) EXPECT_EQ(k, c.kind);
    const Difference d = compare(fb, screen_);
    EXPECT_EQ(d.pixels, 0u) << "max " << d.max << ", mean " << d.mean;
  }
}

TEST_F(XvncDecode, TightWithJpegComesClose) {
  std::vector<int32_t> kinds;
  WindowPicture window;
  const std::vector<Color> fb =
      decodeScreen({std::make_shared<TightEncoding>(), std::make_shared<FineQualityLevel>(95),
                    std::make_shared<SubsampleLevel>(0)},
                   kinds, window.picture);
  ASSERT_EQ(fb.size(), screen_.size());
  expectSameBytes(fb, window.surface);
  for (int32_t k : kinds) EXPECT_EQ(k, 7);
  const Difference d = compare(fb, screen_);
  // The picture's noise costs JPEG at quality 95 about 3 levels on average; a
  // misplaced row or channel costs several times that.
  EXPECT_GT(d.pixels, 0u) << "no JPEG loss at all: was JPEG used?";
  EXPECT_LT(d.mean, 4.0) << "max " << d.max;
  EXPECT_LE(d.max, 48);
}

}  // namespace
}  // namespace vncclient
