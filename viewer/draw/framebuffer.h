// The desktop's picture as the viewer keeps it: the window's own surface, in
// the window's pixel format. Rectangles are written into it as they are
// decoded, by the reader while the window's thread shows and resizes it;
// the areas written since the last show go to the screen together. The
// server's desktop fills the surface from its top left corner; whatever of
// the window lies beyond the desktop is black.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "damage_list.h"
#include "vncclient/encoding.h"

class Framebuffer {
 public:
  // The window's surface, for a desktop of w x h pixels; one that SDL cannot
  // make aborts the viewer.
  Framebuffer(SDL_Window* window, uint16_t w, uint16_t h);
  // A surface of the caller's, which outlives the framebuffer, for a desktop
  // of its size; nothing is shown.
  explicit Framebuffer(SDL_Surface* target);

  // The server's desktop is now w x h pixels: what the window shows beyond
  // it turns black.
  void SetDesktopSize(uint16_t w, uint16_t h);

  // Writes w x h pixels in row order at (x, y); what lies outside the
  // picture or the desktop is left out.
  void Write(uint16_t x, uint16_t y, uint16_t w, uint16_t h, const vncclient::Color* pixels);
  void Write(uint16_t x, uint16_t y, uint16_t w, uint16_t h, const vncclient::ColorAlpha* pixels);
  void Write(uint16_t x, uint16_t y, uint16_t w, uint16_t h,
             const vncclient::IndexedPixels& pixels);
  // Lets the painting decode itself into w x h pixels at (x, y), clipped as
  // Write is.
  vncclient::Status Paint(uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                          const vncclient::Painting& painting);
  // Sets w x h pixels at (x, y) to one colour, clipped as Write is.
  void Fill(uint16_t x, uint16_t y, uint16_t w, uint16_t h, vncclient::Color color);

  // Pushes the areas written since the last show to the window.
  void Show();
  // Pushes the whole picture, as after the window was covered.
  void ShowAll();
  // Follows the window to its new size, keeping the pixels both sizes share;
  // the area the window adds is black until the server fills it.
  void Resize();

 private:
  template <class Pixel>
  void write(uint16_t x, uint16_t y, uint16_t w, uint16_t h, const Pixel* pixels);
  bool clip(uint16_t x, uint16_t y, uint16_t w, uint16_t h, SDL_Rect& area) const;
  void damage(const SDL_Rect& area);
  void blackenOutsideDesktop();
  void showAll();

  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;
  int desktopW_ = 0, desktopH_ = 0;
  std::mutex mu_;  // over the pixels, the surface and the desktop's size
  // The damage has a lock of its own: taking it to show does not wait for
  // the rectangle being drawn.
  std::mutex damageMu_;
  DamageList damaged_;
};
