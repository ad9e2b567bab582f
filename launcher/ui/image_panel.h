// The panel that fills the window with the background picture, drawn at its
// own size from the top-left corner.
#pragma once

#include <wx/bitmap.h>
#include <wx/panel.h>

class wxDC;

class wxImagePanel : public wxPanel {
 public:
  wxImagePanel(wxWindow* parent, const wxString& file, wxBitmapType type);

  void OnPaint(wxPaintEvent& event);
  void Render(wxDC& dc);

 private:
  // Stays empty when the file is missing or unreadable; nothing is drawn then.
  wxBitmap image;

  wxDECLARE_EVENT_TABLE();
};
