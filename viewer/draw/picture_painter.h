// The reader's way into the window's picture: pixel rectangles are drawn as
// they are decoded, once the window and its picture exist and until they go.
#pragma once

#include <mutex>

#include "draw/framebuffer.h"
#include "vncclient/rectangle_painter.h"

class PicturePainter : public vncclient::RectanglePainter {
 public:
  void Attach(Framebuffer* picture);
  void Detach() { Attach(nullptr); }

  vncclient::Result<bool> Paint(const vncclient::Rectangle& rect) override;

 private:
  std::mutex mu_;  // a detach waits for the rectangle being drawn
  Framebuffer* picture_ = nullptr;
};
