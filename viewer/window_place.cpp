/*
 * Keeps the viewer's window within a screen's usable area: at opening, each axis of the desktop's
 * size is shrunk to the area and centred in it; once framed, the outer frame is shrunk and clamped
 * into the area.
 */
#include "window_place.h"

#include <algorithm>

namespace {

bool usableArea(int display, SDL_Rect& area) {
  return SDL_GetDisplayUsableBounds(display, &area) == 0 && area.w > 0 && area.h > 0;
}

// One axis: the window's length within the area's, and its start so that it
// is centred where it fits, and from the area's start where it does not.
void fitAxis(int areaStart, int areaLength, int& start, int& length) {
  length = std::min(length, areaLength);
  // E.g. an area from 0 of width 1920 and a 2560-wide window give length 1920 and start 0; a
  // 1280-wide one starts at 320.
  start = areaStart + (areaLength - length) / 2;
}

SDL_Rect openingPlace(vncclient::FramebufferSize desktop) {
  SDL_Rect place{static_cast<int>(SDL_WINDOWPOS_UNDEFINED),
                 static_cast<int>(SDL_WINDOWPOS_UNDEFINED), desktop.Width, desktop.Height};
  SDL_Rect area;
  // Without a usable area SDL picks the place and the desktop's full size stands.
  if (!usableArea(0, area)) return place;
  fitAxis(area.x, area.w, place.x, place.w);
  fitAxis(area.y, area.h, place.y, place.h);
  return place;
}

}  // namespace

SDL_Window* openWindowOnScreen(const char* title, vncclient::FramebufferSize desktop,
                               Uint32 flags) {
  const SDL_Rect place = openingPlace(desktop);
  SDL_Window* window = SDL_CreateWindow(title, place.x, place.y, place.w, place.h, flags);
  return window;
}

bool fitFrameToScreen(SDL_Window* window, bool& resized) {
  resized = false;
  int top = 0, left = 0, bottom = 0, right = 0;
  SDL_Rect area;
  if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0 ||
      top + left + bottom + right == 0) {
    return false;
  }
  // A frame exists, but with no area to fit it into it stays as it is.
  if (!usableArea(SDL_GetWindowDisplayIndex(window), area)) return true;
  // The frame's outer place, and the same once it fits.
  SDL_Rect frame;
  SDL_GetWindowPosition(window, &frame.x, &frame.y);
  SDL_GetWindowSize(window, &frame.w, &frame.h);
  frame = {frame.x - left, frame.y - top, frame.w + left + right, frame.h + top + bottom};
  SDL_Rect fitted = frame;
  fitted.w = std::min(frame.w, area.w);
  fitted.h = std::min(frame.h, area.h);
  // Shrinking first keeps the upper bound at or above area.x, as std::clamp requires.
  fitted.x = std::clamp(frame.x, area.x, area.x + area.w - fitted.w);
  fitted.y = std::clamp(frame.y, area.y, area.y + area.h - fitted.h);
  if (fitted.w != frame.w || fitted.h != frame.h) {
    SDL_SetWindowSize(window, fitted.w - left - right, fitted.h - top - bottom);
    resized = true;
  }
  if (fitted.x != frame.x || fitted.y != frame.y) {
    SDL_SetWindowPosition(window, fitted.x + left, fitted.y + top);
  }
  return true;
}
