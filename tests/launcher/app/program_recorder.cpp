// A stand-in for an outside program of the installation: it notes how it
// was started (arguments, working directory, environment) in a new folder
// under RECORD_DIR and ends, or, when RECORD_HOLD names its file, stays
// until it is killed.
//
// As ssh it reports, as ssh -v does, each "-L" forward listening and then
// its session, unless RECORD_FORWARDS is "never", and stays, as the
// forwards' ssh does. As the NX proxy it also notes its options file (the path that
// "options=" names in its display string) with the modes of the file and
// of its folder.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

extern char** environ;

namespace {

void WriteList(const std::string& path, char** items, int count) {
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; count < 0 ? items[i] != nullptr : i < count; ++i) out << items[i] << '\0';
}

void ReportForwards(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) != "-L") continue;
    const std::string forward = argv[i + 1];  // 127.0.0.1:PORT:HOST:PORT
    const size_t start = forward.find(':') + 1;
    fprintf(stderr, "debug1: Local forwarding listening on 127.0.0.1 port %s.\n",
            forward.substr(start, forward.find(':', start) - start).c_str());
  }
  fprintf(stderr, "debug1: Entering interactive session.\n");
}

void NoteOptionsFile(const std::string& folder, int argc, char** argv) {
  const std::string display = argc > 2 ? argv[2] : "";
  const size_t start = display.find("options=");
  if (start == std::string::npos) return;
  const std::string path = display.substr(start + 8, display.rfind(':') - start - 8);
  std::filesystem::copy_file(path, folder + "/options");
  struct stat file {
  }, parent{};
  stat(path.c_str(), &file);
  stat(std::filesystem::path(path).parent_path().c_str(), &parent);
  std::ofstream(folder + "/options-modes")
      << std::oct << (file.st_mode & 0777) << " " << (parent.st_mode & 0777);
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
  const std::string name = std::filesystem::path(argv[0]).filename();
  if (name == "nxproxy") NoteOptionsFile(folder, argc, argv);
  std::ofstream(folder + "/complete");

  const char* forwards = getenv("RECORD_FORWARDS");
  const bool silent = forwards && std::string(forwards) == "never";
  if (name == "ssh" && !silent) ReportForwards(argc, argv);
  const char* hold = getenv("RECORD_HOLD");
  if ((hold && name == hold) || name == "ssh") {
    for (;;) pause();
  }
  return 0;
}
