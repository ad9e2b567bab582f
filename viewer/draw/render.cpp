#include "render.h"

#include <cstdio>
#include <ctime>

#include "cursor.h"
#include "process_end.h"
#include "screen_update.h"
#include "vncclient/pseudo_encodings.h"
#include "vncclient/raw_encoding.h"
#include "vncclient/rich_cursor.h"
#include "vncclient/tight_encoding.h"
#include "vncclient/zrle_encoding.h"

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
  const size_t pixels = size_t{rect.Width} * rect.Height;
  return pixels > 0 && colors.size() == pixels;
}

template <class Decoded>
void drawColors(SDL_Renderer* renderer, const Rectangle& rect, const Decoded& decoded) {
  if (!drawable(rect, decoded.Colors)) return;
  applyScreenUpdate(renderer,
                    colorsToScreenUpdate(rect.X, rect.Y, rect.Width, rect.Height, decoded.Colors));
}

}  // namespace

void renderRectangle(SDL_Renderer* renderer, const Rectangle& rect) {
  const Encoding* enc = rect.Enc.get();
  if (auto* tight = dynamic_cast<const TightEncoding*>(enc)) {
    drawColors(renderer, rect, *tight);
  } else if (auto* zrle = dynamic_cast<const ZRLEEncoding*>(enc)) {
    drawColors(renderer, rect, *zrle);
  } else if (auto* raw = dynamic_cast<const RawEncoding*>(enc)) {
    if (!drawable(rect, raw->Colors)) return;
    applyScreenUpdate(
        renderer, colorAlphasToScreenUpdate(rect.X, rect.Y, rect.Width, rect.Height, raw->Colors));
  } else if (auto* cursor = dynamic_cast<const RichCursor*>(enc)) {
    setCursorShape(cursor->Colors, cursor->Mask, rect.X, rect.Y, rect.Width, rect.Height);
  } else if (dynamic_cast<const ExtendedDesktopSize*>(enc) || dynamic_cast<const NewFBSize*>(enc) ||
             dynamic_cast<const DesktopName*>(enc)) {
    // The window keeps its size and its title.
  } else {
    unrecognized(enc);
  }
}

void Render(SDL_Renderer* renderer,
            const std::vector<std::unique_ptr<FramebufferUpdateMessage>>& updates) {
  for (const auto& update : updates) {
    for (const auto& rect : update->Rectangles) renderRectangle(renderer, rect);
  }
}
