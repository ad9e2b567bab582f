#include "x11_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <cstdio>

namespace {

bool tell = false;

int onXError(Display*, XErrorEvent* error) {
  // SDL wakes its own waiting loop through the window; at the window's end
  // that is an everyday error.
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  if (tell) {
    std::printf("X error %d of request %d.%d on resource 0x%lx\n", error->error_code,
                error->request_code, error->minor_code, error->resourceid);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

void liveThroughXErrors(bool debug) {
  tell = debug;
  XSetErrorHandler(onXError);
}
