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

LocalClipboardRead readLocalClipboard(ViewerSession& session) {
  ClipboardState& state = session.clipboard;
  if (!state.readerTried) {
    state.readerTried = true;
    state.reader = X11Clipboard::Open(session.window);
  }
  if (state.reader) return state.reader->Read(state.own, kMaxText);
  return readWithSdl();
}

}  // namespace

void pollClipboard(ViewerSession& session) {
  // Without the option nothing would leave the viewer, so the clipboard owner
  // is not asked at all.
  if (!session.options.clipboardToServer) return;
  LocalClipboardRead read = readLocalClipboard(session);
  switch (read.outcome) {
    case Outcome::Unchanged:
      return;
    case Outcome::TooLarge:
      debugLine("Local clipboard not sent: more than %zu bytes\n", kMaxText);
      return;
    case Outcome::Failed:
      debugLine("Local clipboard not read: its owner did not answer\n");
      return;
    case Outcome::Text:
      break;
  }
  if (read.text == session.clipboard.last) return;
  // A text beyond Latin-1 is refused by CutText; it is not retried.
  (void)session.conn->CutText(withLfLineEnds(read.text));
  session.clipboard.last = std::move(read.text);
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
  session.clipboard.own = x11ClipboardOwner(session.window);
  session.clipboard.last = std::move(text);
}
