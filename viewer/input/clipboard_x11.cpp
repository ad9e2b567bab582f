/*
 * Reads the X clipboard on a thread of its own, over a second X connection to the display that
 * SDL's window is on. Start checks for XFixes, interns the atoms, registers a hidden watch window
 * for notices of new clipboard owners and makes an eventfd; the constructor then starts the
 * thread, which runs a Reader. The Reader polls the connection and the eventfd, starts a
 * ClipboardTransfer when the owner has changed, hands each event to it and expires it at its
 * deadline, trying a failed read again after kRetryPause. The destructor signals the eventfd, so
 * that the poll returns, and then joins the thread.
 */
#include "clipboard_x11.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "input/clipboard_transfer.h"

namespace {

using Clock = ClipboardTransfer::Clock;
using Outcome = LocalClipboardRead::Outcome;

// After a read that failed, the same copy is read again this much later.
constexpr auto kRetryPause = std::chrono::seconds(1);

// Gives SDL's own X display, or null when there is no window or it is not on X. x11ClipboardOwner
// and x11ClipboardLimit ask over it; Start takes only its display string from it.
Display* sdlDisplay(SDL_Window* window) {
  if (!window) return nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

// Turns a deadline into a poll timeout: -1 waits without limit, and 0 means the deadline has
// passed. The added millisecond makes up for the truncation, so 2.4 ms left gives 2 + 1 = 3, and
// the wake-up comes after the deadline rather than just before it.
int millisecondsUntil(std::optional<Clock::time_point> deadline) {
  if (!deadline) return -1;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left) + 1;
}

}  // namespace

struct X11Clipboard::Connection {
  Display* display = nullptr;
  Window watch = 0;  // receives the notices of new clipboard owners
  int fixesEventBase = 0;
  ClipboardAtoms atoms;

  ~Connection() {
    if (!display) return;
    if (watch) XDestroyWindow(display, watch);
    XCloseDisplay(display);
  }

  bool isNewOwner(const XEvent& e, Window own) const {
    // Extension events are numbered from the base that the server gave XFixes; the viewer's own
    // claim through `own` starts no read.
    if (e.type != fixesEventBase + XFixesSelectionNotify) return false;
    return reinterpret_cast<const XFixesSelectionNotifyEvent&>(e).owner != own;
  }
};

namespace {

// The reader's loop: it waits on the X connection and on its wake-up, never
// on an owner, and follows one transfer at a time, the newest copy's.
class Reader {
 public:
  Reader(X11Clipboard::Connection& c, std::size_t maxBytes, const X11Clipboard::Deliver& deliver,
         const std::atomic<unsigned long>& own, int wake)
      : c_(c), d_(c.display), maxBytes_(maxBytes), deliver_(deliver), own_(own), wake_(wake) {}

  void Run() {
    for (;;) {
      startIfDue(Clock::now());
      if (!waitForWork()) return;
      const Clock::time_point now = Clock::now();
      takeEvents(now);
      expire(now);
    }
  }

 private:
  void startIfDue(Clock::time_point now) {
    // A new-owner notice clears retryAt_, so that a change starts at once; a failed read waits
    // here until its pause is over.
    if (!changed_ || (retryAt_ && now < *retryAt_)) return;
    changed_ = false;
    retryAt_.reset();
    // Any transfer still in progress is given up in favour of the newest copy.
    transfer_.reset();
    const Window owner = XGetSelectionOwner(d_, c_.atoms.clipboard);
    if (owner == None) {
      deliver_({Outcome::Text, {}});
      return;
    }
    if (owner == own_) return;
    transfer_ = std::make_unique<ClipboardTransfer>(d_, c_.atoms, maxBytes_, now);
  }

  std::optional<Clock::time_point> deadline() const {
    if (transfer_) return transfer_->Deadline();
    if (changed_) return retryAt_;
    return std::nullopt;
  }

  // False once the reader is to end.
  bool waitForWork() {
    // The flush sends the queued requests, such as a transfer's conversion request, so that the
    // owner can answer while the reader sleeps.
    XFlush(d_);
    pollfd fds[2] = {{ConnectionNumber(d_), POLLIN, 0}, {wake_, POLLIN, 0}};
    // Events that Xlib has already read into its queue leave the socket unreadable, so poll must
    // not block while any are pending.
    const int timeout = XPending(d_) > 0 ? 0 : millisecondsUntil(deadline());
    poll(fds, 2, timeout);
    // A timeout or a poll error counts as more work; only a readable eventfd ends the loop.
    return (fds[1].revents & POLLIN) == 0;
  }

  void takeEvents(Clock::time_point now) {
    while (XPending(d_) > 0) {
      XEvent e;
      XNextEvent(d_, &e);
      if (c_.isNewOwner(e, own_)) {
        changed_ = true;
        retryAt_.reset();
      } else if (transfer_) {
        if (auto read = transfer_->Take(e, now)) finish(std::move(*read), now);
      }
    }
  }

  void expire(Clock::time_point now) {
    if (!transfer_) return;
    const std::optional<Clock::time_point> due = transfer_->Deadline();
    if (!due || now < *due) return;
    // True: the transfer failed and finish schedules a retry. False: a Failed outcome goes out
    // now, but transfer_ is kept, so that a late first answer can still finish it.
    if (transfer_->Expire()) {
      finish({Outcome::Failed, {}}, now);
    } else {
      deliver_({Outcome::Failed, {}});  // its answer is still taken when it comes
    }
  }

  // A read that failed is no copy seen.
  void finish(LocalClipboardRead read, Clock::time_point now) {
    transfer_.reset();
    if (read.outcome == Outcome::Failed) {
      // With the retry set, startIfDue reads the same owner again: a failure at time t gives a new
      // try at t + 1 s, unless a new owner comes first.
      changed_ = true;
      retryAt_ = now + kRetryPause;
    }
    deliver_(std::move(read));
  }

  X11Clipboard::Connection& c_;
  Display* const d_;
  const std::size_t maxBytes_;
  const X11Clipboard::Deliver& deliver_;
  const std::atomic<unsigned long>& own_;
  const int wake_;
  bool changed_ = true;  // the first read always reads
  std::optional<Clock::time_point> retryAt_;
  std::unique_ptr<ClipboardTransfer> transfer_;
};

}  // namespace

// thread_ is the last member, so the thread starts only once everything that run reads has been
// set.
X11Clipboard::X11Clipboard(std::unique_ptr<Connection> c, std::size_t maxBytes, Deliver deliver,
                           int wake)
    : c_(std::move(c)),
      maxBytes_(maxBytes),
      deliver_(std::move(deliver)),
      wake_(wake),
      thread_([this] { run(); }) {}

X11Clipboard::~X11Clipboard() {
  const uint64_t one = 1;
  // Adds 1 to the eventfd's 8-byte counter, retrying after EINTR, so that the reader's poll
  // returns and Run ends. The join comes before the close, so the reader never polls a closed
  // descriptor.
  while (write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
  }
  thread_.join();
  close(wake_);
}

// The Reader keeps references into this object, which stay valid until the destructor's join.
void X11Clipboard::run() { Reader(*c_, maxBytes_, deliver_, own_, wake_).Run(); }

std::unique_ptr<X11Clipboard> X11Clipboard::Start(SDL_Window* window, std::size_t maxBytes,
                                                  Deliver deliver) {
  Display* shown = sdlDisplay(window);
  if (!shown) return nullptr;
  auto c = std::make_unique<Connection>();
  // A second connection to the same display, so that the reader's waiting never touches SDL's
  // connection.
  c->display = XOpenDisplay(XDisplayString(shown));
  if (!c->display) return nullptr;
  int errorBase = 0, major = 0, minor = 0;
  // Notices of owner changes need XFixes 1 or later; on any early return, the Connection's
  // destructor closes the display.
  if (!XFixesQueryExtension(c->display, &c->fixesEventBase, &errorBase) ||
      !XFixesQueryVersion(c->display, &major, &minor) || major < 1) {
    return nullptr;
  }
  Display* d = c->display;
  c->atoms.clipboard = XInternAtom(d, "CLIPBOARD", False);
  c->atoms.utf8 = XInternAtom(d, "UTF8_STRING", False);
  c->atoms.incr = XInternAtom(d, "INCR", False);
  c->atoms.property = XInternAtom(d, "PANOVIEW_CLIPBOARD", False);
  // The watch window is never mapped; it only receives the selection notices.
  c->watch = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XFixesSelectSelectionInput(d, c->watch, c->atoms.clipboard,
                             XFixesSetSelectionOwnerNotifyMask |
                                 XFixesSelectionWindowDestroyNotifyMask |
                                 XFixesSelectionClientCloseNotifyMask);
  XFlush(d);
  const int wake = eventfd(0, EFD_CLOEXEC);
  // On failure c goes out of scope and closes the display and the watch window.
  if (wake < 0) return nullptr;
  return std::unique_ptr<X11Clipboard>(
      new X11Clipboard(std::move(c), maxBytes, std::move(deliver), wake));
}

unsigned long x11ClipboardOwner(SDL_Window* window) {
  Display* d = sdlDisplay(window);
  if (!d) return 0;
  return XGetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False));
}

std::optional<std::size_t> x11ClipboardLimit(SDL_Window* window) {
  Display* d = sdlDisplay(window);
  if (!d) return std::nullopt;
  // XExtendedMaxRequestSize is 0 without big requests, and both sizes count 4-byte units: 65535
  // units gives 65535 * 4 - 28 = 262112 bytes.
  long units = XExtendedMaxRequestSize(d);
  if (units == 0) units = XMaxRequestSize(d);
  // ChangeProperty's own 24 bytes, and 4 for the length of a big request.
  return static_cast<std::size_t>(units) * 4 - 28;
}
