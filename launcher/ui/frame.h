// The launcher's one window: the sign-in fields, the printer and profile
// choices, the connect button and the two status texts over a picture.
#pragma once

#include <wx/frame.h>

#include <chrono>
#include <string>

#include "ui/click_guard.h"

class VaskNxApp;
class VaskNxTaskBarIcon;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

class VaskNxFrame : public wxFrame {
 public:
  VaskNxFrame(VaskNxApp* app, const wxString& title, const wxPoint& pos, const wxSize& size,
              long style);

  // What the application's handlers change.
  void SetButtonState(const std::string& label, bool enabled);
  void SetDesktopStatus(const std::string& text);
  void SetPrinterStatus(const std::string& text);

  // What they read.
  std::string GetSelectedPrinter() const;
  bool HasSelectedPrinter() const;
  bool UseLegacyConnection() const;
  std::string GetLink() const;

  void OnConnect(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnIconize(wxIconizeEvent& event);

 private:
  void CreateControls(wxWindow* panel);
  void CreatePrinterChoice(wxWindow* panel, const wxFont& small);
  void OnConnectPressed(wxMouseEvent& event);
  std::chrono::milliseconds DoubleClickTime() const;
  bool TrayIconShown() const;

  VaskNxApp* app;
  wxButton* connectButton = nullptr;
  // Sorts out the connect button's clicks that were not meant for what it
  // shows now.
  ClickGuard clickGuard;
  wxTextCtrl* userText = nullptr;
  wxTextCtrl* passwordText = nullptr;
  wxChoice* printerChoice = nullptr;
  // Cleared once asked to destroy itself, so that a repeated close request
  // does not destroy it again.
  VaskNxTaskBarIcon* taskBarIcon = nullptr;
  wxStaticText* printerStatus = nullptr;
  wxStaticText* desktopStatus = nullptr;
  wxChoice* profileChoice = nullptr;
  wxCheckBox* legacyCheckBox = nullptr;
  // Set by the first close request; later ones are ignored while the
  // application shuts down.
  bool closing = false;

  wxDECLARE_EVENT_TABLE();
};
