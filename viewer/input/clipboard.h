// The clipboard between the window's display and the server, on the window's
// thread: the local one handed over by its reader (polled once per pass off
// X), the server's put there when the dispatcher hands it over.
#pragma once

#include "viewer_session.h"

// With the clipboard-to-server option: starts reading the local clipboard
// away from the window's thread, where X allows it.
void startLocalClipboard(ViewerSession& session);
// Ends and joins the reader; call it on every way out.
void stopLocalClipboard(ViewerSession& session);

// Off X, with the clipboard-to-server option: reads the local clipboard
// through SDL and sends it when it changed. A text that cannot be read is no
// change.
void pollClipboard(ViewerSession& session);

// Sends the local text that the reader handed over, when it is not the one
// seen last.
void takeLocalClipboard(ViewerSession& session);

// Puts the server's newest text on the local clipboard, where it counts as
// seen: it is not sent back. A text that the clipboard cannot take is left
// out.
void takeServerClipboard(ViewerSession& session);
