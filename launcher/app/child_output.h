// The output of a child whose streams are redirected: passed on to the
// launcher's own standard output and error stream as it comes, so that
// nothing is lost and the child never blocks on a full pipe, the error
// stream without terminal controls; and what the child says on its error
// stream kept for a message box.
#pragma once

#include <wx/process.h>
#include <wx/timer.h>

#include <string>

#include "app/safe_text.h"

class ChildOutput : private wxTimer {
 public:
  // Reads on the event loop from now on; `process` outlives this.
  explicit ChildOutput(wxProcess& process);
  ~ChildOutput() override;

  // Takes what the streams hold now, without waiting: at the child's end, a
  // child of its own may still hold them open.
  void Drain();
  // What the child wrote on its error stream, all its lines, as safe text
  // (SafeText). A long text keeps its start and its end, which the child's
  // message is expected to be; what lies between them is left out.
  std::string Errors() const;

 private:
  void Notify() override { Drain(); }
  void TakeErrors(const char* bytes, size_t count);

  wxProcess& process;
  SafeTextFilter passedErrors;
  std::string head;
  std::string tail;
  bool cut = false;
};
