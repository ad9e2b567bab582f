/*
 * Keeps a short list of damaged rectangles, merging two whenever their bounding box wastes no
 * area, and collapsing everything to one bounding box when the list is full.
 */
#include "damage_list.h"

#include <cstdint>

namespace {

int64_t pixels(const SDL_Rect& r) { return int64_t{r.w} * r.h; }

SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b) {
  SDL_Rect both;
  SDL_UnionRect(&a, &b, &both);
  return both;
}

}  // namespace

void DamageList::Add(SDL_Rect area) {
  // A grown area may now join one it passed over, so the search starts again.
  for (size_t i = 0; i < areas_.size();) {
    const SDL_Rect both = unite(areas_[i], area);
    // With 10x10 at (0,0) and 10x10 at (10,0), the union is 20x10, 200 pixels, no more than 100 +
    // 100, so they merge; at (20,0) the union covers 300 and they stay apart.
    if (pixels(both) > pixels(areas_[i]) + pixels(area)) {
      ++i;
      continue;
    }
    area = both;
    // Removal by moving the last entry into the gap; order is not kept, which Take allows.
    areas_[i] = areas_.back();
    areas_.pop_back();
    i = 0;
  }
  if (areas_.size() < kMax) {
    areas_.push_back(area);
    return;
  }
  for (const SDL_Rect& r : areas_) area = unite(area, r);
  areas_.assign(1, area);
}

std::vector<SDL_Rect> DamageList::Take() {
  std::vector<SDL_Rect> taken;
  taken.swap(areas_);
  return taken;
}
