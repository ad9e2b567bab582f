// The real application object with the window's two calls into it recorded
// instead of carried out, so that tests can drive a real window.
#pragma once

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "ui/frame.h"

class RecordingApp : public VaskNxApp {
 public:
  void ToggleConnection(const std::string& user, const std::string& password) override {
    toggles.emplace_back(user, password);
  }

  // Destroys the window as the real shutdown does, without its waiting.
  void Shutdown() override {
    ++shutdowns;
    if (frame) frame->Destroy();
    frame = nullptr;
  }

  // The system's printers, unless a test names its own.
  wxString GetDefaultPrinterName() override {
    return printers ? printers->first : VaskNxApp::GetDefaultPrinterName();
  }
  wxArrayString GetPrinterNames() override {
    return printers ? printers->second : VaskNxApp::GetPrinterNames();
  }

  // Lets the toolkit handle what is queued, deferred deletions included.
  void Settle() {
    for (int i = 0; i < 5; ++i) {
      Yield(true);
      ProcessPendingEvents();
      DeletePendingObjects();
      wxMilliSleep(10);
    }
  }

  std::vector<std::pair<std::string, std::string>> toggles;
  int shutdowns = 0;
  std::optional<std::pair<wxString, wxArrayString>> printers;
};

inline RecordingApp& TheApp() { return static_cast<RecordingApp&>(*wxTheApp); }
