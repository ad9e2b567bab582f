// The output of a child whose streams are redirected: passed on to the
// launcher's own standard output and error stream as it comes, so that
// nothing is lost and the child never blocks on a full pipe, and the last
// line of its error stream kept.
#pragma once

#include <wx/process.h>
#include <wx/timer.h>

#include <string>

class ChildOutput : private wxTimer {
 public:
  // Reads on the event loop from now on; `process` outlives this.
  explicit ChildOutput(wxProcess& process);
  ~ChildOutput() override;

  // Takes what the streams hold now, without waiting: at the child's end, a
  // child of its own may still hold them open.
  void Drain();
  // The last line of the error stream that is not empty, the one still
  // without its end of line too, cut to a length that a message box can show.
  const std::string& LastErrorLine() const { return line.empty() ? lastLine : line; }

 private:
  void Notify() override { Drain(); }
  void TakeErrors(const char* bytes, size_t count);

  wxProcess& process;
  std::string line;
  std::string lastLine;
};
