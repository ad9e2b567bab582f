#include "window_manager.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

namespace {

// Xlib as SDL loaded it; the viewer links no X library of its own.
struct Xlib {
  decltype(&XInternAtom) internAtom = nullptr;
  decltype(&XGetWindowProperty) getWindowProperty = nullptr;
  decltype(&XFree) free = nullptr;

  static const Xlib& Get() {
    static const Xlib xlib = [] {
      Xlib x;
      void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
      if (!lib) return x;
      x.internAtom = reinterpret_cast<decltype(&XInternAtom)>(dlsym(lib, "XInternAtom"));
      x.getWindowProperty =
          reinterpret_cast<decltype(&XGetWindowProperty)>(dlsym(lib, "XGetWindowProperty"));
      x.free = reinterpret_cast<decltype(&XFree)>(dlsym(lib, "XFree"));
      return x;
    }();
    return xlib;
  }
  bool Usable() const { return internAtom && getWindowProperty && free; }
};

}  // namespace

bool fullScreenIsManaged(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  const Xlib& x = Xlib::Get();
  if (!x.Usable()) return true;
  Display* display = info.info.x11.display;
  // An EWMH window manager names its own window on the root window.
  const Atom check = x.internAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = x.getWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                         XA_WINDOW, &type, &format, &items, &after, &data);
  if (data) x.free(data);
  return status == Success && items == 1;
}
