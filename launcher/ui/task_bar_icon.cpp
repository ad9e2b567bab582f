/*
 * Shows a notification-area icon that brings the launcher's frame back or closes it. A left
 * double-click and the Restore item both un-minimize the frame and then show it. The Exit item
 * closes the frame with force, so its close handler cannot veto. The event table at the end routes
 * the two menu ids and the double-click to these handlers.
 */
#include "ui/task_bar_icon.h"

#include <wx/frame.h>
#include <wx/menu.h>

namespace {
// These ids tie CreatePopupMenu's items to the EVT_MENU entries below, so the two must change
// together.
constexpr int kMenuRestore = 10001;
constexpr int kMenuExit = 10002;
}  // namespace

VaskNxTaskBarIcon::VaskNxTaskBarIcon(wxFrame* frame)
    : wxTaskBarIcon(wxTBI_DEFAULT_TYPE), frame(frame) {}

wxMenu* VaskNxTaskBarIcon::CreatePopupMenu() {
  auto* menu = new wxMenu(0);
  menu->Append(kMenuRestore, "&Restore");
  menu->AppendSeparator();
  menu->Append(kMenuExit, "E&xit");
  return menu;
}

void VaskNxTaskBarIcon::Restore() {
  frame->Iconize(false);
  frame->Show(true);
}

void VaskNxTaskBarIcon::OnLeftButtonDClick(wxTaskBarIconEvent&) { Restore(); }

void VaskNxTaskBarIcon::OnMenuRestore(wxCommandEvent&) { Restore(); }

void VaskNxTaskBarIcon::OnMenuExit(wxCommandEvent&) { frame->Close(true); }

// clang-format off
wxBEGIN_EVENT_TABLE(VaskNxTaskBarIcon, wxTaskBarIcon)
  EVT_MENU(kMenuRestore, VaskNxTaskBarIcon::OnMenuRestore)
  EVT_MENU(kMenuExit, VaskNxTaskBarIcon::OnMenuExit)
  EVT_TASKBAR_LEFT_DCLICK(VaskNxTaskBarIcon::OnLeftButtonDClick)
wxEND_EVENT_TABLE()
