/*
 * Maps a brand name to its title and icon by exact string match; every other name, the empty one
 * included, gets Corvelline's.
 */
#include "brand_icons.h"

std::vector<uint32_t> getIconPixels(const std::string& brand) {
  if (brand == "quibbleton") return getIconPixelsQuib();
  if (brand == "vask") return getIconPixelsVask();
  return getIconPixelsCorvelline();
}

std::string brandTitle(const std::string& brand) {
  if (brand == "quibbleton") return "Quibbleton Corvelline";
  if (brand == "vask") return "Vask";
  return "Corvelline";
}
