// From decoded rectangles to the window's picture and the cursor's shape.
#include "draw/render.h"

#include <gtest/gtest.h>

#include <cstring>

#include "draw/cursor.h"
#include "draw/framebuffer.h"
#include "draw/pixel_rows.h"
#include "vncclient/canvas_rows.h"
#include "vncclient/decoder_support.h"
#include "vncclient/pseudo_encodings.h"
#include "vncclient/raw_encoding.h"
#include "vncclient/tight_encoding.h"
#include "vncclient/zrle_encoding.h"

namespace {

using vncclient::Color;
using vncclient::ColorAlpha;

// A window picture stand-in: a surface in a window's usual format, and
// another with the components elsewhere.
class Picture : public ::testing::TestWithParam<uint32_t> {
 protected:
  // Each run gets a fresh 200 x 100 surface in the parameter's format, filled with 9,9,9 so an
  // untouched pixel can be told from a drawn one, and a Framebuffer drawing into it.
  void SetUp() override {
    target = SDL_CreateRGBSurfaceWithFormat(0, 200, 100, SDL_BITSPERPIXEL(GetParam()), GetParam());
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 9, 9, 9));
    picture = std::make_unique<Framebuffer>(target);
  }
  void TearDown() override { SDL_FreeSurface(target); }
  // Reads BytesPerPixel bytes, three for RGB24 and four otherwise, into the low end of a zeroed
  // word before SDL decodes it, which is why the machine's byte order matters.
  Color at(int x, int y) {
    const int step = target->format->BytesPerPixel;
    uint32_t value = 0;  // the machine is little-endian
    std::memcpy(&value, static_cast<const uint8_t*>(target->pixels) + y * target->pitch + x * step,
                step);
    uint8_t r, g, b;
    SDL_GetRGB(value, target->format, &r, &g, &b);
    return {r, g, b};
  }
  SDL_Surface* target = nullptr;
  std::unique_ptr<Framebuffer> picture;
};

// Two 32-bit formats with red and blue swapped, and one packed three-byte format.
INSTANTIATE_TEST_SUITE_P(WindowFormats, Picture,
                         ::testing::Values(SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_BGR888,
                                           SDL_PIXELFORMAT_RGB24));

// A 16 x 8 gradient written at 100,50 must appear pixel for pixel, and every pixel outside it must
// still be the background.
TEST_P(Picture, RectangleChangesExactlyItsArea) {
  std::vector<Color> colors(16 * 8);
  for (size_t i = 0; i < colors.size(); ++i) colors[i] = {uint8_t(i), 200, uint8_t(255 - i)};
  picture->Write(100, 50, 16, 8, colors.data());
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) {
      const bool inside = x >= 100 && x < 116 && y >= 50 && y < 58;
      const Color want = inside ? colors[(y - 50) * 16 + (x - 100)] : Color{9, 9, 9};
      const Color got = at(x, y);
      ASSERT_TRUE(got.R == want.R && got.G == want.G && got.B == want.B) << x << "," << y;
    }
  }
}

TEST_P(Picture, RectanglesPastTheEdgesKeepToThePicture) {
  // The cases run past the right edge, the bottom or both, or start exactly on an edge. For
  // example, 195,97 at 40 x 40 keeps only the 5 x 3 pixels from 195,97 to 199,99, while 200,0
  // draws nothing.
  struct Case {
    uint16_t x, y, w, h;
  } cases[] = {
      {190, 10, 20, 4}, {10, 95, 3, 10}, {195, 97, 40, 40}, {200, 0, 5, 5}, {0, 100, 5, 5}};
  const Color fill{201, 7, 99};
  for (const bool filled : {false, true}) {
    for (const Case& c : cases) {
      SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 9, 9, 9));
      // The list starts as the fill colour so one expected-value check serves both branches. It is
      // indexed with the full width c.w, so a clipped write must keep the source's row stride.
      std::vector<Color> colors(size_t{c.w} * c.h, fill);
      if (filled) {
        picture->Fill(c.x, c.y, c.w, c.h, fill);
      } else {
        for (size_t i = 0; i < colors.size(); ++i) colors[i] = {uint8_t(i), uint8_t(i / 7), 77};
        picture->Write(c.x, c.y, c.w, c.h, colors.data());
      }
      for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
          const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
          const Color want = inside ? colors[(y - c.y) * c.w + (x - c.x)] : Color{9, 9, 9};
          const Color got = at(x, y);
          ASSERT_TRUE(got.R == want.R && got.G == want.G && got.B == want.B)
              << (filled ? "fill " : "write ") << c.x << "," << c.y << " " << c.w << "x" << c.h
              << " at " << x << "," << y;
        }
      }
    }
  }
}

// Decoded picks which encoding Render treats the rectangle as; its Colors list is moved in
// unchanged.
template <class Decoded, class List>
vncclient::Rectangle rect(uint16_t x, uint16_t y, uint16_t w, uint16_t h, List colors) {
  auto decoded = std::make_unique<Decoded>();
  decoded->Colors = std::move(colors);
  return vncclient::Rectangle{x, y, w, h, std::move(decoded)};
}

// ZRLE tiles as inflated: a subencoding byte, then its palette and data.
vncclient::Rectangle zrle(uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                          std::vector<uint8_t> inflated) {
  auto decoded = std::make_unique<vncclient::ZRLEEncoding>();
  decoded->Tiles.Inflated = std::move(inflated);
  return vncclient::Rectangle{x, y, w, h, std::move(decoded)};
}

// Wraps the rectangles in the single update message that Render takes.
vncclient::Status render(Framebuffer& picture, std::vector<vncclient::Rectangle> rects) {
  std::vector<std::unique_ptr<vncclient::FramebufferUpdateMessage>> updates;
  updates.push_back(std::make_unique<vncclient::FramebufferUpdateMessage>());
  updates[0]->Rectangles = std::move(rects);
  return Render(picture, updates);
}

TEST_P(Picture, RenderDrawsEachKindAndSkipsWhatHasNoPixels) {
  std::vector<vncclient::Rectangle> rects;
  rects.push_back(rect<vncclient::RawEncoding>(
      0, 0, 2, 1, std::vector<ColorAlpha>{{10, 20, 30, 0}, {40, 50, 60, 0}}));
  rects.push_back(rect<vncclient::TightEncoding>(5, 5, 1, 1, std::vector<Color>{{1, 2, 3}}));
  // Subencoding 0 with six bytes gives the two pixels 4,5,6 and 7,8,9. Subencoding 1 with three
  // bytes paints the whole tile 11,12,13, clipped here to the 5 x 5 corner.
  rects.push_back(zrle(7, 7, 1, 2, {0, 4, 5, 6, 7, 8, 9}));
  rects.push_back(zrle(195, 95, 10, 10, {1, 11, 12, 13}));  // past both edges
  auto fill = std::make_unique<vncclient::TightEncoding>();
  fill->FillColor = Color{70, 80, 90};
  rects.push_back({50, 60, 3, 2, std::move(fill)});
  // A zero width, a one-colour list for a 2 x 2 area and a desktop name all leave the picture
  // alone without making Render fail.
  rects.push_back(rect<vncclient::RawEncoding>(20, 20, 0, 5, std::vector<ColorAlpha>{}));
  rects.push_back(rect<vncclient::TightEncoding>(30, 30, 2, 2, std::vector<Color>{{1, 1, 1}}));
  rects.push_back({0, 0, 0, 0, std::make_unique<vncclient::DesktopName>()});
  ASSERT_TRUE(render(*picture, std::move(rects)));

  // Points 194,99 and 2,0 lie just outside drawn areas, and 53,61 lies just past the 3 x 2 fill at
  // 50,60.
  const std::pair<std::pair<int, int>, Color> expected[] = {
      {{195, 95}, {11, 12, 13}}, {{199, 99}, {11, 12, 13}}, {{194, 99}, {9, 9, 9}},
      {{0, 0}, {10, 20, 30}},    {{1, 0}, {40, 50, 60}},    {{5, 5}, {1, 2, 3}},
      {{7, 7}, {4, 5, 6}},       {{7, 8}, {7, 8, 9}},       {{20, 20}, {9, 9, 9}},
      {{30, 30}, {9, 9, 9}},  // lists that do not fit
      {{40, 40}, {9, 9, 9}},     {{2, 0}, {9, 9, 9}},       {{50, 60}, {70, 80, 90}},
      {{52, 61}, {70, 80, 90}},  {{53, 61}, {9, 9, 9}},
  };
  for (const auto& [xy, want] : expected) {
    const Color got = at(xy.first, xy.second);
    EXPECT_TRUE(got.R == want.R && got.G == want.G && got.B == want.B)
        << xy.first << "," << xy.second << ": " << int(got.R) << " " << int(got.G) << " "
        << int(got.B);
  }
}

// The server's desktop shrinks to 150 x 80 in the middle of an update, then
// grows to 180 x 90: what lies beyond it turns black, and pixels keep to it.
TEST_P(Picture, DesktopSizesBlackenWhatLiesBeyondAndBoundThePixels) {
  const auto raw = [](uint16_t x, uint16_t y, uint16_t w, uint16_t h, ColorAlpha c) {
    return rect<vncclient::RawEncoding>(x, y, w, h, std::vector<ColorAlpha>(size_t{w} * h, c));
  };
  std::vector<vncclient::Rectangle> rects;
  // Trace: the first block draws fully at 140,70. The 150 x 80 size then blackens everything from
  // x 150 or y 80 onward, including the rest of that block. The second block keeps to 145..149 by
  // 75..79. Growing to 180 x 90 leaves the newly included area black, and the last block keeps to
  // 175..179 by 0..89.
  rects.push_back(raw(140, 70, 20, 20, {50, 60, 70, 0}));
  rects.push_back({0, 0, 150, 80, std::make_unique<vncclient::ExtendedDesktopSize>()});
  rects.push_back(raw(145, 75, 20, 20, {80, 90, 100, 0}));
  rects.push_back({0, 0, 180, 90, std::make_unique<vncclient::NewFBSize>()});
  rects.push_back(raw(175, 0, 10, 95, {110, 120, 130, 0}));
  ASSERT_TRUE(render(*picture, std::move(rects)));

  const std::pair<std::pair<int, int>, Color> expected[] = {
      {{10, 10}, {9, 9, 9}},        {{140, 70}, {50, 60, 70}}, {{145, 75}, {80, 90, 100}},
      {{149, 79}, {80, 90, 100}},   {{150, 75}, {0, 0, 0}},    {{155, 85}, {0, 0, 0}},
      {{199, 99}, {0, 0, 0}},       {{10, 85}, {0, 0, 0}},     {{175, 0}, {110, 120, 130}},
      {{179, 89}, {110, 120, 130}}, {{180, 10}, {0, 0, 0}},    {{177, 92}, {0, 0, 0}},
  };
  for (const auto& [xy, want] : expected) {
    const Color got = at(xy.first, xy.second);
    EXPECT_TRUE(got.R == want.R && got.G == want.G && got.B == want.B)
        << xy.first << "," << xy.second << ": " << int(got.R) << " " << int(got.G) << " "
        << int(got.B);
  }
}

vncclient::Rectangle jpeg(uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                          vncclient::test::Bytes file) {
  auto decoded = std::make_unique<vncclient::TightEncoding>();
  decoded->Jpeg.Data = std::move(file);
  return vncclient::Rectangle{x, y, w, h, std::move(decoded)};
}

// libjpeg writes straight into the picture where it can, and the pixels are
// those of libjpeg's own RGB output, inside the picture and across its edge.
TEST_P(Picture, JpegDecodesIntoThePictureAsLibjpegDecodesIt) {
  // The image is placed once fully inside and once at 180,90, where only a 20 x 10 corner lies on
  // the picture. Both placements are compared with libjpeg's own decoding, indexed by the image
  // width w.
  const uint16_t w = 37, h = 20;
  const vncclient::test::Bytes file =
      vncclient::test::EncodeJpeg(vncclient::test::Picture(w, h), w, h);
  const std::vector<Color> want = vncclient::test::DecodeJpegDirect(file);
  for (auto [x0, y0] : {std::pair<int, int>{3, 4}, {180, 90}}) {
    SCOPED_TRACE(std::to_string(x0) + "," + std::to_string(y0));
    std::vector<vncclient::Rectangle> rects;
    rects.push_back(jpeg(uint16_t(x0), uint16_t(y0), w, h, file));
    ASSERT_TRUE(render(*picture, std::move(rects)));
    for (int y = y0; y < std::min(y0 + h, 100); ++y) {
      for (int x = x0; x < std::min(x0 + w, 200); ++x) {
        const Color got = at(x, y), c = want[size_t(y - y0) * w + (x - x0)];
        ASSERT_TRUE(got.R == c.R && got.G == c.G && got.B == c.B) << x << "," << y;
      }
    }
  }
}

// A JPEG whose header passed but whose data break as they are decoded stops
// the drawing with libjpeg's text; what follows is not drawn.
TEST_P(Picture, BrokenJpegEndsTheDrawingWithItsError) {
  vncclient::test::Bytes file = vncclient::test::EncodeJpeg(vncclient::test::Picture(8, 8), 8, 8);
  const vncclient::test::Bytes frame = {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00,
                                        0x08, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9};
  file.resize(file.size() - 2);  // a second frame header after the image
  file.insert(file.end(), frame.begin(), frame.end());
  std::vector<vncclient::Rectangle> rects;
  rects.push_back(jpeg(0, 0, 8, 8, file));
  // This pixel follows the broken JPEG in the same update, so its staying at the background shows
  // the drawing stopped there.
  rects.push_back(rect<vncclient::TightEncoding>(20, 20, 1, 1, std::vector<Color>{{1, 2, 3}}));
  vncclient::Status drawn = render(*picture, std::move(rects));
  ASSERT_FALSE(drawn);
  EXPECT_EQ(drawn.error().text,
            "could not decode jpeg: JPEG error: Invalid JPEG file structure: two SOF markers");
  const Color after = at(20, 20);
  EXPECT_TRUE(after.R == 9 && after.G == 9 && after.B == 9);
}

// Every place of the components in a 32-bit word, and row lengths around the
// four-pixel steps, against SDL's own conversion.
TEST(PixelRows, EveryComponentOrderMatchesSdlsConversion) {
  for (const uint32_t format :
       {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_BGR888, SDL_PIXELFORMAT_ARGB8888,
        SDL_PIXELFORMAT_RGBA8888, SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_BGRA8888}) {
    // SDL_AllocFormat supplies the masks writeRow32 works from, and each listed format must count
    // as four 8-bit components.
    SDL_PixelFormat* f = SDL_AllocFormat(format);
    ASSERT_TRUE(eightBitComponents32(*f));
    // Only bits that some component uses are compared, since the unused byte of formats such as
    // RGB888 may differ.
    const uint32_t used = f->Rmask | f->Gmask | f->Bmask | f->Amask;
    // Lengths 0 to 13 cover rows shorter than four pixels and every remainder after steps of four.
    // The extra slot after each row must keep its marker value.
    for (int n = 0; n <= 13; ++n) {
      std::vector<Color> colors(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) colors[i] = {uint8_t(10 + i), uint8_t(100 + i), uint8_t(200 + i)};
      std::vector<uint32_t> got(size_t(n) + 1, 0xDEADBEEF), want(size_t(n) + 1, 0xDEADBEEF);
      writeRow32(got.data(), colors.data(), n, *f);
      SDL_ConvertPixels(n, 1, SDL_PIXELFORMAT_RGB24, colors.data(), 3 * n, format, want.data(),
                        4 * n);
      for (int i = 0; i < n; ++i) {
        EXPECT_EQ(got[i] & used, want[i] & used) << SDL_GetPixelFormatName(format) << " " << i;
      }
      EXPECT_EQ(got[n], 0xDEADBEEF) << "wrote past the row of " << n;
    }
    SDL_FreeFormat(f);
  }
}

// A fill sets exactly its rectangle: small ones through the caches, large
// ones past them, from any start within a 16-byte line and with any width.
TEST(PixelRows, AreasFillExactlyTheirRectangle) {
  constexpr uint32_t kValue = 0x00A1B2C3, kAround = 0xDEADBEEF;
  const size_t pitchPixels = 1100;
  struct Case {
    size_t rows, width;
  };
  for (const Case c : {Case{3, 5}, Case{70, 1001}, Case{64, 1024}}) {
    for (size_t start = 0; start < 4; ++start) {
      SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.width) + " from " +
                   std::to_string(start));
      // One guard row lies above and below the area, and the 1100-pixel pitch leaves guards to the
      // right of every row. Start offsets of 0 to 3 pixels put the first pixel at each 4-byte
      // place within a 16-byte line.
      std::vector<uint32_t> picture(pitchPixels * (c.rows + 2), kAround);
      vncclient::PaintArea(picture.data() + pitchPixels + start, pitchPixels * sizeof(uint32_t),
                           c.rows, c.width, kValue);
      size_t wrong = 0;
      for (size_t y = 0; y < c.rows + 2; ++y) {
        for (size_t x = 0; x < pitchPixels; ++x) {
          const bool inside = y >= 1 && y <= c.rows && x >= start && x < start + c.width;
          // Counts wrong pixels instead of asserting each one, so a single failure line reports
          // the whole case.
          wrong += picture[y * pitchPixels + x] != (inside ? kValue : kAround);
        }
      }
      EXPECT_EQ(wrong, 0u);
    }
  }
}

TEST_P(Picture, UnknownKindEndsTheProcessWithStatusOne) {
  std::vector<vncclient::Rectangle> rects;
  rects.push_back({0, 0, 1, 1, std::make_unique<vncclient::LastRect>()});
  // LastRect is not a kind Render draws. EXPECT_EXIT runs the call in a child process and expects
  // a BUG line stamped with date and time, then exit code 1.
  EXPECT_EXIT(render(*picture, std::move(rects)), ::testing::ExitedWithCode(1),
              "^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9:]{8} BUG: unrecognized encoding: ");
}

TEST(CursorDataPlane, DarkVisiblePixelsSetBitsMostSignificantFirst) {
  std::vector<Color> eightByTwo(16, Color{0, 0, 0});
  for (int k = 8; k < 16; ++k) eightByTwo[k] = {255, 255, 255};
  // Bit 7 of each byte is the leftmost pixel: the black first row sets all eight bits and the
  // white second row sets none.
  EXPECT_EQ(cursorDataPlane(eightByTwo, {0xFF, 0xFF}, 8, 2), (std::vector<uint8_t>{0xFF, 0x00}));

  // Ten wide: two bytes a row, columns 10 to 15 stay clear.
  std::vector<Color> tenByOne(10, Color{127, 255, 255});
  tenByOne[1] = {128, 0, 0};  // only red decides
  // Red 127 counts as dark and 128 as light, so only the second pixel is clear: 1011 1111, then 11
  // padded with zeros, giving 0xBF 0xC0.
  EXPECT_EQ(cursorDataPlane(tenByOne, {0xFF, 0xFF}, 10, 1), (std::vector<uint8_t>{0xBF, 0xC0}));

  // Dark pixels outside the mask stay clear, or SDL would draw them black.
  EXPECT_EQ(cursorDataPlane(std::vector<Color>(8), {0x3C}, 8, 1), (std::vector<uint8_t>{0x3C}));

  // A zero width gives zero bytes a row, so even five rows yield an empty plane.
  EXPECT_TRUE(cursorDataPlane({}, {}, 0, 5).empty());
}

}  // namespace
