#include "app/process.h"

VaskNxProcess::VaskNxProcess(wxEvtHandler* handler, wxEventType eventType)
    : wxProcess(nullptr, wxID_ANY), handler(handler), eventType(eventType) {}

VaskNxProcess::~VaskNxProcess() = default;

void VaskNxProcess::OnTerminate(int /*pid*/, int status) {
  exitStatus = status;
  if (output) output->Drain();
  wxQueueEvent(handler, new wxCommandEvent(eventType, 0));
}

void VaskNxProcess::KeepOutput() {
  Redirect();
  output = std::make_unique<ChildOutput>(*this);
}

std::string VaskNxProcess::LastErrorLine() const {
  return output ? output->LastErrorLine() : std::string();
}
