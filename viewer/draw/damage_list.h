// The areas of the picture written since it was last shown. They stay few:
// each goes to the X server as a request of its own.
#pragma once

#include <SDL.h>

#include <vector>

class DamageList {
 public:
  // An area joins one it meets when the two together cover no more pixels
  // than they do apart. Past kMax areas, all become the one area around them.
  void Add(SDL_Rect area);
  // The areas, in no particular order; none are left.
  std::vector<SDL_Rect> Take();
  void Clear() { areas_.clear(); }

  static constexpr size_t kMax = 32;

 private:
  std::vector<SDL_Rect> areas_;
};
