// The event types through which workers and child-process watchers report to
// the application on the main thread, and the making of thread events (the
// workers queue them through service/worker_reports.h).
#pragma once

#include <wx/event.h>

#include <string>
#include <utility>

#include "service/records.h"

// Payload of EVT_LOGIN_SUCCEEDED: the server that the broker named, and the
// login it was named for.
using ServerAndLogin = std::pair<VaskNxServer, VaskNxLogin>;

// Payload of EVT_SESSION_GRANTED: the server and the session that the web
// proxy granted on it.
using ServerAndSession = std::pair<VaskNxServer, VaskNxSession>;

// Thread events: identifier -1, payload a copy (std::string for texts,
// DownloadedFile of ssh/sftp_thread.h for EVT_PRINTER_JOB).
wxDECLARE_EVENT(EVT_LOGIN_FAILED, wxThreadEvent);       // std::string
wxDECLARE_EVENT(EVT_LOGIN_SUCCEEDED, wxThreadEvent);    // ServerAndLogin
wxDECLARE_EVENT(EVT_UPDATE_AVAILABLE, wxThreadEvent);   // std::string
wxDECLARE_EVENT(EVT_SESSION_FAILED, wxThreadEvent);     // std::string
wxDECLARE_EVENT(EVT_SESSION_READY, wxThreadEvent);      // VaskNxSession
wxDECLARE_EVENT(EVT_SESSION_CONNECTED, wxThreadEvent);  // VaskNxLogin
wxDECLARE_EVENT(EVT_SESSION_FINISHED, wxThreadEvent);   // std::string
wxDECLARE_EVENT(EVT_PRINTER_FAILED, wxThreadEvent);     // std::string
wxDECLARE_EVENT(EVT_PRINTER_FINISHED, wxThreadEvent);   // std::string
wxDECLARE_EVENT(EVT_PRINTER_CONNECTED, wxThreadEvent);  // std::string
wxDECLARE_EVENT(EVT_PRINTER_JOB, wxThreadEvent);        // DownloadedFile
wxDECLARE_EVENT(EVT_PRINTER_STATUS, wxThreadEvent);     // std::string
// The session request's answer, from its worker; its failure comes as
// EVT_SESSION_FAILED.
wxDECLARE_EVENT(EVT_SESSION_GRANTED, wxThreadEvent);  // ServerAndSession

// Command events: identifier 0, no payload.
wxDECLARE_EVENT(EVT_PRINT_JOB_END, wxCommandEvent);
wxDECLARE_EVENT(EVT_DESKTOP_END, wxCommandEvent);
wxDECLARE_EVENT(EVT_XSERVER_END, wxCommandEvent);
wxDECLARE_EVENT(EVT_SSH_END, wxCommandEvent);

// Makes the thread event of `type` with identifier -1 holding a copy of
// `payload`. The handler reads it back with GetPayload<T>() of the same T.
template <typename T>
wxThreadEvent* MakeThreadEvent(wxEventType type, const T& payload) {
  auto* event = new wxThreadEvent(type, wxID_ANY);
  event->SetPayload(payload);
  return event;
}
