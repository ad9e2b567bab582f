// Desktop full-screen mode, switched at start and by Alt+Return.
#pragma once

#include "viewer_session.h"

// A window manager carries out SDL's request. On a bare X display nothing
// would: there the window is laid over the whole display by hand, and back
// where it was, and the server is asked for the size it then has.
void setFullScreen(ViewerSession& session, bool on);
