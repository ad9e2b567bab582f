// From decoded rectangles to the window's picture and the cursor's shape.
#include "draw/render.h"

#include <gtest/gtest.h>

#include "draw/cursor.h"
#include "draw/screen_update.h"
#include "vncclient/pseudo_encodings.h"
#include "vncclient/raw_encoding.h"
#include "vncclient/tight_encoding.h"
#include "vncclient/zrle_encoding.h"

namespace {

using vncclient::Color;
using vncclient::ColorAlpha;

std::vector<uint8_t> surfaceBytes(SDL_Surface* s) {
  const auto* p = static_cast<const uint8_t*>(s->pixels);
  return {p, p + s->pitch * s->h};
}

TEST(ScreenUpdate, SurfaceBytesAreBlueGreenRedAndOne) {
  const std::vector<ColorAlpha> raw{{10, 20, 30, 0}, {40, 50, 60, 0}};
  auto fromRaw = colorAlphasToScreenUpdate(7, 9, 2, 1, raw);
  EXPECT_EQ(surfaceBytes(fromRaw.Surface), (std::vector<uint8_t>{30, 20, 10, 1, 60, 50, 40, 1}));
  EXPECT_EQ(fromRaw.X, 7);
  EXPECT_EQ(fromRaw.Y, 9);
  SDL_FreeSurface(fromRaw.Surface);

  const std::vector<Color> colors{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  auto fromColors = colorsToScreenUpdate(0, 0, 1, 3, colors);
  EXPECT_EQ(surfaceBytes(fromColors.Surface),
            (std::vector<uint8_t>{3, 2, 1, 1, 6, 5, 4, 1, 9, 8, 7, 1}));
  SDL_FreeSurface(fromColors.Surface);
}

// A window picture stand-in: a software renderer drawing into a surface.
class Picture : public ::testing::Test {
 protected:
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

template <class Decoded, class List>
vncclient::Rectangle rect(uint16_t x, uint16_t y, uint16_t w, uint16_t h, List colors) {
  auto decoded = std::make_unique<Decoded>();
  decoded->Colors = std::move(colors);
  return vncclient::Rectangle{x, y, w, h, std::move(decoded)};
}

void render(SDL_Renderer* renderer, std::vector<vncclient::Rectangle> rects) {
  std::vector<std::unique_ptr<vncclient::FramebufferUpdateMessage>> updates;
  updates.push_back(std::make_unique<vncclient::FramebufferUpdateMessage>());
  updates[0]->Rectangles = std::move(rects);
  Render(renderer, updates);
}

TEST_F(Picture, RenderDrawsEachKindAndSkipsWhatHasNoPixels) {
  std::vector<vncclient::Rectangle> rects;
  rects.push_back(rect<vncclient::RawEncoding>(
      0, 0, 2, 1, std::vector<ColorAlpha>{{10, 20, 30, 0}, {40, 50, 60, 0}}));
  rects.push_back(rect<vncclient::TightEncoding>(5, 5, 1, 1, std::vector<Color>{{1, 2, 3}}));
  rects.push_back(
      rect<vncclient::ZRLEEncoding>(7, 7, 1, 2, std::vector<Color>{{4, 5, 6}, {7, 8, 9}}));
  rects.push_back(rect<vncclient::RawEncoding>(20, 20, 0, 5, std::vector<ColorAlpha>{}));
  rects.push_back(rect<vncclient::ZRLEEncoding>(30, 30, 2, 2, std::vector<Color>{{1, 1, 1}}));
  rects.push_back({40, 40, 100, 50, std::make_unique<vncclient::ExtendedDesktopSize>()});
  rects.push_back({0, 0, 0, 0, std::make_unique<vncclient::NewFBSize>()});
  rects.push_back({0, 0, 0, 0, std::make_unique<vncclient::DesktopName>()});
  render(renderer, std::move(rects));

  const std::pair<std::pair<int, int>, Color> expected[] =
      {
          {{0, 0}, {10, 20, 30}}, {{1, 0}, {40, 50, 60}}, {{5, 5}, {1, 2, 3}},
          {{7, 7}, {4, 5, 6}},    {{7, 8}, {7, 8, 9}},    {{20, 20}, {9, 9, 9}},
          {{30, 30}, {9, 9, 9}},  // lists that do not fit
          {{40, 40}, {9, 9, 9}},  {{2, 0}, {9, 9, 9}},
      };
  for (const auto& [xy, want] : expected) {
    const Color got = at(xy.first, xy.second);
    EXPECT_TRUE(got.R == want.R && got.G == want.G && got.B == want.B)
        << xy.first << "," << xy.second << ": " << int(got.R) << " " << int(got.G) << " "
        << int(got.B);
  }
}

TEST_F(Picture, UnknownKindEndsTheProcessWithStatusOne) {
  std::vector<vncclient::Rectangle> rects;
  rects.push_back({0, 0, 1, 1, std::make_unique<vncclient::LastRect>()});
  EXPECT_EXIT(render(renderer, std::move(rects)), ::testing::ExitedWithCode(1),
              "^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9:]{8} BUG: unrecognized encoding: ");
}

TEST(CursorDataPlane, DarkVisiblePixelsSetBitsMostSignificantFirst) {
  std::vector<Color> eightByTwo(16, Color{0, 0, 0});
  for (int k = 8; k < 16; ++k) eightByTwo[k] = {255, 255, 255};
  EXPECT_EQ(cursorDataPlane(eightByTwo, {0xFF, 0xFF}, 8, 2), (std::vector<uint8_t>{0xFF, 0x00}));

  // Ten wide: two bytes a row, columns 10 to 15 stay clear.
  std::vector<Color> tenByOne(10, Color{127, 255, 255});
  tenByOne[1] = {128, 0, 0};  // only red decides
  EXPECT_EQ(cursorDataPlane(tenByOne, {0xFF, 0xFF}, 10, 1), (std::vector<uint8_t>{0xBF, 0xC0}));

  // Dark pixels outside the mask stay clear, or SDL would draw them black.
  EXPECT_EQ(cursorDataPlane(std::vector<Color>(8), {0x3C}, 8, 1), (std::vector<uint8_t>{0x3C}));

  EXPECT_TRUE(cursorDataPlane({}, {}, 0, 5).empty());
}

}  // namespace
