#include "startup.h"

#include <SDL.h>

#include <cstdio>
#include <thread>

#include "bridge/ws_proxy.h"
#include "dispatch.h"
#include "draw/brand_icons.h"
#include "draw/picture_painter.h"
#include "error_box.h"
#include "error_watch.h"
#include "event_loop.h"
#include "full_screen.h"
#include "input/clipboard.h"
#include "input/local_keymap.h"
#include "options.h"
#include "process_end.h"
#include "task_sdl_calls.h"
#include "throw_error.h"
#include "vncclient/client_auth.h"
#include "window_place.h"
#include "x11_errors.h"

namespace {

using namespace vncclient;

Options parseOrExit(int argc, char** argv) {
  auto parsed = parseCommandLine(std::vector<std::string>(argv, argv + argc));
  if (!parsed.ok) {
    std::fputs(parsed.message.c_str(), stderr);
    endProcess(2);
  }
  return std::move(parsed.options);
}

bool isWebSocketUrl(const std::string& address) {
  return address.starts_with("ws://") || address.starts_with("wss://");
}

template <class T>
T valueOrAbort(Result<T> result) {
  if (!result) throwError(result.error());
  return std::move(result).value();
}

struct Connection {
  std::unique_ptr<WsBridge> bridge;  // for a WebSocket URL
  std::shared_ptr<ClientConn> conn;
  std::shared_ptr<ServerMessageChannel> messages;
  std::shared_ptr<ErrorChannel> errors;
  std::shared_ptr<PicturePainter> painter;
};

Connection connect(const Options& options) {
  Connection c;
  std::string address = options.serverAddress();
  if (isWebSocketUrl(address)) {
    c.bridge = valueOrAbort(wsProxy(address, options.cookie));
    address = c.bridge->Address();
  }
  auto netConn = valueOrAbort(DialTcp(address));

  c.errors = std::make_shared<ErrorChannel>(0);
  c.messages = std::make_shared<ServerMessageChannel>(1);
  auto config = std::make_shared<ClientConfig>();
  config->Auth = {std::make_shared<ClientAuthNone>(),
                  std::make_shared<PasswordAuth>(options.vncPassword())};
  config->Exclusive = false;
  config->ServerMessageCh = c.messages;
  config->AnswerFencesOnRead = true;
  config->ErrorCh = c.errors;
  c.painter = std::make_shared<PicturePainter>();
  config->Painter = c.painter;
  auto conn = Client(std::move(netConn), config);
  if (!conn) throwError(withLinkCause(conn.error()));
  c.conn = std::move(conn).value();
  return c;
}

void setWindowIcon(SDL_Window* window, const std::string& brand) {
  // SDL keeps pointing at the words, so they and the surface live on.
  static std::vector<uint32_t> words = getIconPixels(brand);
  SDL_Surface* icon =
      SDL_CreateRGBSurfaceFrom(words.data(), kIconSize, kIconSize, 32, kIconSize * 4, 0xFF000000,
                               0x00FF0000, 0x0000FF00, 0x000000FF);
  if (!icon) throwError(Err(SDL_GetError()));
  SDL_SetWindowIcon(window, icon);
}

void sdlAbort() { throwError(Err(SDL_GetError())); }

// The dispatcher's task; `streamOpen` is ready once it has announced the
// pixel format and the encodings.
std::thread startDispatcher(const Connection& c, const Options& options,
                            std::shared_ptr<ClipboardHandover> clipboard,
                            std::shared_ptr<UpdateChannel> updates,
                            std::shared_ptr<ServerRequests> requests,
                            std::future<void>& streamOpen) {
  std::promise<void> opened;
  streamOpen = opened.get_future();
  const PictureSettings picture{options.compression, options.quality, options.subsample};
  return std::thread(dispatchServerMessages, c.conn, picture, c.messages, std::move(clipboard),
                     std::move(updates), std::move(requests), std::move(opened));
}

// The window's surface goes to the screen with the X server's own image
// transfer (shared memory where it offers it), not through an OpenGL texture
// as SDL would try first.
void preferNativeWindowSurface() {
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
}

// The window is shown on the X display only. Where it cannot be opened, SDL
// would go on with its offscreen driver, and the viewer would run with a
// window that nobody sees; now the start fails and says why. SDL_VIDEODRIVER
// still chooses another driver.
void requireX11Display() { SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_DEFAULT); }

// Everything from SDL's start to the window's end; the guards destroy the
// window and shut SDL down on every way out, an abort included.
void runSession(Options& options) {
  liveThroughXErrors(options.debug);
  requireX11Display();
  bypassLocalInputMethod();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) sdlAbort();
  forwardLocalKeyEvents();
  // An error box still up keeps SDL until the process ends.
  CleanupGuard quitSdl([] {
    if (closeSdlToTasks()) SDL_Quit();
  });

  Connection c = connect(options);
  // A close ends the viewer whatever the server does: nothing waits on it.
  CleanupGuard endConnection([&c] {
    c.conn->Shutdown();
    c.bridge.reset();
  });
  const std::string title = brandTitle(options.brand);
  const FramebufferSize size = c.conn->FramebufferSizeNow();
  SDL_Window* window = openWindowOnScreen(title.c_str(), size, SDL_WINDOW_RESIZABLE);
  if (!window) sdlAbort();
  mainWindow = window;
  CleanupGuard destroyWindow([window] {
    const bool sdlOurs = closeSdlToTasks();
    mainWindow = nullptr;
    if (sdlOurs) SDL_DestroyWindow(window);
  });
  preferNativeWindowSurface();
  Framebuffer picture(window, size.Width, size.Height);
  c.painter->Attach(&picture);
  CleanupGuard detachPicture([&c] { c.painter->Detach(); });

  // Only now the first request: every rectangle of its answer goes straight
  // into the picture, in the order read. One read before the picture existed
  // would be drawn by the window's thread, possibly over newer ones.
  auto updates = std::make_shared<UpdateChannel>(1);
  auto requests = std::make_shared<ServerRequests>(*c.conn, options.debug);
  // A window smaller than the desktop asks for its own size, as a resize does.
  int windowW = 0, windowH = 0;
  SDL_GetWindowSize(window, &windowW, &windowH);
  requests->Resized({static_cast<uint16_t>(windowW), static_cast<uint16_t>(windowH)});
  auto clipboard = options.clipboardFromServer ? std::make_shared<ClipboardHandover>() : nullptr;
  std::future<void> streamOpen;
  std::thread dispatcher = startDispatcher(c, options, clipboard, updates, requests, streamOpen);
  // Every task of the session ends before the window goes, whatever ends it:
  // the reader and the writer with the connection, then the dispatcher.
  CleanupGuard endTasks([&c, &updates, &dispatcher] {
    c.conn->Shutdown();
    updates->Close();
    dispatcher.join();
  });
  setWindowIcon(window, options.brand);

  // The window's own requests follow the dispatcher's pixel format and
  // encodings.
  streamOpen.wait();
  // The reader's error waits until the window is made: its box goes over it,
  // and SDL never makes the window, its renderer and a box at once.
  ErrorWatch errorWatch(c.errors);
  CleanupGuard endErrorWatch([&errorWatch] { errorWatch.Stop(); });

  ViewerSession session{c.conn, options, window, &picture, updates, requests, clipboard};
  startLocalClipboard(session);
  CleanupGuard stopClipboard([&session] { stopLocalClipboard(session); });
  if (options.fullscreen) setFullScreen(session, true);
  runEventLoop(session);
}

}  // namespace

void runViewer(int argc, char** argv) {
  runIfErrorBoxProcess();
  Options options = parseOrExit(argc, argv);
  endChildrenWithViewer();
  showErrors = options.debug;
  runSession(options);
  endWithTaskError();
  endProcess(0);
}
