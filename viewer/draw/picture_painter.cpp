/*
 * Lets the reader draw decoded rectangles into a picture that is attached and detached later, with
 * one lock keeping the two apart.
 */
#include "picture_painter.h"

#include "render.h"

void PicturePainter::Attach(Framebuffer* picture) {
  std::lock_guard lock(mu_);
  picture_ = picture;
}

vncclient::Result<bool> PicturePainter::Paint(const vncclient::Rectangle& rect) {
  std::lock_guard lock(mu_);
  if (picture_ == nullptr) return false;
  if (vncclient::Status drawn = renderRectangle(*picture_, rect); !drawn) return drawn.error();
  return true;
}
