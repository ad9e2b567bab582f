// The main window against the CUPS server of the calling script: the
// "WithCupsPrinters" cases expect its two queues Office_Laser and
// Reception_PDF with Reception_PDF the default; "WithoutCupsServer" expects
// no server at all; the "Window" cases hold in either.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

#include "app/process.h"
#include "events/events.h"
#include "platform/resources.h"
#include "recording_app.h"

namespace {

// kUnset means the control must not have its own colour set at all.
enum Colour { kUnset, kWhite, kBlue, kGreen };

// Returns an invalid colour for kUnset; it is only called for set colours.
wxColour ToWx(Colour colour) {
  switch (colour) {
    case kWhite:
      return wxColour("WHITE");
    case kBlue:
      return wxColour(66, 135, 193);
    case kGreen:
      return wxColour(0, 177, 89);
    default:
      return wxColour();
  }
}

// One control of the window, in creation order. A default size means the
// size that the toolkit picks for the text; points 0 means the font is left
// at the default.
struct Row {
  // The class name as wxWidgets' runtime type information reports it.
  const char* kind;
  const char* label;
  wxPoint pos;
  wxSize size;
  int points;
  wxFontWeight weight;
  Colour foreground;
  Colour background;
};

constexpr wxFontWeight kNormal = wxFONTWEIGHT_NORMAL;
constexpr wxFontWeight kBold = wxFONTWEIGHT_BOLD;

// The printer choice (index 10) differs with the printers and is checked
// on its own.
const Row kRows[] = {
    {"wxStaticText", "Pellucard Corvelline", {12, 25}, {480, 36}, 20, kBold, kWhite, kBlue},
    {"wxStaticText",
     "Secure desktop and printer client",
     {12, 61},
     {480, 32},
     12,
     kNormal,
     kWhite,
     kBlue},
    {"wxStaticText", "Not Connected", {400, 195}, wxDefaultSize, 8, kNormal, kWhite, kBlue},
    {"wxStaticText", "Not Connected", {400, 325}, wxDefaultSize, 8, kNormal, kWhite, kBlue},
    {"wxTextCtrl", "", {154, 136}, {202, 20}, 0, kNormal, kUnset, kUnset},
    {"wxTextCtrl", "", {154, 162}, {202, 20}, 0, kNormal, kUnset, kUnset},
    {"wxButton", "Connect", {154, 294}, {202, 27}, 0, kNormal, kWhite, kGreen},
    {"wxStaticText", "Pellucard User ID", {38, 136}, wxDefaultSize, 8, kNormal, kUnset, kWhite},
    {"wxStaticText", "Password", {38, 162}, wxDefaultSize, 8, kNormal, kUnset, kWhite},
    {"wxStaticText", "Printer", {38, 194}, wxDefaultSize, 8, kNormal, kUnset, kWhite},
    {"wxChoice", "", {154, 188}, wxDefaultSize, 0, kNormal, kUnset, kUnset},
    {"wxCheckBox",
     "Use legacy desktop connection",
     {152, 248},
     {202, 28},
     8,
     kNormal,
     kUnset,
     kWhite},
    {"wxChoice", "", {154, 220}, {202, 28}, 8, kNormal, kUnset, kUnset},
    {"wxStaticText", "Connection Profile", {38, 224}, wxDefaultSize, 8, kNormal, kUnset, kWhite},
};
// The loop over kRows skips this index, because the choice's contents depend on the print server.
constexpr size_t kPrinterRow = 10;

// Each test gets a fresh fixed-size frame. Its panel's children are gathered in creation order, so
// every index used below relies on kRows matching that order.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // TheApp is shared across tests, so what the previous test recorded is cleared.
    TheApp().toggles.clear();
    TheApp().shutdowns = 0;
    frame = new VaskNxFrame(&TheApp(), "Pellucard Corvelline 3.0.3", {50, 50}, {500, 400},
                            wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX));
    TheApp().frame = frame;
    frame->Show(true);
    // Runs pending events so that layout is complete before anything is measured.
    TheApp().Settle();
    // The frame holds one panel, and the controls are that panel's children.
    ASSERT_EQ(frame->GetChildren().GetCount(), 1u);
    panel = frame->GetChildren().GetFirst()->GetData();
    for (wxWindow* child : panel->GetChildren()) controls.push_back(child);
    // The count must match kRows, or the index lookups below would point at the wrong controls.
    ASSERT_EQ(controls.size(), std::size(kRows));
  }

  void TearDown() override {
    // Skips the close when the app no longer holds a frame, so a window already shut is not closed
    // again.
    if (TheApp().frame) frame->Close(true);
    TheApp().frame = nullptr;
    // Lets the destroyed window go away before the next test builds its own.
    TheApp().Settle();
  }

  template <typename T>
  T* Control(size_t index) {
    // at() throws for an index out of range; the cast yields null when the control is of another
    // type.
    return dynamic_cast<T*>(controls.at(index));
  }
  // Indices follow kRows: 2 and 3 are the desktop and printer statuses, 4 and 5 the user and
  // password fields, 6 the button, 11 the checkbox and 12 the profile choice.
  wxStaticText* DesktopStatus() { return Control<wxStaticText>(2); }
  wxStaticText* PrinterStatus() { return Control<wxStaticText>(3); }
  wxTextCtrl* UserText() { return Control<wxTextCtrl>(4); }
  wxTextCtrl* PasswordText() { return Control<wxTextCtrl>(5); }
  wxButton* ConnectButton() { return Control<wxButton>(6); }
  wxChoice* PrinterChoice() { return Control<wxChoice>(kPrinterRow); }
  wxCheckBox* LegacyCheckBox() { return Control<wxCheckBox>(11); }
  wxChoice* ProfileChoice() { return Control<wxChoice>(12); }

  void ClickConnect() {
    wxCommandEvent click(wxEVT_BUTTON, ConnectButton()->GetId());
    click.SetEventObject(ConnectButton());
    // Delivers the button event straight to the button, so the frame's click handler runs without
    // a real press.
    ConnectButton()->ProcessWindowEvent(click);
  }

  // The controls that Tab visits, in its order.
  std::vector<wxWindow*> TabOrder() {
    std::vector<wxWindow*> order;
    for (wxWindow* control : controls) {
      // Static texts, hidden controls and disabled controls fail this check, which keeps the
      // checkbox and a disabled printer choice out of the order.
      if (control->CanAcceptFocusFromKeyboard()) order.push_back(control);
    }
    return order;
  }

  VaskNxFrame* frame = nullptr;
  wxWindow* panel = nullptr;
  std::vector<wxWindow*> controls;
};

using Window = WindowTest;
using WithCupsPrinters = WindowTest;
using WithoutCupsServer = WindowTest;

TEST_F(Window, ControlsStandInCreationOrderWithTheirLooks) {
  EXPECT_EQ(panel->GetPosition(), wxPoint(0, 0));
  EXPECT_EQ(panel->GetSize(), frame->GetClientSize());
  // Lets Tab move focus between the panel's children.
  EXPECT_TRUE(panel->HasFlag(wxTAB_TRAVERSAL));

  for (size_t i = 0; i < std::size(kRows); ++i) {
    if (i == kPrinterRow) continue;
    const Row& row = kRows[i];
    wxWindow* control = controls[i];
    SCOPED_TRACE(testing::Message() << "control " << i + 1 << " " << row.kind << " " << row.label);
    EXPECT_EQ(wxString(control->GetClassInfo()->GetClassName()), row.kind);
    // Text fields and choices carry no label in kRows, so their labels go unchecked.
    if (!control->IsKindOf(wxCLASSINFO(wxTextCtrl)) && !control->IsKindOf(wxCLASSINFO(wxChoice))) {
      EXPECT_EQ(control->GetLabel(), row.label);
    }
    EXPECT_EQ(control->GetPosition(), row.pos);
    if (row.size == wxDefaultSize) {
      // Sized for its text when made, before its font was set: it holds
      // the text in either font.
      EXPECT_GE(control->GetSize().x, control->GetBestSize().x);
      EXPECT_GE(control->GetSize().y, control->GetBestSize().y);
    } else {
      EXPECT_EQ(control->GetSize(), row.size);
    }
    if (row.points) {
      EXPECT_EQ(control->GetFont().GetPointSize(), row.points);
      EXPECT_EQ(control->GetFont().GetWeight(), row.weight);
      EXPECT_FALSE(control->GetFont().GetUnderlined());
    } else {
      // Points 0 requires the font to equal the control's default.
      EXPECT_EQ(control->GetFont(), control->GetDefaultAttributes().font);
    }
    // True only when a colour was set on the control itself, so a colour that happens to equal the
    // default still counts as set.
    EXPECT_EQ(control->UseForegroundColour(), row.foreground != kUnset);
    if (row.foreground != kUnset) {
      EXPECT_EQ(control->GetForegroundColour(), ToWx(row.foreground));
    }
    EXPECT_EQ(control->UseBackgroundColour(), row.background != kUnset);
    if (row.background != kUnset) {
      EXPECT_EQ(control->GetBackgroundColour(), ToWx(row.background));
    }
  }

  EXPECT_TRUE(UserText()->GetValue().empty());
  EXPECT_TRUE(PasswordText()->HasFlag(wxTE_PASSWORD));
  EXPECT_FALSE(UserText()->HasFlag(wxTE_PASSWORD));
  EXPECT_TRUE(ConnectButton()->IsEnabled());
  EXPECT_FALSE(LegacyCheckBox()->IsShown());
  EXPECT_FALSE(LegacyCheckBox()->GetValue());
  EXPECT_FALSE(frame->UseLegacyConnection());
  ASSERT_EQ(ProfileChoice()->GetCount(), 3u);
  EXPECT_EQ(ProfileChoice()->GetString(0), "Low-bandwidth connection");
  EXPECT_EQ(ProfileChoice()->GetString(1), "Default");
  EXPECT_EQ(ProfileChoice()->GetString(2), "High-speed network");
  // Index 1, "Default", is the initial selection.
  EXPECT_EQ(ProfileChoice()->GetSelection(), 1);
  EXPECT_TRUE(ProfileChoice()->IsEnabled());
}

TEST_F(Window, ProfileGivesTheLinkWord) {
  const std::pair<int, const char*> cases[] = {
      {0, "modem"}, {1, "adsl"}, {2, "wan"}, {wxNOT_FOUND, "adsl"}};
  for (const auto& [selection, word] : cases) {
    ProfileChoice()->SetSelection(selection);
    EXPECT_EQ(frame->GetLink(), word) << "selection " << selection;
  }
}

TEST_F(Window, ProfileCanChangeOnlyWhileTheButtonOffersConnect) {
  // Captured once; the button's state must never change whether the printer choice is enabled.
  const bool printerEnabled = PrinterChoice()->IsEnabled();
  const std::tuple<const char*, bool, bool> cases[] = {
      {"Connecting...", false, false},
      {"Disconnect", true, false},
      {"Connect", true, true},
  };
  for (const auto& [label, enabled, profileEnabled] : cases) {
    SCOPED_TRACE(label);
    frame->SetButtonState(label, enabled);
    EXPECT_EQ(ConnectButton()->GetLabel(), label);
    EXPECT_EQ(ConnectButton()->IsEnabled(), enabled);
    EXPECT_EQ(ProfileChoice()->IsEnabled(), profileEnabled);
    EXPECT_EQ(PrinterChoice()->IsEnabled(), printerEnabled);
    EXPECT_TRUE(UserText()->IsEnabled());
  }
}

TEST_F(Window, StatusTextsFollowTheLengthOfTheirText) {
  frame->SetPrinterStatus("Waiting for file");
  const int waiting = PrinterStatus()->GetSize().x;
  EXPECT_EQ(PrinterStatus()->GetLabel(), "Waiting for file");
  frame->SetPrinterStatus("Downloading");
  const int downloading = PrinterStatus()->GetSize().x;
  frame->SetDesktopStatus("Connected");
  // "Waiting for file" is longer than "Downloading", so a narrower box shows that the label is
  // resized on every change, not only grown.
  EXPECT_GT(waiting, downloading);
  EXPECT_EQ(PrinterStatus()->GetSize(), PrinterStatus()->GetBestSize());
  EXPECT_EQ(DesktopStatus()->GetLabel(), "Connected");
  EXPECT_EQ(DesktopStatus()->GetSize(), DesktopStatus()->GetBestSize());
  EXPECT_EQ(DesktopStatus()->GetPosition(), wxPoint(400, 195));
}

// Too long to fit beside its box's left edge within the window.
const char kLongStatus[] =
    "Printing failed: The printer or class does not exist (kept as "
    "/home/jane/.cache/pellucardclient/user-jane/Quarterly report.txt)";

// Each status text the application shows stands on its blue box of the
// background picture, and the box ends inside the window.
TEST_F(Window, StatusTextsStayOnTheirBoxesInsideTheWindow) {
  const wxImage picture(ResourcePath("/PellucardBackgroundImage.bmp"), wxBITMAP_TYPE_ANY);
  ASSERT_TRUE(picture.IsOk());
  // The last column that lies inside both the window's client area and the picture.
  const int right = std::min(frame->GetClientSize().x, picture.GetWidth()) - 1;
  const auto blue = [&](int x, int y) {
    // Points outside the picture count as not blue.
    if (x < 0 || y < 0 || x >= picture.GetWidth() || y >= picture.GetHeight()) return false;
    return wxColour(picture.GetRed(x, y), picture.GetGreen(x, y), picture.GetBlue(x, y)) ==
           ToWx(kBlue);
  };
  for (const char* text : {"Not Connected", "Connecting...", "Connected", "Waiting for file",
                           "Downloading", "Printing", kLongStatus}) {
    frame->SetDesktopStatus(text);
    frame->SetPrinterStatus(text);
    for (wxStaticText* status : {DesktopStatus(), PrinterStatus()}) {
      const wxRect box = status->GetRect();
      const int middle = box.GetTop() + box.GetHeight() / 2;
      // The pixel just right of the text must still be blue, so the text ends inside its box.
      EXPECT_TRUE(blue(box.GetRight() + 1, middle)) << text << " runs off its box";
      // The window's last column at the same height must not be blue, so the box ends before the
      // edge.
      EXPECT_FALSE(blue(right, middle)) << "the box under " << text << " runs off the window";
    }
  }
}

// A text that does not fit shows whole in the tooltip, "&" included; a
// short one has none.
TEST_F(Window, LongStatusShowsWholeInItsTooltip) {
  const std::pair<const char*, bool> cases[] = {
      {kLongStatus, true}, {"Printing: R&D budget 2027.pdf", true}, {"Connected", false}};
  for (const auto& [text, cut] : cases) {
    SCOPED_TRACE(text);
    frame->SetPrinterStatus(text);
    // GetLabelText strips mnemonic markup, so equality with the raw text means "&" was escaped in
    // the label.
    EXPECT_EQ(PrinterStatus()->GetLabelText(), wxString::FromUTF8(text));
    const wxToolTip* tip = PrinterStatus()->GetToolTip();
    ASSERT_EQ(tip != nullptr, cut);
    if (cut) {
      EXPECT_EQ(tip->GetTip(), wxString::FromUTF8(text));
    }
  }
}

TEST_F(Window, ConnectHandsTheFieldsOnAndShowsConnecting) {
  // Empty fields, and a non-ASCII UTF-8 password containing a space, must reach the app byte for
  // byte.
  const std::pair<const char*, const char*> cases[] = {{"", ""}, {"jane.doe", "p\xC3\xA4ss word"}};
  for (const auto& [user, password] : cases) {
    SCOPED_TRACE(user);
    // The previous iteration's click disabled the button, so it is offered again first.
    frame->SetButtonState("Connect", true);
    TheApp().toggles.clear();
    UserText()->SetValue(wxString::FromUTF8(user));
    PasswordText()->SetValue(wxString::FromUTF8(password));
    ClickConnect();
    ASSERT_EQ(TheApp().toggles.size(), 1u);
    EXPECT_EQ(TheApp().toggles[0].first, user);
    EXPECT_EQ(TheApp().toggles[0].second, password);
    EXPECT_EQ(ConnectButton()->GetLabel(), "Connecting...");
    EXPECT_FALSE(ConnectButton()->IsEnabled());
    EXPECT_FALSE(ProfileChoice()->IsEnabled());
    EXPECT_EQ(DesktopStatus()->GetLabel(), "Connecting...");
    EXPECT_EQ(PrinterStatus()->GetLabel(),
              frame->HasSelectedPrinter() ? "Connecting..." : "Not Connected");
  }
}

TEST_F(Window, SecondCloseRequestStartsNoSecondShutdown) {
  frame->Close(true);
  frame->Close(true);
  // The second close must not start a second shutdown.
  EXPECT_EQ(TheApp().shutdowns, 1);
  TheApp().Settle();
  EXPECT_FALSE(wxTopLevelWindows.Find(frame));
}

// Without app.frame, a desktop end and a printer status are dropped and change nothing. Once the
// frame is restored, the same two events take effect.
TEST_F(Window, EventsAfterTheWindowIsGoneAreDropped) {
  auto* desktop = new VaskNxProcess(&TheApp(), EVT_DESKTOP_END);
  TheApp().desktopProcess = desktop;
  frame->SetDesktopStatus("Connected");

  TheApp().frame = nullptr;
  // Calls the end handler directly, as if the desktop process had exited.
  desktop->OnTerminate(1, 0);
  wxQueueEvent(&TheApp(), MakeThreadEvent(EVT_PRINTER_STATUS, std::string("Downloading")));
  TheApp().Settle();
  EXPECT_EQ(TheApp().desktopProcess, desktop);
  EXPECT_EQ(PrinterStatus()->GetLabel(), "Not Connected");

  TheApp().frame = frame;
  desktop->OnTerminate(1, 0);
  wxQueueEvent(&TheApp(), MakeThreadEvent(EVT_PRINTER_STATUS, std::string("Downloading")));
  TheApp().Settle();
  EXPECT_EQ(TheApp().desktopProcess, nullptr);
  EXPECT_EQ(DesktopStatus()->GetLabel(), "Not Connected");
  EXPECT_EQ(PrinterStatus()->GetLabel(), "Downloading");
}

TEST_F(Window, DefaultIsSelectedOnlyWhenListedInTheSameCase) {
  const wxArrayString names = wxSplit("Alpha,Beta", ',');
  const std::pair<const char*, int> cases[] = {
      {"Beta", 1}, {"beta", wxNOT_FOUND}, {"", wxNOT_FOUND}, {"Gamma", wxNOT_FOUND}};
  for (const auto& [defaultName, selection] : cases) {
    SCOPED_TRACE(defaultName);
    // The listed printers are read when the frame is built, then reset so that later frames see
    // the real server again.
    TheApp().printers.emplace(defaultName, names);
    auto* other = new VaskNxFrame(&TheApp(), "other", {50, 50}, {500, 400}, wxDEFAULT_FRAME_STYLE);
    TheApp().printers.reset();
    // Points the app at the new frame while it is checked; the original is restored after the
    // close.
    TheApp().frame = other;
    auto* choice = dynamic_cast<wxChoice*>(
        other->GetChildren().GetFirst()->GetData()->GetChildren()[kPrinterRow]);
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->GetCount(), 2u);
    // The default is selected only on an exact, case-sensitive match; an empty or unlisted default
    // selects nothing.
    EXPECT_EQ(choice->GetSelection(), selection);
    EXPECT_EQ(other->HasSelectedPrinter(), selection != wxNOT_FOUND);
    other->Close(true);
    TheApp().frame = frame;
  }
}

TEST_F(WithCupsPrinters, ChoiceListsTheQueuesWithTheDefaultSelected) {
  wxChoice* choice = PrinterChoice();
  ASSERT_EQ(choice->GetCount(), 2u);
  EXPECT_EQ(choice->GetString(0), "Office_Laser");
  EXPECT_EQ(choice->GetString(1), "Reception_PDF");
  EXPECT_EQ(choice->GetSelection(), 1);
  EXPECT_TRUE(choice->IsEnabled());
  EXPECT_EQ(choice->GetSize(), wxSize(202, 28));
  EXPECT_EQ(choice->GetFont().GetPointSize(), 8);
  EXPECT_EQ(frame->GetSelectedPrinter(), "Reception_PDF");
  EXPECT_TRUE(frame->HasSelectedPrinter());

  // Clearing the selection leaves no selected printer.
  choice->SetSelection(wxNOT_FOUND);
  EXPECT_EQ(frame->GetSelectedPrinter(), "");
  EXPECT_FALSE(frame->HasSelectedPrinter());
}

TEST_F(WithCupsPrinters, TabVisitsFieldsButtonAndBothChoices) {
  EXPECT_EQ(TabOrder(), (std::vector<wxWindow*>{UserText(), PasswordText(), ConnectButton(),
                                                PrinterChoice(), ProfileChoice()}));
}

TEST_F(WithoutCupsServer, ChoiceIsEmptyDisabledAndWider) {
  wxChoice* choice = PrinterChoice();
  EXPECT_EQ(choice->GetCount(), 0u);
  EXPECT_FALSE(choice->IsEnabled());
  // 212 wide without printers, against 202 with them, and in the default font.
  EXPECT_EQ(choice->GetSize(), wxSize(212, 28));
  EXPECT_EQ(choice->GetFont(), choice->GetDefaultAttributes().font);
  EXPECT_EQ(frame->GetSelectedPrinter(), "");
  EXPECT_FALSE(frame->HasSelectedPrinter());
  EXPECT_EQ(TabOrder(),
            (std::vector<wxWindow*>{UserText(), PasswordText(), ConnectButton(), ProfileChoice()}));

  // With no printer selected, a connect leaves the printer status at "Not Connected".
  ClickConnect();
  EXPECT_EQ(PrinterStatus()->GetLabel(), "Not Connected");
}

}  // namespace
