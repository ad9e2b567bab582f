// Rows of decoded colours into rows of a 32-bit surface whose components
// take 8 bits each, wherever the format puts them.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "vncclient/encoding.h"

bool eightBitComponents32(const SDL_PixelFormat& f);

// The surface as a canvas; its format must have eightBitComponents32.
vncclient::Canvas32 canvasOf(const SDL_Surface& surface);

// Writes n pixels; f must have eightBitComponents32.
void writeRow32(uint32_t* dst, const vncclient::Color* src, int n, const SDL_PixelFormat& f);
void writeRow32(uint32_t* dst, const vncclient::ColorAlpha* src, int n, const SDL_PixelFormat& f);
