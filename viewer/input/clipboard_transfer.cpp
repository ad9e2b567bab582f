/*
 * Reads the local X clipboard as UTF-8 through a hidden window of its own. The constructor asks
 * the owner to convert the selection. Take is fed X events and yields a result once the text is
 * complete. Deadline and Expire let the caller give up on an owner that is slow to answer. A
 * direct answer is read from the window's property at once. An INCR answer turns the transfer into
 * a series of parts, each received by deleting the property and waiting for its next value. The
 * stage moves from Asked to InParts, or to Late.
 */
#include "clipboard_transfer.h"

#include <X11/Xatom.h>

#include <algorithm>

namespace {

using Outcome = LocalClipboardRead::Outcome;

// A large property is read in pieces of this many 32-bit units, so that
// Xlib's copy of a piece is all that is held besides the text.
constexpr long kPieceUnits = 1 << 18;

}  // namespace

ClipboardTransfer::ClipboardTransfer(Display* display, const ClipboardAtoms& atoms,
                                     std::size_t maxBytes, Clock::time_point now)
    : d_(display),
      atoms_(atoms),
      maxBytes_(maxBytes),
      window_(XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0)),
      partDeadline_(now + kPartLimit) {
  // Property changes must be selected so that the parts of an INCR transfer arrive as
  // PropertyNotify events.
  XSelectInput(d_, window_, PropertyChangeMask);
  XConvertSelection(d_, atoms_.clipboard, atoms_.utf8, atoms_.property, window_, CurrentTime);
  XFlush(d_);
}

ClipboardTransfer::~ClipboardTransfer() {
  XDestroyWindow(d_, window_);
  XFlush(d_);
}

std::optional<LocalClipboardRead> ClipboardTransfer::Take(const XEvent& e, Clock::time_point now) {
  if (stage_ != Stage::InParts) {
    // Outside InParts, both Asked and Late still accept the owner's answer, so a late answer is
    // read as usual.
    if (e.type == SelectionNotify && e.xselection.requestor == window_) return answered(e, now);
    return std::nullopt;
  }
  if (e.type == PropertyNotify && e.xproperty.window == window_ &&
      e.xproperty.atom == atoms_.property && e.xproperty.state == PropertyNewValue) {
    return nextPart(now);
  }
  return std::nullopt;
}

std::optional<ClipboardTransfer::Clock::time_point> ClipboardTransfer::Deadline() const {
  switch (stage_) {
    case Stage::Asked:
      // While asked, only the part limit applies. In parts, whichever comes first of the limit per
      // part and the limit for the whole text applies.
      return partDeadline_;
    case Stage::Late:
      return std::nullopt;
    case Stage::InParts:
      return std::min(partDeadline_, wholeDeadline_);
  }
  return std::nullopt;
}

bool ClipboardTransfer::Expire() {
  // An expiry during the parts returns true. Otherwise the transfer turns Late, which has no
  // deadline and still waits for its answer.
  if (stage_ == Stage::InParts) return true;
  stage_ = Stage::Late;
  return false;
}

std::optional<LocalClipboardRead> ClipboardTransfer::answered(const XEvent& e,
                                                              Clock::time_point now) {
  // A property of None means that the owner refused to convert the selection.
  if (e.xselection.property == None) return LocalClipboardRead{};  // no text offered
  Atom type = None;
  const std::size_t size = propertySize(type);
  if (type == atoms_.incr) {
    // Deleting the property asks for the first part.
    XDeleteProperty(d_, window_, atoms_.property);
    XFlush(d_);
    stage_ = Stage::InParts;
    partDeadline_ = now + kPartLimit;
    // The whole-text deadline is set once here; each part only moves the part deadline.
    wholeDeadline_ = now + kWholeLimit;
    return std::nullopt;
  }
  // With maxBytes 1000, a property of 1001 bytes is TooLarge and is left unread.
  if (size > maxBytes_) return LocalClipboardRead{Outcome::TooLarge, {}};
  return LocalClipboardRead{Outcome::Text, readProperty(size)};
}

// Each new value of the property is the next part, an empty one ends the
// text. A text beyond maxBytes is still drained, unread, so that its owner
// finishes and serves others.
std::optional<LocalClipboardRead> ClipboardTransfer::nextPart(Clock::time_point now) {
  Atom type = None;
  const std::size_t size = propertySize(type);
  if (size == 0) {
    if (tooLarge_) return LocalClipboardRead{Outcome::TooLarge, {}};
    return LocalClipboardRead{Outcome::Text, std::move(text_)};
  }
  // The flag sticks. With maxBytes 100 and 80 bytes held, a 30-byte part makes 110 and frees the
  // text, and every later part is skipped.
  tooLarge_ = tooLarge_ || text_.size() + size > maxBytes_;
  if (tooLarge_) {
    std::string().swap(text_);
  } else {
    text_ += readProperty(size);
  }
  // Deleting the property asks the owner for the next part.
  XDeleteProperty(d_, window_, atoms_.property);
  XFlush(d_);
  partDeadline_ = now + kPartLimit;
  return std::nullopt;
}

std::size_t ClipboardTransfer::propertySize(Atom& type) {
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // Reading zero units returns no data, but `after` gives the whole length, which for 8-bit data
  // is in bytes.
  if (XGetWindowProperty(d_, window_, atoms_.property, 0, 0, False, AnyPropertyType, &type, &format,
                         &items, &after, &data) != Success) {
    return 0;
  }
  if (data) XFree(data);
  // Data that is not 8-bit counts as empty. In nextPart, such a part ends the text.
  return format == 8 ? after : 0;
}

std::string ClipboardTransfer::readProperty(std::size_t size) {
  std::string bytes;
  bytes.reserve(size);
  while (bytes.size() < size) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // Offsets are in 32-bit units. Each full piece is 4 x kPieceUnits bytes, so bytes.size() is a
    // multiple of 4 here.
    const long offset = static_cast<long>(bytes.size() / 4);
    if (XGetWindowProperty(d_, window_, atoms_.property, offset, kPieceUnits, False,
                           AnyPropertyType, &type, &format, &items, &after, &data) != Success) {
      break;
    }
    if (data && format == 8) bytes.append(reinterpret_cast<const char*>(data), items);
    if (data) XFree(data);
    // A 2,000,000-byte text takes two reads: 1,048,576 bytes with 951,424 left after them, then
    // the rest with none left.
    if (format != 8 || items == 0 || after == 0) break;
  }
  // The result is cut back to the size found earlier if the property grew in between.
  bytes.resize(std::min(bytes.size(), size));
  return bytes;
}
