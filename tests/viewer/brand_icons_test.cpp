/*
 * Checks that brandTitle and getIconPixels choose by the exact, case-sensitive brand name, with
 * any other name (empty included) falling back to Corvelline, and that each icon has a clear
 * corner and an opaque, coloured inside.
 */
#include "draw/brand_icons.h"

#include <gtest/gtest.h>

namespace {

TEST(Brand, TitleAndIconByExactName) {
  const auto corvelline = getIconPixelsCorvelline();
  const auto vask = getIconPixelsVask();
  const auto quib = getIconPixelsQuib();
  const struct {
    const char* brand;
    const char* title;
    // Held by reference to the vectors fetched above, which outlive the table.
    const std::vector<uint32_t>& icon;
  } cases[] = {
      {"quibbleton", "Quibbleton Corvelline", quib},
      {"vask", "Vask", vask},
      {"corvelline", "Corvelline", corvelline},
      {"Vask", "Corvelline", corvelline},
      {"", "Corvelline", corvelline},
      {"other", "Corvelline", corvelline},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(brandTitle(c.brand), c.title) << c.brand;
    EXPECT_EQ(getIconPixels(c.brand), c.icon) << c.brand;
  }
  EXPECT_NE(corvelline, vask);
  EXPECT_NE(vask, quib);
}

TEST(Brand, IconsAreOpaqueInsideAndClearAtTheCorners) {
  for (const auto& icon : {getIconPixelsCorvelline(), getIconPixelsVask(), getIconPixelsQuib()}) {
    // 5184 is 72 × 72, so the index 36 * 72 + 4 below is row 36, column 4, on the left edge.
    ASSERT_EQ(icon.size(), 5184u);
    EXPECT_EQ(icon[0] & 0xFF, 0u);               // rounded corner: transparent
    EXPECT_EQ(icon[36 * 72 + 4] & 0xFF, 0xFFu);  // left edge, inside the square
    EXPECT_NE(icon[36 * 72 + 4] >> 8, 0u);       // and coloured
  }
}

}  // namespace
