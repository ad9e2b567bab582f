// A stand-in for an outside program of the installation: it notes how it
// was started (arguments, working directory, environment) in a new folder
// under RECORD_DIR and ends, or, when RECORD_HOLD names its file, stays
// until it is killed.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

extern char** environ;

namespace {

void WriteList(const std::string& path, char** items, int count) {
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; count < 0 ? items[i] != nullptr : i < count; ++i) out << items[i] << '\0';
}

}  // namespace

int main(int argc, char** argv) {
  const char* dir = getenv("RECORD_DIR");
  if (!dir) return 1;
  std::string folder = std::string(dir) + "/record-XXXXXX";
  if (!mkdtemp(folder.data())) return 1;
  WriteList(folder + "/arguments", argv, argc);
  WriteList(folder + "/environment", environ, -1);
  std::ofstream(folder + "/cwd") << std::filesystem::current_path().string();
  std::ofstream(folder + "/complete");

  const char* hold = getenv("RECORD_HOLD");
  if (hold && std::filesystem::path(argv[0]).filename() == hold) {
    for (;;) pause();
  }
  return 0;
}
