// The areas to show: those that meet without waste join, the rest stay
// apart, and past the limit one area covers them all.
#include "draw/damage_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace {

using Areas = std::vector<SDL_Rect>;

using Key = std::tuple<int, int, int, int>;

// The areas as x, y, w, h, in order.
std::vector<Key> keys(const Areas& areas) {
  // Sorted, so the comparison ignores the order in which Take returns the areas.
  std::vector<Key> out;
  for (const SDL_Rect& r : areas) out.emplace_back(r.x, r.y, r.w, r.h);
  std::sort(out.begin(), out.end());
  return out;
}

// The areas added, in order, and those Take should give back.
struct Case {
  const char* name;
  Areas added;
  Areas shown;
};

TEST(DamageList, JoinsWhatMeetsWithoutWaste) {
  const Case cases[] = {
      {"side by side, same rows", {{0, 0, 10, 5}, {10, 0, 6, 5}}, {{0, 0, 16, 5}}},
      {"one inside the other", {{0, 0, 10, 10}, {2, 2, 3, 3}}, {{0, 0, 10, 10}}},
      {"overlapping rows of one width", {{0, 0, 10, 10}, {0, 5, 10, 10}}, {{0, 0, 10, 15}}},
      {"diagonal overlap would add pixels",
       {{0, 0, 10, 10}, {5, 5, 10, 10}},
       {{0, 0, 10, 10}, {5, 5, 10, 10}}},
      {"apart", {{0, 0, 4, 4}, {100, 100, 4, 4}}, {{0, 0, 4, 4}, {100, 100, 4, 4}}},
      {"the grown area joins one it passed",
       {{0, 5, 20, 5}, {0, 0, 10, 5}, {10, 0, 10, 5}},
       {{0, 0, 20, 10}}},
      {"a bridge joins both ends",
       {{0, 0, 10, 5}, {20, 0, 10, 5}, {10, 0, 10, 5}},
       {{0, 0, 30, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DamageList list;
    // Order matters: in the last two cases a join makes an area that meets one added before it.
    for (const SDL_Rect& r : c.added) list.Add(r);
    EXPECT_EQ(keys(list.Take()), keys(c.shown));
    // Take also empties the list.
    EXPECT_TRUE(list.Take().empty());
  }
}

TEST(DamageList, PastTheLimitOneAreaCoversAll) {
  DamageList list;
  // kMax + 1 areas of 2 by 2, each 10 across and 7 down from the last, so none meet and the limit
  // is passed by one.
  for (int i = 0; i <= int(DamageList::kMax); ++i) list.Add({i * 10, i * 7, 2, 2});
  const int last = int(DamageList::kMax) * 10;
  // The cover runs from the first area's corner to the last one's far corner: were kMax 4, that is
  // 42 wide and 30 high.
  EXPECT_EQ(keys(list.Take()), keys({{0, 0, last + 2, int(DamageList::kMax) * 7 + 2}}));
}

}  // namespace
