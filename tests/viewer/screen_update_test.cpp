/*
 * Checks that decoded colours become surfaces with four bytes per pixel: blue, green and red, then
 * 1. It also checks that applyScreenUpdate copies such a surface through a renderer onto exactly
 * its area, and that cursorDataPlane marks dark pixels without any mask.
 */
#include "screen_update.h"

#include <gtest/gtest.h>

#include "cursor.h"

namespace {

using vncclient::Color;
using vncclient::ColorAlpha;

// Copies pitch times height bytes, so any padding at the row ends is part of the comparison.
std::vector<uint8_t> surfaceBytes(SDL_Surface* s) {
  const auto* p = static_cast<const uint8_t*>(s->pixels);
  return {p, p + s->pitch * s->h};
}

TEST(ScreenUpdate, SurfaceBytesAreBlueGreenRedAndOne) {
  const std::vector<ColorAlpha> raw{{10, 20, 30, 0}, {40, 50, 60, 0}};
  // Alpha 0 in the input still comes out as 1 in the fourth byte, and X and Y keep the position.
  auto fromRaw = colorAlphasToScreenUpdate(7, 9, 2, 1, raw);
  EXPECT_EQ(surfaceBytes(fromRaw.Surface), (std::vector<uint8_t>{30, 20, 10, 1, 60, 50, 40, 1}));
  EXPECT_EQ(fromRaw.X, 7);
  EXPECT_EQ(fromRaw.Y, 9);
  SDL_FreeSurface(fromRaw.Surface);

  const std::vector<Color> colors{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  // A 1 x 3 rectangle gives one pixel per row.
  auto fromColors = colorsToScreenUpdate(0, 0, 1, 3, colors);
  EXPECT_EQ(surfaceBytes(fromColors.Surface),
            (std::vector<uint8_t>{3, 2, 1, 1, 6, 5, 4, 1, 9, 8, 7, 1}));
  SDL_FreeSurface(fromColors.Surface);
}

// A window picture stand-in: a software renderer drawing into a surface.
class Picture : public ::testing::Test {
 protected:
  // A software renderer draws into the 200 x 100 background-filled surface, so the test reads back
  // exactly what was rendered.
  void SetUp() override {
    target = SDL_CreateRGBSurfaceWithFormat(0, 200, 100, 32, SDL_PIXELFORMAT_RGB888);
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 9, 9, 9));
    renderer = SDL_CreateSoftwareRenderer(target);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
  }
  void TearDown() override {
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(target);
  }
  Color at(int x, int y) {
    uint8_t r, g, b;
    const auto* row = static_cast<const uint8_t*>(target->pixels) + y * target->pitch;
    // Reading a 32-bit word is valid only for the format chosen in SetUp.
    SDL_GetRGB(reinterpret_cast<const uint32_t*>(row)[x], target->format, &r, &g, &b);
    return {r, g, b};
  }
  SDL_Surface* target = nullptr;
  SDL_Renderer* renderer = nullptr;
};

TEST_F(Picture, RectangleChangesExactlyItsArea) {
  std::vector<Color> colors(16 * 8);
  for (size_t i = 0; i < colors.size(); ++i) colors[i] = {uint8_t(i), 200, uint8_t(255 - i)};
  applyScreenUpdate(renderer, colorsToScreenUpdate(100, 50, 16, 8, colors));
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) {
      const bool inside = x >= 100 && x < 116 && y >= 50 && y < 58;
      const Color want = inside ? colors[(y - 50) * 16 + (x - 100)] : Color{9, 9, 9};
      const Color got = at(x, y);
      ASSERT_TRUE(got.R == want.R && got.G == want.G && got.B == want.B) << x << "," << y;
    }
  }
}

TEST_F(Picture, OnePixelRectangleIsDrawn) {
  // The smallest area must be drawn too, and the pixel beside it must stay background.
  applyScreenUpdate(renderer, colorsToScreenUpdate(3, 4, 1, 1, {{200, 100, 50}}));
  EXPECT_EQ(at(3, 4).R, 200);
  EXPECT_EQ(at(3, 4).B, 50);
  EXPECT_EQ(at(4, 4).R, 9);
}

TEST(CursorDataPlane, DarkPixelsSetBitsMostSignificantFirst) {
  std::vector<Color> eightByTwo(16, Color{0, 0, 0});
  for (int k = 8; k < 16; ++k) eightByTwo[k] = {255, 255, 255};
  EXPECT_EQ(cursorDataPlane(eightByTwo, 8, 2), (std::vector<uint8_t>{0xFF, 0x00}));

  // Ten wide: two bytes a row, columns 10 to 15 stay clear.
  std::vector<Color> tenByOne(10, Color{127, 255, 255});
  // Same rule as the masked version: red below 128 is dark whatever green and blue are.
  tenByOne[1] = {128, 0, 0};  // only red decides
  EXPECT_EQ(cursorDataPlane(tenByOne, 10, 1), (std::vector<uint8_t>{0xBF, 0xC0}));

  EXPECT_TRUE(cursorDataPlane({}, 0, 5).empty());
}

}  // namespace
