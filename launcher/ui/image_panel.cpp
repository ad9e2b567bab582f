#include "ui/image_panel.h"

#include <wx/dcclient.h>
#include <wx/log.h>

wxImagePanel::wxImagePanel(wxWindow* parent, const wxString& file, wxBitmapType type) {
  Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
  // A missing picture is not reported: the panel then stays plain.
  wxLogNull quiet;
  image.LoadFile(file, type);
}

void wxImagePanel::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  Render(dc);
}

void wxImagePanel::Render(wxDC& dc) {
  if (image.IsOk()) {
    dc.DrawBitmap(image, 0, 0, false);
  }
}

// clang-format off
wxBEGIN_EVENT_TABLE(wxImagePanel, wxPanel)
  EVT_PAINT(wxImagePanel::OnPaint)
wxEND_EVENT_TABLE()
