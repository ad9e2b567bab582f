// A recorded RFB stream (bench/record_desktops.py makes them): its header and every
// byte the server sent after ServerInit, held in memory.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Recording {
  std::string name;
  uint16_t width = 0, height = 0;
  std::array<uint8_t, 16> serverFormat{}, streamFormat{};
  std::string desktop;
  std::vector<int32_t> encodings;
  uint64_t pixels = 0;  // decoded pixels, as the header counts them
  std::vector<uint8_t> stream;
};

// Reads NAME.json and decompresses its NAME.rfb.xz; exits on failure.
Recording LoadRecording(const std::string& jsonPath);

// The headers in a folder, sorted; exits, saying how to make them, when there
// are none.
std::vector<std::string> ListRecordings(const std::string& dir);
