#include "app/process.h"

VaskNxProcess::VaskNxProcess(wxEvtHandler* handler, wxEventType eventType)
    : wxProcess(nullptr, wxID_ANY), handler(handler), eventType(eventType) {}

void VaskNxProcess::OnTerminate(int /*pid*/, int /*status*/) {
  wxQueueEvent(handler, new wxCommandEvent(eventType, 0));
}
