// The protocol core against a real TigerVNC Xvnc on loopback.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "vncclient/client.h"
#include "vncclient/client_auth.h"
#include "vncclient/raw_encoding.h"
#include "vncclient/server_messages.h"

extern char** environ;

namespace vncclient {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uint16_t kWidth = 640, kHeight = 480;

// Binds port 0 on loopback so the kernel picks an unused port, reads the number back and closes
// the socket. Nothing holds the port afterwards, so it is only free at the moment of the call.
int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(s);
  return ntohs(addr.sin_port);
}

// Returns the child's pid, or -1 when posix_spawnp fails. actions may be null when no descriptor
// needs redirecting, and the child inherits environ.
pid_t Spawn(const std::vector<std::string>& args, posix_spawn_file_actions_t* actions = nullptr) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Waits for a child with a bound; kills it when time runs out.
int WaitExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  int status = 0;
  // Polls every 10 ms until the child exits. It returns the exit status, or -1 on timeout (after
  // SIGKILL) or when the child was ended by a signal.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(10ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One Xvnc on a free display and a free loopback port, stopped at the end.
class Xvnc {
 public:
  explicit Xvnc(const std::vector<std::string>& security) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return;
    port_ = FreePort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the pipe's write end becomes descriptor 3, matching "-displayfd 3", so Xvnc
    // writes the display number it chose into the pipe.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
    std::vector<std::string> args = {
        "Xvnc",       "-displayfd",
        "3",          "-noreset",
        "-geometry",  std::to_string(kWidth) + "x" + std::to_string(kHeight),
        "-depth",     "24",
        "-rfbport",   std::to_string(port_),
        "-localhost", "-nolisten",
        "tcp",        "-desktop",
        "testdesk",   "-UseBlacklist=0",
    };
    // The caller's security options, such as {"-SecurityTypes", "None"}, follow the fixed
    // arguments.
    args.insert(args.end(), security.begin(), security.end());
    pid_ = Spawn(args, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    display_ = ReadDisplay(pipeFds[0]);
    ::close(pipeFds[0]);
  }
  ~Xvnc() {
    // pid_ stays -1 when pipe or spawn failed, and then there is no process to stop.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    WaitExit(pid_, 5s);
  }

  bool ready() const { return pid_ > 0 && !display_.empty(); }
  std::string display() const { return display_; }

  // Connects, retrying while the server sets up its listener.
  Result<std::unique_ptr<NetConn>> Dial() const {
    // Retries every 50 ms for up to 10 s; past that the last dial error is returned.
    const auto end = Clock::now() + 10s;
    for (;;) {
      auto c = DialTcp("127.0.0.1:" + std::to_string(port_));
      if (c || Clock::now() > end) return c;
      std::this_thread::sleep_for(50ms);
    }
  }

 private:
  static std::string ReadDisplay(int fd) {
    std::string text;
    pollfd p{fd, POLLIN, 0};
    // Reads until a newline arrives, with each poll waiting up to 10 s. For example "1\n" gives
    // ":1"; text with no newline gives "", which makes ready() false.
    while (text.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
      char buf[16];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, n);
    }
    if (text.find('\n') == std::string::npos) return "";
    return ":" + text.substr(0, text.find('\n'));
  }

  pid_t pid_ = -1;
  int port_ = 0;
  std::string display_;
};

// Builds a config with the given auth handlers and one-slot message and error channels, which the
// tests take from.
std::shared_ptr<ClientConfig> Config(std::vector<std::shared_ptr<ClientAuth>> auth) {
  auto config = std::make_shared<ClientConfig>();
  config->Auth = std::move(auth);
  config->ServerMessageCh = std::make_shared<ServerMessageChannel>(1);
  config->ErrorCh = std::make_shared<ErrorChannel>(1);
  return config;
}

TEST(Xvnc, SecurityNoneGivesFirstUpdateInRaw) {
  Xvnc server({"-SecurityTypes", "None"});
  ASSERT_TRUE(server.ready());
  // Paints the root window a known solid colour before connecting, so the first update's pixels
  // can be checked.
  const pid_t paint = Spawn({"xsetroot", "-display", server.display(), "-solid", "#336699"});
  ASSERT_EQ(WaitExit(paint, 10s), 0);

  auto net = server.Dial();
  ASSERT_TRUE(net) << net.error().text;
  auto config = Config({});
  auto conn = Client(std::move(*net), config);
  ASSERT_TRUE(conn) << conn.error().text;
  EXPECT_EQ((*conn)->FramebufferSizeNow().Width, kWidth);
  EXPECT_EQ((*conn)->FramebufferSizeNow().Height, kHeight);
  EXPECT_EQ((*conn)->DesktopName, "testdesk");

  // 32 bits a pixel, depth 24, little-endian true colour, 255 maxima, and red, green and blue at
  // shifts 0, 8 and 16.
  const PixelFormat rgb{32, 24, false, true, 255, 255, 255, 0, 8, 16};
  ASSERT_TRUE((*conn)->SetPixelFormat(rgb));
  ASSERT_TRUE((*conn)->SetEncodings({std::make_shared<RawEncoding>()}));
  ASSERT_TRUE((*conn)->FramebufferUpdateRequest(false, 0, 0, kWidth, kHeight));

  std::unique_ptr<ServerMessage> msg;
  const auto end = Clock::now() + 10s;
  // Other server messages are skipped; the loop waits in 1 s slices, for up to 10 s in all.
  while (Clock::now() < end) {
    auto m = config->ServerMessageCh->TryTake(1s);
    if (m && dynamic_cast<FramebufferUpdateMessage*>(m->get())) {
      msg = std::move(*m);
      break;
    }
  }
  ASSERT_NE(msg, nullptr) << "no framebuffer update within 10 s";
  const auto& update = static_cast<FramebufferUpdateMessage&>(*msg);
  size_t area = 0, painted = 0;
  for (const Rectangle& r : update.Rectangles) {
    const auto* raw = dynamic_cast<const RawEncoding*>(r.Enc.get());
    ASSERT_NE(raw, nullptr);
    // Raw rectangles hold one colour per pixel, so for a whole-screen update the sizes must sum to
    // 640 × 480 = 307200.
    ASSERT_EQ(raw->Colors.size(), size_t{r.Width} * r.Height);
    area += raw->Colors.size();
    for (const ColorAlpha& c : raw->Colors) painted += c.R == 0x33 && c.G == 0x66 && c.B == 0x99;
  }
  EXPECT_EQ(area, size_t{kWidth} * kHeight);
  // 99/100 of 307200 is 304128, which leaves up to 3072 pixels for the pointer.
  EXPECT_GT(painted, area * 99 / 100);  // all but the pointer drawn in the middle
  (void)(*conn)->Close();
}

TEST(Xvnc, VncAuthWithRightAndWrongPassword) {
  const std::string dir = testing::TempDir() + "xvnc_auth_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string passwd = dir + "/passwd";
  // vncpasswd -f reads the password from stdin and writes the file form the server's -PasswordFile
  // expects; timeout bounds the run to 10 s.
  const std::string make = "echo secret12 | timeout 10 vncpasswd -f > " + passwd;
  ASSERT_EQ(std::system(make.c_str()), 0);
  Xvnc server({"-SecurityTypes", "VncAuth", "-PasswordFile", passwd});
  ASSERT_TRUE(server.ready());

  auto net = server.Dial();
  ASSERT_TRUE(net) << net.error().text;
  // The server offers only VncAuth, so the handshake depends on the PasswordAuth entry.
  auto config =
      Config({std::make_shared<ClientAuthNone>(), std::make_shared<PasswordAuth>("secret12")});
  auto conn = Client(std::move(*net), config);
  ASSERT_TRUE(conn) << conn.error().text;
  EXPECT_EQ((*conn)->FramebufferSizeNow().Width, kWidth);
  (void)(*conn)->Close();
  // After Close the reader reports its end on ErrorCh; the test waits up to 5 s for it.
  EXPECT_TRUE(config->ErrorCh->TryTake(5s).has_value());  // the reader has ended

  auto wrongNet = server.Dial();
  ASSERT_TRUE(wrongNet) << wrongNet.error().text;
  auto wrong = Client(std::move(*wrongNet), Config({std::make_shared<PasswordAuth>("wrong")}));
  ASSERT_FALSE(wrong);
  // A wrong password makes Client itself fail, and the error text carries the server's reason.
  EXPECT_EQ(wrong.error().text, "security handshake failed: Authentication failure");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vncclient
