#include "x11_errors.h"

#include <dlfcn.h>

namespace {

// The parts of Xlib's error record that are looked at (its public layout).
struct XErrorEventPrefix {
  int type;
  void* display;
  unsigned long resourceid;
  unsigned long serial;
  unsigned char error_code;
  unsigned char request_code;
  unsigned char minor_code;
};

using ErrorHandler = int (*)(void*, XErrorEventPrefix*);

constexpr unsigned char kBadWindow = 3;
constexpr unsigned char kXSendEvent = 25;

ErrorHandler previous = nullptr;

int onXError(void* display, XErrorEventPrefix* error) {
  if (error->error_code == kBadWindow && error->request_code == kXSendEvent) return 0;
  return previous ? previous(display, error) : 0;
}

}  // namespace

void ignoreStaleWakeupErrors() {
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
  if (!xlib) return;
  auto setHandler =
      reinterpret_cast<ErrorHandler (*)(ErrorHandler)>(dlsym(xlib, "XSetErrorHandler"));
  if (setHandler) previous = setHandler(onXError);
}
