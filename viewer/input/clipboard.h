// The clipboard between the window's display and the server, on the window's
// thread: the local one polled once per event-loop pass, the server's put
// there when the dispatcher hands it over.
#pragma once

#include "viewer_session.h"

// Sends the local clipboard's text when it changed since the last poll and
// the clipboard-to-server option is set. A text that cannot be read, or is
// too large, is no change.
void pollClipboard(ViewerSession& session);

// Puts the server's newest text on the local clipboard, where it counts as
// seen: it is not sent back. A text that the clipboard cannot take is left
// out.
void takeServerClipboard(ViewerSession& session);
