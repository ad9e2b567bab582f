#include "clipboard_x11.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <chrono>
#include <climits>

namespace {

using Clock = std::chrono::steady_clock;

// How long the clipboard's owner may take over each answer. The window's
// thread waits meanwhile, as it did in SDL's reader.
constexpr auto kOwnerAnswerLimit = std::chrono::seconds(3);

Display* sdlDisplay(SDL_Window* window) {
  if (!window) return nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

}  // namespace

struct X11Clipboard::Connection {
  Display* display = nullptr;
  Window watch = 0;  // receives the notices of new clipboard owners
  int fixesEventBase = 0;
  Atom clipboard = 0, utf8 = 0, incr = 0, property = 0;
  bool changed = true;

  ~Connection() {
    if (watch) XDestroyWindow(display, watch);
    XCloseDisplay(display);
  }

  void note(const XEvent& e, Window own) {
    if (e.type != fixesEventBase + XFixesSelectionNotify) return;
    if (reinterpret_cast<const XFixesSelectionNotifyEvent&>(e).owner != own) changed = true;
  }

  void takeNotices(Window own) {
    XEvent e;
    while (XPending(display) > 0) {
      XNextEvent(display, &e);
      note(e, own);
    }
  }

  // Takes events until one is wanted, noting the clipboard's owners on the
  // way; false when the owner's time is up first.
  template <class Wanted>
  bool await(Window own, XEvent& e, Wanted wanted) {
    const auto deadline = Clock::now() + kOwnerAnswerLimit;
    for (;;) {
      while (XPending(display) > 0) {
        XNextEvent(display, &e);
        if (wanted(e)) return true;
        note(e, own);
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{ConnectionNumber(display), POLLIN, 0};
      poll(&p, 1, static_cast<int>(left) + 1);
    }
  }
};

namespace {

using Outcome = LocalClipboardRead::Outcome;

// One conversion of the clipboard to text, into a window made for it, so
// that nothing left of an earlier one that broke off can be taken for it.
class Transfer {
 public:
  explicit Transfer(X11Clipboard::Connection& c)
      : c_(c),
        d_(c.display),
        window_(XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0)) {
    XSelectInput(d_, window_, PropertyChangeMask);
  }
  ~Transfer() {
    XDestroyWindow(d_, window_);
    XFlush(d_);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  LocalClipboardRead Run(Window own, std::size_t maxBytes) {
    XConvertSelection(d_, c_.clipboard, c_.utf8, c_.property, window_, CurrentTime);
    XEvent e;
    const bool answered = c_.await(own, e, [this](const XEvent& e) {
      return e.type == SelectionNotify && e.xselection.requestor == window_;
    });
    if (!answered) return {Outcome::Failed, {}};
    if (e.xselection.property == None) return {Outcome::Text, {}};  // no text offered
    Atom type = None;
    std::string text = take(type);
    if (type == c_.incr) return inParts(own, maxBytes);
    if (text.size() > maxBytes) return {Outcome::TooLarge, {}};
    return {Outcome::Text, std::move(text)};
  }

 private:
  // The property's bytes, deleted from the window: for a text in parts
  // that asks the owner for the next part. Its size is bounded by the X
  // server's request size, through which the owner put it.
  std::string take(Atom& type) {
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string bytes;
    if (XGetWindowProperty(d_, window_, c_.property, 0, INT_MAX / 4, True, AnyPropertyType, &type,
                           &format, &items, &after, &data) != Success) {
      return bytes;
    }
    if (data) {
      if (format == 8) bytes.assign(reinterpret_cast<const char*>(data), items);
      XFree(data);
    }
    return bytes;
  }

  // X's INCR transfer: each new value of the property is the next part, an
  // empty one ends the text. A text beyond maxBytes is still drained, so
  // that its owner finishes and serves others.
  LocalClipboardRead inParts(Window own, std::size_t maxBytes) {
    std::string text;
    bool tooLarge = false;
    for (;;) {
      XEvent e;
      const bool next = c_.await(own, e, [this](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.window == window_ &&
               e.xproperty.atom == c_.property && e.xproperty.state == PropertyNewValue;
      });
      if (!next) return {Outcome::Failed, {}};
      Atom type = None;
      std::string part = take(type);
      if (part.empty()) break;
      tooLarge = tooLarge || text.size() + part.size() > maxBytes;
      if (tooLarge) {
        std::string().swap(text);
      } else {
        text += part;
      }
    }
    if (tooLarge) return {Outcome::TooLarge, {}};
    return {Outcome::Text, std::move(text)};
  }

  X11Clipboard::Connection& c_;
  Display* d_;
  Window window_;
};

}  // namespace

X11Clipboard::X11Clipboard(std::unique_ptr<Connection> c) : c_(std::move(c)) {}
X11Clipboard::~X11Clipboard() = default;

std::unique_ptr<X11Clipboard> X11Clipboard::Open(SDL_Window* window) {
  Display* shown = sdlDisplay(window);
  if (!shown) return nullptr;
  auto c = std::make_unique<Connection>();
  c->display = XOpenDisplay(XDisplayString(shown));
  if (!c->display) return nullptr;
  int errorBase = 0, major = 0, minor = 0;
  if (!XFixesQueryExtension(c->display, &c->fixesEventBase, &errorBase) ||
      !XFixesQueryVersion(c->display, &major, &minor) || major < 1) {
    return nullptr;
  }
  Display* d = c->display;
  c->clipboard = XInternAtom(d, "CLIPBOARD", False);
  c->utf8 = XInternAtom(d, "UTF8_STRING", False);
  c->incr = XInternAtom(d, "INCR", False);
  c->property = XInternAtom(d, "PANOVIEW_CLIPBOARD", False);
  c->watch = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XFixesSelectSelectionInput(d, c->watch, c->clipboard,
                             XFixesSetSelectionOwnerNotifyMask |
                                 XFixesSelectionWindowDestroyNotifyMask |
                                 XFixesSelectionClientCloseNotifyMask);
  XFlush(d);
  return std::unique_ptr<X11Clipboard>(new X11Clipboard(std::move(c)));
}

LocalClipboardRead X11Clipboard::Read(unsigned long own, std::size_t maxBytes) {
  c_->takeNotices(own);
  if (!c_->changed) return {};
  c_->changed = false;
  const Window owner = XGetSelectionOwner(c_->display, c_->clipboard);
  if (owner == None) return {Outcome::Text, {}};
  // SDL answers for the viewer only while the window's thread pumps events.
  if (owner == own) return {};
  Transfer transfer(*c_);
  return transfer.Run(own, maxBytes);
}

unsigned long x11ClipboardOwner(SDL_Window* window) {
  Display* d = sdlDisplay(window);
  if (!d) return 0;
  return XGetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False));
}

std::optional<std::size_t> x11ClipboardLimit(SDL_Window* window) {
  Display* d = sdlDisplay(window);
  if (!d) return std::nullopt;
  long units = XExtendedMaxRequestSize(d);
  if (units == 0) units = XMaxRequestSize(d);
  // ChangeProperty's own 24 bytes, and 4 for the length of a big request.
  return static_cast<std::size_t>(units) * 4 - 28;
}
