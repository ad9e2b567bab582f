// The local clipboard towards the server: polled once per event-loop pass.
#pragma once

#include "viewer_session.h"

// Sends the clipboard's text when it changed since the last poll and the
// clipboard-to-server option is set. A clipboard SDL cannot read aborts.
void pollClipboard(ViewerSession& session);
