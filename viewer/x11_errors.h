// X11 errors must not end the viewer.
#pragma once

// Xlib's default handler ends the process with status 1 at any error the X
// server reports, though each one fails only its own request: a wakeup sent
// to a window that is being destroyed, a clipboard text sent to a requestor
// that has gone, a request too large. This handler lets them pass, and with
// `debug` says which on standard output. Call it before SDL_Init, which
// keeps it as the handler behind its own.
void liveThroughXErrors(bool debug);
