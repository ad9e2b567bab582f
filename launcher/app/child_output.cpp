#include "app/child_output.h"

#include <cstdio>

namespace {

constexpr size_t kLongestLine = 1024;
// Read in one look at most, so that a flood cannot hold the loop.
constexpr size_t kReadPerLook = 65536;
constexpr int kLookMs = 50;

// Passes on what `stream` holds now to `to`, and each piece to `take`.
template <typename Take>
void PassOn(wxInputStream* stream, FILE* to, Take take) {
  char buffer[4096];
  for (size_t bytes = 0; stream && bytes < kReadPerLook && stream->CanRead();
       bytes += sizeof buffer) {
    const size_t read = stream->Read(buffer, sizeof buffer).LastRead();
    if (read == 0) break;
    fwrite(buffer, 1, read, to);
    take(buffer, read);
  }
  fflush(to);
}

}  // namespace

ChildOutput::ChildOutput(wxProcess& process) : process(process) { Start(kLookMs); }

ChildOutput::~ChildOutput() { Stop(); }

void ChildOutput::Drain() {
  PassOn(process.GetInputStream(), stdout, [](const char*, size_t) {});
  PassOn(process.GetErrorStream(), stderr,
         [this](const char* bytes, size_t count) { TakeErrors(bytes, count); });
}

void ChildOutput::TakeErrors(const char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] != '\n') {
      if (line.size() < kLongestLine) line += bytes[i];
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lastLine = line;
    line.clear();
  }
}
