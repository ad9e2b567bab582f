#include "clipboard.h"

#include <cstdio>

#include "input/clipboard_text.h"
#include "throw_error.h"
#include "vncclient/protocol_limits.h"

namespace {

using Outcome = LocalClipboardRead::Outcome;

// The longest text read either way.
constexpr std::size_t kMaxText = vncclient::kMaxCutTextLength;

template <class... Args>
void debugLine(const char* format, Args... args) {
  if (!showErrors) return;
  std::printf(format, args...);
  std::fflush(stdout);
}

// Off X only SDL can read the clipboard: an empty text is no change while
// SDL says that the clipboard holds one.
LocalClipboardRead readWithSdl() {
  char* raw = SDL_GetClipboardText();
  if (!raw) return {Outcome::Failed, {}};
  std::string text(raw);
  SDL_free(raw);
  if (text.empty() && SDL_HasClipboardText()) return {Outcome::Failed, {}};
  return {Outcome::Text, std::move(text)};
}

void sendIfNew(ViewerSession& session, std::string text) {
  if (text == session.clipboard.last) return;
  (void)session.conn->CutText(withLfLineEnds(text));
  session.clipboard.last = std::move(text);
}

// Says with -debug why a read gave no text; true when it gave one.
bool gaveText(const LocalClipboardRead& read) {
  switch (read.outcome) {
    case Outcome::TooLarge:
      debugLine("Local clipboard not sent: more than %zu bytes\n", kMaxText);
      return false;
    case Outcome::Failed:
      debugLine("Local clipboard not read: its owner did not answer\n");
      return false;
    case Outcome::Text:
      return true;
  }
  return false;
}

}  // namespace

void startLocalClipboard(ViewerSession& session) {
  // Without the option nothing would leave the viewer, so the clipboard owner
  // is not asked at all.
  if (!session.options.clipboardToServer) return;
  session.clipboard.reader = X11Clipboard::Start(
      session.window, kMaxText, [handover = session.clipboard.read](LocalClipboardRead read) {
        if (gaveText(read)) handover->Put(std::move(read.text));
      });
}

void stopLocalClipboard(ViewerSession& session) { session.clipboard.reader.reset(); }

void pollClipboard(ViewerSession& session) {
  if (!session.options.clipboardToServer || session.clipboard.reader) return;
  LocalClipboardRead read = readWithSdl();
  if (gaveText(read)) sendIfNew(session, std::move(read.text));
}

void takeLocalClipboard(ViewerSession& session) {
  std::optional<std::string> text = session.clipboard.read->Take();
  if (text) sendIfNew(session, std::move(*text));
}

void takeServerClipboard(ViewerSession& session) {
  if (!session.serverClipboard) return;
  std::optional<std::string> latin1 = session.serverClipboard->Take();
  if (!latin1) return;
  std::string text = latin1ToUtf8(*latin1);
  // A larger one would end in an X error instead.
  const std::optional<std::size_t> limit = x11ClipboardLimit(session.window);
  if (limit && text.size() > *limit) {
    debugLine("Server clipboard not put on the local one: %zu bytes, at most %zu fit\n",
              text.size(), *limit);
    return;
  }
  if (SDL_SetClipboardText(text.c_str()) != 0) {
    debugLine("Server clipboard not put on the local one: %s\n", SDL_GetError());
    return;
  }
  if (session.clipboard.reader) session.clipboard.reader->SetOwn(x11ClipboardOwner(session.window));
  session.clipboard.last = std::move(text);
}
