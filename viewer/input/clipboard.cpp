#include "clipboard.h"

#include "throw_error.h"

void pollClipboard(ViewerSession& session) {
  // Without the option nothing would leave the viewer, so the clipboard owner
  // is not asked at all.
  if (!session.options.clipboardToServer) return;
  char* raw = SDL_GetClipboardText();
  if (!raw) throwError(vncclient::Err(SDL_GetError()));
  std::string text(raw);
  SDL_free(raw);
  if (text == session.lastClipboard) return;
  // A text beyond Latin-1 is refused by CutText; it is not retried.
  (void)session.conn->CutText(text);
  session.lastClipboard = std::move(text);
}
