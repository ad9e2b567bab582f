/*
 * Loads a recording from its JSON header and the xz-compressed stream file the header names, and
 * lists the headers in a folder. The header is read by plain text search, not a JSON parser, and
 * the stream is unpacked by running xz into a buffer of the size the header gives. Any failure
 * ends the process.
 */
#include "recording.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

[[noreturn]] void die(const std::string& what) {
  std::cerr << "bench: " << what << "\n";
  std::exit(1);
}

// The text after "key": in the header, which is plain, trusted JSON.
std::string field(const std::string& json, const std::string& key) {
  // The first quoted occurrence of the key is taken. For "encodings": [7, 16, -224] the result is
  // "7, 16, -224", and std::stoi later skips the leading spaces.
  const size_t at = json.find("\"" + key + "\"");
  if (at == std::string::npos) die("header lacks " + key);
  size_t p = json.find(':', at) + 1;
  while (json[p] == ' ' || json[p] == '\n') ++p;
  if (json[p] == '"') return json.substr(p + 1, json.find('"', p + 1) - p - 1);
  if (json[p] == '[') return json.substr(p + 1, json.find(']', p) - p - 1);
  return json.substr(p, json.find_first_of(",\n}", p) - p);
}

std::array<uint8_t, 16> hexFormat(const std::string& hex) {
  std::array<uint8_t, 16> b{};
  // 32 hex digits give the 16 bytes; a shorter or non-hex string makes std::stoi throw.
  for (size_t i = 0; i < 16; ++i)
    b[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  return b;
}

// The whole stream in one block of its exact size, so that loading it leaves
// no larger peak behind than the stream itself.
std::vector<uint8_t> xzDecompress(const std::string& path, size_t size) {
  FILE* pipe = popen(("xz -dc '" + path + "'").c_str(), "r");
  if (pipe == nullptr) die("cannot run xz");
  std::vector<uint8_t> out(size);
  const size_t n = fread(out.data(), 1, size, pipe);
  // Fewer bytes than the header promised, or a failing xz, both end the process.
  if (pclose(pipe) != 0 || n != size) die("xz failed on " + path);
  return out;
}

}  // namespace

Recording LoadRecording(const std::string& jsonPath) {
  std::ifstream in(jsonPath);
  if (!in) die("cannot read " + jsonPath);
  std::stringstream text;
  text << in.rdbuf();
  const std::string json = text.str();

  Recording r;
  const size_t slash = jsonPath.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : jsonPath.substr(0, slash);
  // Drops the folder and the five characters of ".json": "dir/desk.json" gives "desk"; with no
  // slash, npos + 1 wraps to 0 and the same arithmetic still gives "desk".
  r.name = jsonPath.substr(slash + 1, jsonPath.size() - slash - 6);
  r.width = static_cast<uint16_t>(std::stoi(field(json, "width")));
  r.height = static_cast<uint16_t>(std::stoi(field(json, "height")));
  r.serverFormat = hexFormat(field(json, "server_pixel_format"));
  r.streamFormat = hexFormat(field(json, "stream_pixel_format"));
  r.desktop = field(json, "name");
  std::stringstream list(field(json, "encodings"));
  for (std::string item; std::getline(list, item, ',');) r.encodings.push_back(std::stoi(item));
  r.pixels = std::stoull(field(json, "pixels"));
  r.stream = xzDecompress(dir + "/" + field(json, "stream_file"),
                          std::stoull(field(json, "stream_bytes")));
  return r;
}

std::vector<std::string> ListRecordings(const std::string& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  // The error code turns a missing folder into an empty list, which the check below reports.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ".json") found.push_back(entry.path());
  }
  if (found.empty()) {
    die("no recordings in " + dir + " (make them with: cmake --build build --target recordings)");
  }
  std::sort(found.begin(), found.end());
  return found;
}
