// The brands: window title and window icon chosen by the -brand option.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An icon is 72 x 72 pixels in row order, one word per pixel: red in the top
// byte, then green, blue, and alpha in the lowest byte.
inline constexpr int kIconSize = 72;
inline constexpr int kIconWords = kIconSize * kIconSize;

// Each returns a new copy of its picture, which the caller owns.
std::vector<uint32_t> getIconPixelsQuib();
std::vector<uint32_t> getIconPixelsVask();
std::vector<uint32_t> getIconPixelsCorvelline();

// By exact brand name; any unknown brand gets Corvelline's.
std::vector<uint32_t> getIconPixels(const std::string& brand);
std::string brandTitle(const std::string& brand);
