// Counts the modal boxes on screen. Each waits for the user in an event
// loop of its own, inside the handler that shows it, and the toolkit's main
// loop cannot end below it.
#pragma once

#include <wx/defs.h>
#include <wx/modalhook.h>

class ShownBoxes : public wxModalDialogHook {
 public:
  ShownBoxes() { Register(); }

  bool Any() const { return shown > 0; }

 protected:
  int Enter(wxDialog*) override {
    ++shown;
    return wxID_NONE;
  }
  void Exit(wxDialog*) override { --shown; }

 private:
  int shown = 0;
};
