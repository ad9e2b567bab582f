// The colour depth of the screen the launcher runs on.
#pragma once

#include <cstdint>

// Bits per pixel of the default display.
int32_t DisplayDepth();
