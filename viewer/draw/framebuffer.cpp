/*
 * Draws decoded rectangles into an SDL surface and tracks what changed, so only those areas are
 * pushed to the window. Each drawing call takes mu_ and clips to both the surface and the desktop.
 * It then writes by a 32-bit fast path or by SDL's conversion, and records the area in the damage
 * list under damageMu_. Show takes the damage and pushes it without holding mu_. Resize and
 * SetDesktopSize change the surface or the desktop's size under mu_ and blacken or redraw what
 * changed.
 */
#include "framebuffer.h"

#include <algorithm>
#include <array>

#include "pixel_rows.h"
#include "throw_error.h"
#include "vncclient/canvas_rows.h"

namespace {

using vncclient::Color;
using vncclient::ColorAlpha;
using vncclient::IndexedPixels;

SDL_Surface* windowSurface(SDL_Window* window) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) throwError(vncclient::Err(SDL_GetError()));
  return surface;
}

}  // namespace

Framebuffer::Framebuffer(SDL_Window* window, uint16_t w, uint16_t h)
    : window_(window), surface_(windowSurface(window)), desktopW_(w), desktopH_(h) {
  blackenOutsideDesktop();
}

Framebuffer::Framebuffer(SDL_Surface* target)
    : surface_(target), desktopW_(target->w), desktopH_(target->h) {}

void Framebuffer::SetDesktopSize(uint16_t w, uint16_t h) {
  std::lock_guard lock(mu_);
  desktopW_ = w;
  desktopH_ = h;
  blackenOutsideDesktop();
}

// The strip right of the desktop and the one below it.
void Framebuffer::blackenOutsideDesktop() {
  // A strip is empty when the desktop reaches the surface's edge; SDL_IntersectRect then finds
  // nothing and the strip is skipped. A 1024x768 desktop in a 1280x800 window blackens 256x800 at
  // the right and 1024x32 below.
  if (!surface_) return;
  const Uint32 black = SDL_MapRGB(surface_->format, 0, 0, 0);
  const SDL_Rect whole{0, 0, surface_->w, surface_->h};
  const SDL_Rect strips[] = {
      {desktopW_, 0, surface_->w - desktopW_, surface_->h},
      {0, desktopH_, std::min(desktopW_, surface_->w), surface_->h - desktopH_}};
  for (const SDL_Rect& strip : strips) {
    SDL_Rect area;
    if (!SDL_IntersectRect(&whole, &strip, &area)) continue;
    SDL_FillRect(surface_, &area, black);
    damage(area);
  }
}

template <class Pixel>
void Framebuffer::write(uint16_t x, uint16_t y, uint16_t w, uint16_t h, const Pixel* pixels) {
  SDL_Rect area;
  if (!clip(x, y, w, h, area)) return;
  const SDL_PixelFormat& f = *surface_->format;
  auto* row = static_cast<uint8_t*>(surface_->pixels) + size_t(area.y) * surface_->pitch +
              size_t(area.x) * f.BytesPerPixel;
  const Pixel* src = pixels + size_t(area.y - y) * w + (area.x - x);
  if (eightBitComponents32(f)) {
    for (int j = 0; j < area.h; ++j, row += surface_->pitch, src += w) {
      writeRow32(reinterpret_cast<uint32_t*>(row), src, area.w, f);
    }
  } else {
    // A three-byte pixel is read as RGB24 and any other as RGBA32, with the source pitch taken
    // from the full width w.
    const Uint32 from = sizeof(Pixel) == 3 ? SDL_PIXELFORMAT_RGB24 : SDL_PIXELFORMAT_RGBA32;
    SDL_ConvertPixels(area.w, area.h, from, src, int(w * sizeof(Pixel)), f.format, row,
                      surface_->pitch);
  }
  damage(area);
}

void Framebuffer::Write(uint16_t x, uint16_t y, uint16_t w, uint16_t h, const Color* pixels) {
  std::lock_guard lock(mu_);
  write(x, y, w, h, pixels);
}

void Framebuffer::Write(uint16_t x, uint16_t y, uint16_t w, uint16_t h, const ColorAlpha* pixels) {
  std::lock_guard lock(mu_);
  write(x, y, w, h, pixels);
}

void Framebuffer::Write(uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                        const IndexedPixels& pixels) {
  std::lock_guard lock(mu_);
  SDL_Rect area;
  if (!clip(x, y, w, h, area)) return;
  const SDL_PixelFormat& f = *surface_->format;
  auto* row = static_cast<uint8_t*>(surface_->pixels) + size_t(area.y) * surface_->pitch +
              size_t(area.x) * f.BytesPerPixel;
  const uint8_t* src = pixels.Indices.data() + size_t(area.y - y) * w + (area.x - x);
  if (f.BytesPerPixel == 4) {
    // Each palette entry is mapped once; any byte is a valid place in the table.
    std::array<uint32_t, 256> mapped{};
    // A palette longer than 256 entries is cut to what a byte index can reach; entries past the
    // palette stay zero, so an index beyond it writes the pixel value 0.
    const size_t n = std::min(pixels.Palette.size(), mapped.size());
    for (size_t i = 0; i < n; ++i) {
      const Color c = pixels.Palette[i];
      mapped[i] = SDL_MapRGB(&f, c.R, c.G, c.B);
    }
    for (int j = 0; j < area.h; ++j, row += surface_->pitch, src += w) {
      auto* dst = reinterpret_cast<uint32_t*>(row);
      for (int i = 0; i < area.w; ++i) dst[i] = mapped[src[i]];
    }
  } else {
    std::vector<Color> line(size_t(area.w));
    for (int j = 0; j < area.h; ++j, row += surface_->pitch, src += w) {
      for (int i = 0; i < area.w; ++i) {
        // An index past the palette gives a default Color.
        line[i] = src[i] < pixels.Palette.size() ? pixels.Palette[src[i]] : Color{};
      }
      SDL_ConvertPixels(area.w, 1, SDL_PIXELFORMAT_RGB24, line.data(), area.w * 3, f.format, row,
                        surface_->pitch);
    }
  }
  damage(area);
}

vncclient::Status Framebuffer::Paint(uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                                     const vncclient::Painting& painting) {
  std::lock_guard lock(mu_);
  SDL_Rect area;
  if (!clip(x, y, w, h, area)) return {};
  const SDL_PixelFormat& f = *surface_->format;
  vncclient::Rectangle rect;
  rect.X = x;
  rect.Y = y;
  rect.Width = w;
  rect.Height = h;
  // Painting straight into the surface needs the whole rectangle inside the clip, since PaintInto
  // gets the unclipped rectangle.
  if (eightBitComponents32(f) && area.w == w && area.h == h) {
    vncclient::Status st = painting.PaintInto(rect, canvasOf(*surface_));
    damage(area);
    return st;
  }
  // Past the edges, or in another format: painted aside, then written.
  std::vector<ColorAlpha> pixels(size_t{w} * h);
  const vncclient::Canvas32 aside{reinterpret_cast<uint8_t*>(pixels.data()),
                                  size_t{w} * sizeof(ColorAlpha),
                                  0,
                                  8,
                                  16,
                                  0xFF000000u};
  // The aside buffer starts at the rectangle's corner, so the painting is told it is at (0,0).
  rect.X = rect.Y = 0;
  vncclient::Status st = painting.PaintInto(rect, aside);
  // write clips and damages as usual; the painting's status is returned even when it failed, with
  // whatever it painted still written.
  write(x, y, w, h, pixels.data());
  return st;
}

void Framebuffer::Fill(uint16_t x, uint16_t y, uint16_t w, uint16_t h, Color color) {
  std::lock_guard lock(mu_);
  SDL_Rect area;
  if (!clip(x, y, w, h, area)) return;
  if (eightBitComponents32(*surface_->format)) {
    // SDL fills four bytes at a time; a row of pixels fills faster.
    const vncclient::Canvas32 canvas = canvasOf(*surface_);
    vncclient::PaintArea(canvas.Row(area.y, area.x), canvas.Pitch, size_t(area.h), size_t(area.w),
                         canvas.Map(color));
  } else {
    SDL_FillRect(surface_, &area, SDL_MapRGB(surface_->format, color.R, color.G, color.B));
  }
  damage(area);
}

bool Framebuffer::clip(uint16_t x, uint16_t y, uint16_t w, uint16_t h, SDL_Rect& area) const {
  if (!surface_) return false;
  // Clipping to the smaller of surface and desktop keeps writes for a shrunken desktop off its
  // black border, and writes for a larger desktop inside the surface.
  const SDL_Rect whole{0, 0, std::min(surface_->w, desktopW_), std::min(surface_->h, desktopH_)},
      rect{x, y, w, h};
  // False for an empty result, so callers skip both writing and damage: x = 2000 on a 1920-wide
  // desktop gives nothing.
  return SDL_IntersectRect(&whole, &rect, &area);
}

void Framebuffer::damage(const SDL_Rect& area) {
  std::lock_guard lock(damageMu_);
  damaged_.Add(area);
}

// The damaged areas are taken under their lock and pushed outside it, so
// that the reader goes on drawing while the X server copies. An area drawn
// meanwhile may reach the screen half new; its damage goes with the next
// show, which brings it whole.
void Framebuffer::Show() {
  std::vector<SDL_Rect> areas;
  {
    std::lock_guard lock(damageMu_);
    areas = damaged_.Take();
  }
  if (window_ && !areas.empty()) {
    SDL_UpdateWindowSurfaceRects(window_, areas.data(), int(areas.size()));
  }
}

void Framebuffer::ShowAll() {
  std::lock_guard lock(mu_);
  showAll();
}

void Framebuffer::showAll() {
  if (!surface_) return;
  {
    std::lock_guard lock(damageMu_);
    // Cleared because the whole-surface push below covers every area the list held.
    damaged_.Clear();
  }
  SDL_Rect all{0, 0, surface_->w, surface_->h};
  if (window_) SDL_UpdateWindowSurfaceRects(window_, &all, 1);
}

void Framebuffer::Resize() {
  if (!window_) return;
  {
    std::lock_guard lock(mu_);
    // SDL frees the old surface's pixels when it makes the new one.
    SDL_Surface* kept = SDL_DuplicateSurface(surface_);
    SDL_Surface* fresh = SDL_GetWindowSurface(window_);
    if (fresh) {
      // The fresh surface is blacked, then the old pixels are copied to its top left with blending
      // off, so their alpha byte does not alter them; a smaller window drops the pixels past its
      // edges.
      SDL_FillRect(fresh, nullptr, SDL_MapRGB(fresh->format, 0, 0, 0));
      if (kept) {
        SDL_SetSurfaceBlendMode(kept, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(kept, nullptr, fresh, nullptr);
        SDL_FreeSurface(kept);
      }
      surface_ = fresh;
      // Pushes all of the new surface, since none of it has been shown yet.
      showAll();
      return;
    }
    // Until the process ends the reader draws into the copy, or nowhere.
    surface_ = kept;
  }
  // Outside the lock: the abort's clean-ups wait for the reader's drawing.
  throwError(vncclient::Err(SDL_GetError()));
}
