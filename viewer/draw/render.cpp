/*
 * Draws each decoded rectangle of a framebuffer update into the picture. renderRectangle hands the
 * rectangle's encoding a handler, and the encoding calls back the handler method that fits its
 * kind: pixels, a painting, a fill, a cursor shape or a desktop size. Render walks the updates in
 * order and stops at the first failing rectangle. It drops each encoding once it is drawn. A
 * rectangle with no encoding, or with one that the handler does not know, prints a timestamped
 * line to stderr and ends the process with status 1.
 */
#include "render.h"

#include <cstdio>
#include <ctime>

#include "cursor.h"
#include "process_end.h"

namespace {

using namespace vncclient;

[[noreturn]] void unrecognized(const Encoding* enc) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", std::localtime(&now));
  if (enc) {
    std::fprintf(stderr, "%s BUG: unrecognized encoding: &{Type:%d Size:%d}\n", stamp, enc->Type(),
                 enc->Size());
  } else {
    std::fprintf(stderr, "%s BUG: unrecognized encoding: <nil>\n", stamp);
  }
  endProcess(1);
}

// Pixels are drawn only when the list fits the rectangle; an empty
// rectangle draws nothing.
template <class List>
bool drawable(const Rectangle& rect, const List& colors) {
  // The product is taken in size_t, so the pixel count cannot wrap. A 4 x 3 rectangle draws only
  // from a list of exactly 12 entries.
  const size_t pixels = size_t{rect.Width} * rect.Height;
  return pixels > 0 && colors.size() == pixels;
}

// Pixels into the picture, shapes onto the cursor, the server's desktop size
// onto the picture; the window keeps its size and its title.
class PictureHandler : public RectangleHandler {
 public:
  explicit PictureHandler(Framebuffer& picture) : picture_(picture) {}

  // The first failure of data that decode only as they are drawn.
  const Status& Failure() const { return failure_; }

  void Pixels(const Rectangle& rect, const std::vector<Color>& colors) override {
    draw(rect, colors);
  }
  void Pixels(const Rectangle& rect, const std::vector<ColorAlpha>& colors) override {
    draw(rect, colors);
  }
  // Indexed pixels are checked by their count of indices: one index per pixel.
  void Pixels(const Rectangle& rect, const IndexedPixels& pixels) override {
    if (drawable(rect, pixels.Indices))
      picture_.Write(rect.X, rect.Y, rect.Width, rect.Height, pixels);
  }
  void Paint(const Rectangle& rect, const Painting& painting) override {
    Status st = picture_.Paint(rect.X, rect.Y, rect.Width, rect.Height, painting);
    if (!st && failure_) failure_ = st;
  }
  void Fill(const Rectangle& rect, Color color) override {
    // Unlike the pixel lists, a fill has no list to match against the rectangle, so it is not
    // checked.
    picture_.Fill(rect.X, rect.Y, rect.Width, rect.Height, color);
  }
  void CursorShape(const Rectangle& rect, const std::vector<Color>& colors,
                   const std::vector<uint8_t>& mask) override {
    setCursorShape(colors, mask, rect.X, rect.Y, rect.Width, rect.Height);
  }
  void DesktopSize(const Rectangle& rect) override {
    // Only the picture takes the new size.
    picture_.SetDesktopSize(rect.Width, rect.Height);
  }
  void DesktopChange(const Rectangle&) override {}
  // This does not return: the process ends here.
  void Unknown(const Encoding& enc) override { unrecognized(&enc); }

 private:
  template <class List>
  void draw(const Rectangle& rect, const List& colors) {
    if (drawable(rect, colors))
      picture_.Write(rect.X, rect.Y, rect.Width, rect.Height, colors.data());
  }

  Framebuffer& picture_;
  Status failure_;
};

}  // namespace

Status renderRectangle(Framebuffer& picture, const Rectangle& rect) {
  // A rectangle whose encoding was already dropped, for example by an earlier Render over the same
  // updates, also ends the process here.
  if (!rect.Enc) unrecognized(nullptr);
  PictureHandler handler(picture);
  // The encoding calls exactly the handler method that fits its kind.
  rect.Enc->HandTo(handler, rect);
  return handler.Failure();
}

Status Render(Framebuffer& picture,
              const std::vector<std::unique_ptr<FramebufferUpdateMessage>>& updates) {
  for (const auto& update : updates) {
    for (auto& rect : update->Rectangles) {
      // Rectangles after a failing one keep their encodings.
      if (Status st = renderRectangle(picture, rect); !st) return st;
      rect.Enc.reset();  // its pixels are in the picture now
    }
  }
  return {};
}
