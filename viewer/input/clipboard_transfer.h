// One conversion of the X clipboard to text, driven by the events of the
// reader's X connection, so that the reader never waits on the owner: the
// owner's answer, then, for a text in parts (X's INCR), each part. It asks
// into a window made for it, so that nothing left of an earlier transfer that
// broke off can be taken for it.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "input/clipboard_x11.h"

struct ClipboardAtoms {
  Atom clipboard = 0, utf8 = 0, incr = 0, property = 0;
};

class ClipboardTransfer {
 public:
  using Clock = std::chrono::steady_clock;
  // How long the owner may take over each answer, and over a whole text.
  static constexpr auto kPartLimit = std::chrono::seconds(3);
  static constexpr auto kWholeLimit = std::chrono::seconds(10);

  // Asks the clipboard's owner for its text as UTF-8; reads at most maxBytes.
  ClipboardTransfer(Display* display, const ClipboardAtoms& atoms, std::size_t maxBytes,
                    Clock::time_point now);
  ~ClipboardTransfer();
  ClipboardTransfer(const ClipboardTransfer&) = delete;
  ClipboardTransfer& operator=(const ClipboardTransfer&) = delete;

  // Takes an event of the connection; the outcome once the transfer is over.
  std::optional<LocalClipboardRead> Take(const XEvent& event, Clock::time_point now);
  // When the owner's time is up; none while nothing is being waited for.
  std::optional<Clock::time_point> Deadline() const;
  // The owner's time is up. A text in parts has failed; the first answer
  // is still taken when it comes late. True when the transfer has failed.
  bool Expire();

 private:
  enum class Stage { Asked, Late, InParts };

  std::optional<LocalClipboardRead> answered(const XEvent& event, Clock::time_point now);
  std::optional<LocalClipboardRead> nextPart(Clock::time_point now);
  // The property's size in bytes, without reading it; 0 for a format other
  // than bytes.
  std::size_t propertySize(Atom& type);
  std::string readProperty(std::size_t size);

  Display* d_;
  const ClipboardAtoms atoms_;
  const std::size_t maxBytes_;
  Window window_;
  Stage stage_ = Stage::Asked;
  Clock::time_point partDeadline_, wholeDeadline_;
  std::string text_;
  bool tooLarge_ = false;
};
