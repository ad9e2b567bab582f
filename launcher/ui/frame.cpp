/*
 * Builds the launcher window over its background picture and links its controls to the
 * application. The constructor creates the picture panel and the tray icon, then places every
 * control at a fixed position. The application's handlers later change the button and status texts
 * through the setters and read the printer, legacy and profile choices through the getters. Clicks
 * on the connect button pass through the ClickGuard: each mouse press records the label it was
 * made on, SetButtonState reports each label change, and OnConnect acts only when the guard
 * agrees, then shows the connecting state and hands the credentials to the application. A close
 * request destroys the tray icon and starts the application's shutdown once.
 */
#include "ui/frame.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/icon.h>
#include <wx/log.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

#include "app/app.h"
#include "platform/resources.h"
#include "ui/image_panel.h"
#include "ui/task_bar_icon.h"

namespace {

// OnConnect is attached to the button's click event through this id.
constexpr int kConnectButtonId = 1;

const wxColour kBlue(66, 135, 193, 255);
const wxColour kGreen(0, 177, 89, 255);

// Where the blue boxes under the two status texts end in the background
// picture.
constexpr int kStatusBoxEnd = 496;

wxColour White() { return wxColour("WHITE"); }

wxFont MakeFont(int points, wxFontWeight weight) {
  return wxFont(points, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, weight, false, wxEmptyString,
                wxFONTENCODING_DEFAULT);
}

// The window's byte strings are UTF-8, the encoding of CUPS and the service.
wxString ToWx(const std::string& text) { return wxString::FromUTF8(text); }
std::string ToBytes(const wxString& text) { return text.utf8_string(); }

wxIcon LoadIcon() {
  // wxLogNull silences the toolkit's error message while it is in scope. A missing file then
  // yields an icon that is not ok, which the caller checks.
  wxLogNull quiet;  // a missing icon leaves the window without a picture
  return wxIcon(ResourcePath("/corvelline48.ico"), wxBITMAP_TYPE_ICO, -1, -1);
}

wxStaticText* MakeText(wxWindow* panel, const wxString& text, const wxPoint& pos,
                       const wxSize& size, long style, const wxFont& font,
                       const wxColour* foreground, const wxColour& background) {
  auto* control = new wxStaticText(panel, wxID_ANY, text, pos, size, style);
  control->SetFont(font);
  // A null foreground keeps the control's default text colour; the field labels use this on their
  // white background.
  if (foreground) control->SetForegroundColour(*foreground);
  control->SetBackgroundColour(background);
  return control;
}

// A status text as wide as its text up to the end of its box. A longer one
// ends in an ellipsis there, and its tooltip shows it whole.
void ShowStatus(wxStaticText* status, const wxString& text) {
  // SetLabelText shows the text literally, so an '&' in a status is not taken as a mnemonic
  // marker.
  status->SetLabelText(text);
  const wxSize best = status->GetBestSize();
  // The room left up to the box's end. Both status texts start at x 400, which leaves 96 pixels,
  // so a text 120 pixels wide is cut to 96 and its tooltip shows it whole.
  const int room = kStatusBoxEnd - status->GetPosition().x;
  if (best.x <= room) {
    status->SetSize(best);
    status->UnsetToolTip();
  } else {
    status->SetSize(room, best.y);
    status->SetToolTip(text);
  }
}

}  // namespace

VaskNxFrame::VaskNxFrame(VaskNxApp* app, const wxString& title, const wxPoint& pos,
                         const wxSize& size, long style)
    : app(app) {
  // The base frame was default-constructed, so the window is created here, before any child is
  // made on it.
  Create(nullptr, wxID_ANY, title, pos, size, style);

  auto* panel =
      new wxImagePanel(this, ResourcePath("/PellucardBackgroundImage.bmp"), wxBITMAP_TYPE_ANY);

  taskBarIcon = new VaskNxTaskBarIcon(this);
  // The toolkit refuses an empty icon; without the file both stay unset.
  if (const wxIcon icon = LoadIcon(); icon.IsOk()) {
    taskBarIcon->SetIcon(icon, "Pellucard Corvelline");
    SetIcon(LoadIcon());
  }

  CreateControls(panel);
}

void VaskNxFrame::CreateControls(wxWindow* panel) {
  const wxFont small = MakeFont(8, wxFONTWEIGHT_NORMAL);
  const wxFont titleFont = MakeFont(20, wxFONTWEIGHT_BOLD);
  const wxFont subtitleFont = MakeFont(12, wxFONTWEIGHT_NORMAL);
  const wxColour white = White();

  MakeText(panel, "Pellucard Corvelline", {12, 25}, {480, 36}, wxALIGN_CENTRE_HORIZONTAL, titleFont,
           &white, kBlue);
  MakeText(panel, "Secure desktop and printer client", {12, 61}, {480, 32},
           wxALIGN_CENTRE_HORIZONTAL, subtitleFont, &white, kBlue);
  // No size is given here, because ShowStatus sizes each status text to its label later.
  // wxST_ELLIPSIZE_END cuts a text that is too wide.
  desktopStatus = MakeText(panel, "Not Connected", {400, 195}, wxDefaultSize, wxST_ELLIPSIZE_END,
                           small, &white, kBlue);
  printerStatus = MakeText(panel, "Not Connected", {400, 325}, wxDefaultSize, wxST_ELLIPSIZE_END,
                           small, &white, kBlue);

  userText = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, {154, 136}, {202, 20}, 0);
  passwordText =
      new wxTextCtrl(panel, wxID_ANY, wxEmptyString, {154, 162}, {202, 20}, wxTE_PASSWORD);

  connectButton = new wxButton(panel, kConnectButtonId, "Connect", {154, 294}, {202, 27}, 0);
  connectButton->SetForegroundColour(white);
  connectButton->SetBackgroundColour(kGreen);
  Connect(kConnectButtonId, wxEVT_BUTTON, wxCommandEventHandler(VaskNxFrame::OnConnect));
  // The second press of a double click arrives as a double-click event rather than a press, so
  // both are recorded. The handler skips the event, so the button still receives it and sends its
  // click.
  connectButton->Bind(wxEVT_LEFT_DOWN, &VaskNxFrame::OnConnectPressed, this);
  connectButton->Bind(wxEVT_LEFT_DCLICK, &VaskNxFrame::OnConnectPressed, this);
  connectButton->SetFocus();

  MakeText(panel, "Pellucard User ID", {38, 136}, wxDefaultSize, 0, small, nullptr, white);
  MakeText(panel, "Password", {38, 162}, wxDefaultSize, 0, small, nullptr, white);
  MakeText(panel, "Printer", {38, 194}, wxDefaultSize, 0, small, nullptr, white);

  CreatePrinterChoice(panel, small);

  // While it stays hidden and unchecked, UseLegacyConnection reads false.
  legacyCheckBox =
      new wxCheckBox(panel, wxID_ANY, "Use legacy desktop connection", {152, 248}, {202, 28}, 0);
  legacyCheckBox->SetFont(small);
  legacyCheckBox->SetBackgroundColour(white);
  legacyCheckBox->SetValue(false);
  legacyCheckBox->Show(false);

  const wxString profiles[] = {"Low-bandwidth connection", "Default", "High-speed network"};
  // Index 1, Default, is selected at first; GetLink maps indexes 0, 1 and 2 to modem, adsl and
  // wan.
  profileChoice = new wxChoice(panel, wxID_ANY, {154, 220}, {202, 28}, 3, profiles, 0);
  profileChoice->SetSelection(1);
  profileChoice->SetFont(small);

  MakeText(panel, "Connection Profile", {38, 224}, wxDefaultSize, 0, small, nullptr, white);
}

void VaskNxFrame::CreatePrinterChoice(wxWindow* panel, const wxFont& small) {
  const wxString defaultName = app->GetDefaultPrinterName();
  const wxArrayString names = app->GetPrinterNames();
  // With no printers the choice is empty and disabled, so GetSelectedPrinter returns an empty
  // string and HasSelectedPrinter returns false.
  if (names.IsEmpty()) {
    printerChoice = new wxChoice(panel, wxID_ANY, {154, 188}, {212, 28}, 0, nullptr, 0);
    printerChoice->Disable();
    return;
  }
  // The default printer's name is matched case-sensitively. Without a match no item is selected,
  // and GetSelectedPrinter then returns an empty string.
  const int found = names.Index(defaultName, true);
  printerChoice = new wxChoice(panel, wxID_ANY, {154, 188}, {202, 28}, names, 0);
  if (found != wxNOT_FOUND) printerChoice->SetSelection(found);
  printerChoice->SetFont(small);
}

void VaskNxFrame::SetButtonState(const std::string& label, bool enabled) {
  // A new label is a new meaning, so the guard ignores presses made within the double-click time
  // after it. Setting the same label again does not restart that time.
  if (ToBytes(connectButton->GetLabel()) != label)
    clickGuard.MeaningChanged(ClickGuard::Clock::now());
  connectButton->SetLabel(ToWx(label));
  connectButton->Enable(enabled);
  // The profile can be changed only while the button reads Connect.
  profileChoice->Enable(label == "Connect");
}

void VaskNxFrame::SetDesktopStatus(const std::string& text) {
  ShowStatus(desktopStatus, ToWx(text));
}

void VaskNxFrame::SetPrinterStatus(const std::string& text) {
  ShowStatus(printerStatus, ToWx(text));
}

std::string VaskNxFrame::GetSelectedPrinter() const {
  // An empty choice, or one with nothing selected, gives an empty name; HasSelectedPrinter reads
  // that as no printer.
  if (printerChoice->IsEmpty()) return {};
  const int selection = printerChoice->GetCurrentSelection();
  if (selection == wxNOT_FOUND) return {};
  return ToBytes(printerChoice->GetString(selection));
}

bool VaskNxFrame::HasSelectedPrinter() const { return !GetSelectedPrinter().empty(); }

bool VaskNxFrame::UseLegacyConnection() const { return legacyCheckBox->GetValue(); }

std::string VaskNxFrame::GetLink() const {
  // Any index other than 0 or 2, and an empty choice too, gives adsl.
  if (profileChoice->IsEmpty()) return "adsl";
  switch (profileChoice->GetCurrentSelection()) {
    case 0:
      return "modem";
    case 2:
      return "wan";
    default:
      return "adsl";
  }
}

void VaskNxFrame::OnConnectPressed(wxMouseEvent& event) {
  // The label is recorded as it is at the press, so a label that changes before the release makes
  // the click do nothing. The stamp is cut to 32 bits; ClickGuard subtracts two stamps in unsigned
  // arithmetic, so the difference stays right across a wrap.
  clickGuard.Pressed(ClickGuard::Clock::now(), static_cast<uint32_t>(event.GetTimestamp()),
                     ToBytes(connectButton->GetLabel()));
  event.Skip();
}

// The system's setting; -1 when the toolkit cannot tell.
std::chrono::milliseconds VaskNxFrame::DoubleClickTime() const {
  const int setting = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC, this);
  // When the setting is negative, 500 ms is used instead.
  return std::chrono::milliseconds(setting >= 0 ? setting : 500);
}

void VaskNxFrame::OnConnect(wxCommandEvent&) {
  // The label is read before SetButtonState below changes it, so the guard judges the click
  // against what the button showed.
  if (!clickGuard.Acts(ClickGuard::Clock::now(), ToBytes(connectButton->GetLabel()),
                       DoubleClickTime())) {
    return;
  }
  const std::string user = ToBytes(userText->GetLineText(0));
  const std::string password = ToBytes(passwordText->GetLineText(0));
  // A Disconnect connects no printer: the printing worker's end, or the
  // status as it stands, tells the printer's state.
  const bool disconnecting = connectButton->GetLabel() == "Disconnect";
  // While it is disabled, the button takes no further click during the request.
  SetButtonState("Connecting...", false);
  SetDesktopStatus("Connecting...");
  if (HasSelectedPrinter() && !disconnecting) SetPrinterStatus("Connecting...");
  app->ToggleConnection(user, password);
}

bool VaskNxFrame::TrayIconShown() const {
  // All three must hold, because hiding the window is only allowed when an icon can bring it back.
  return taskBarIcon && taskBarIcon->IsIconInstalled() && wxTaskBarIcon::IsAvailable();
}

void VaskNxFrame::OnIconize(wxIconizeEvent&) {
  // Without an icon in a notification area nothing could bring a hidden
  // window back, so it then stays minimised the ordinary way.
  if (IsIconized() && IsShown() && TrayIconShown()) Show(false);
}

void VaskNxFrame::OnClose(wxCloseEvent&) {
  // The shutdown below waits with the window on screen; a second close
  // request in that time must change nothing.
  if (closing) return;
  closing = true;
  if (taskBarIcon) {
    // Destroy asks the toolkit to delete the icon. The pointer is cleared so that TrayIconShown
    // and any later call here no longer use it.
    taskBarIcon->Destroy();
    taskBarIcon = nullptr;
  }
  app->Shutdown();
}

// clang-format off
wxBEGIN_EVENT_TABLE(VaskNxFrame, wxFrame)
  EVT_CLOSE(VaskNxFrame::OnClose)
  EVT_ICONIZE(VaskNxFrame::OnIconize)
wxEND_EVENT_TABLE()
