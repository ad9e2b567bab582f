#include "app/child_output.h"

#include <cstdio>

namespace {

// How much of the error stream's start, and of its end, is kept.
constexpr size_t kKeptStart = 2048;
constexpr size_t kKeptEnd = 2048;
// Read in one look at most, so that a flood cannot hold the loop.
constexpr size_t kReadPerLook = 65536;
constexpr int kLookMs = 50;

// Passes on what `stream` holds now to `to`, each piece as `pass` makes it.
template <typename Pass>
void PassOn(wxInputStream* stream, FILE* to, Pass pass) {
  char buffer[4096];
  for (size_t bytes = 0; stream && bytes < kReadPerLook && stream->CanRead();
       bytes += sizeof buffer) {
    const size_t read = stream->Read(buffer, sizeof buffer).LastRead();
    if (read == 0) break;
    const std::string passed = pass(buffer, read);
    fwrite(passed.data(), 1, passed.size(), to);
  }
  fflush(to);
}

// The text without the line breaks and spaces around it.
std::string Trimmed(const std::string& text) {
  const size_t start = text.find_first_not_of(" \n");
  if (start == std::string::npos) return {};
  return text.substr(start, text.find_last_not_of(" \n") - start + 1);
}

}  // namespace

ChildOutput::ChildOutput(wxProcess& process) : process(process) { Start(kLookMs); }

ChildOutput::~ChildOutput() {
  Stop();
  const std::string rest = passedErrors.Finish();
  fwrite(rest.data(), 1, rest.size(), stderr);
}

void ChildOutput::Drain() {
  PassOn(process.GetInputStream(), stdout,
         [](const char* bytes, size_t count) { return std::string(bytes, count); });
  PassOn(process.GetErrorStream(), stderr, [this](const char* bytes, size_t count) {
    TakeErrors(bytes, count);
    return passedErrors.Pass({bytes, count});
  });
}

void ChildOutput::TakeErrors(const char* bytes, size_t count) {
  const size_t toHead = std::min(count, kKeptStart - head.size());
  head.append(bytes, toHead);
  tail.append(bytes + toHead, count - toHead);
  // Trimmed now and then rather than at every piece.
  if (tail.size() > 2 * kKeptEnd) {
    tail.erase(0, tail.size() - kKeptEnd);
    cut = true;
  }
}

std::string ChildOutput::Errors() const {
  if (!cut) return Trimmed(SafeText(head + tail));
  // Cut between characters: the start's last one may be incomplete, the
  // end may begin inside one.
  std::string_view end(tail);
  end = end.substr(end.size() - kKeptEnd);
  for (int i = 0; i < 3 && (static_cast<unsigned char>(end[0]) & 0xC0) == 0x80; ++i) {
    end.remove_prefix(1);
  }
  return Trimmed(SafeText(WholeCharacters(head))) + "\n\u2026\n" + Trimmed(SafeText(end));
}
