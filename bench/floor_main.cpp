// Prints each recording's floor: the seconds that zlib and libjpeg-turbo,
// called directly, take for its compressed data, the best of a few runs.
//
//   decoder_floor [recordings folder] [repetitions]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "floor.h"
#include "recording.h"

int main(int argc, char** argv) {
  const std::string dir = argc > 1 && argv[1][0] ? argv[1] : PELLUCARD_RECORDINGS_DIR;
  const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::vector<std::string> recordings = ListRecordings(dir);
  for (const std::string& json : recordings) {
    const Recording rec = LoadRecording(json);
    const CompressedData data = FindCompressedData(rec.stream);
    double inflate = 1e9, jpeg = 1e9;
    for (int i = 0; i < reps; ++i) {
      inflate = std::min(inflate, InflateAll(rec.stream, data));
      jpeg = std::min(jpeg, DecodeAllJpeg(rec.stream, data));
    }
    std::printf("%s %.4f %.4f\n", rec.name.c_str(), inflate, jpeg);
    std::fflush(stdout);
  }
  return 0;
}
