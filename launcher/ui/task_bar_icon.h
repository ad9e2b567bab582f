// The notification-area icon: restores the hidden window or ends the program.
#pragma once

#include <wx/taskbar.h>

class wxFrame;

class VaskNxTaskBarIcon : public wxTaskBarIcon {
 public:
  explicit VaskNxTaskBarIcon(wxFrame* frame);

  void OnLeftButtonDClick(wxTaskBarIconEvent& event);
  void OnMenuRestore(wxCommandEvent& event);
  void OnMenuExit(wxCommandEvent& event);

 protected:
  wxMenu* CreatePopupMenu() override;

 private:
  void Restore();

  wxFrame* frame;

  wxDECLARE_EVENT_TABLE();
};
