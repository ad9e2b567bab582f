/*
 * Handles the main thread's window events and draws decoded updates as they arrive. runEventLoop
 * blocks in SDL_WaitEvent, then drains the queue through handleEvent. Each event goes to its input
 * handler, and the custom events for an update or a clipboard hand-over go to their own handlers.
 */
#include "event_loop.h"

#include "draw/render.h"
#include "input/clipboard.h"
#include "input/keyboard.h"
#include "input/pointer.h"
#include "input/window_events.h"

namespace {

void drawNextUpdate(ViewerSession& session) {
  std::vector<std::unique_ptr<vncclient::FramebufferUpdateMessage>> updates;
  // An update event draws exactly one update from the queue.
  updates.push_back(session.updates->Take());
  vncclient::Status drawn = Render(*session.picture, updates);
  // The picture is shown even when drawing failed, so the rectangles drawn before the failure
  // appear.
  session.picture->Show();
  // The error goes to the connection, which deals with it away from this loop.
  if (!drawn) session.conn->ReportError(drawn.error());
}

}  // namespace

void handleEvent(ViewerSession& session, const SDL_Event& event, bool& running) {
  switch (event.type) {
    case SDL_QUIT:
      running = false;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      onKey(session, event.key);
      break;
    case SDL_SYSWMEVENT:
      onWindowSystemEvent(session, *event.syswm.msg);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      onMouseButton(session, event.button);
      break;
    case SDL_MOUSEMOTION:
      onMouseMotion(session);
      break;
    case SDL_MOUSEWHEEL:
      onMouseWheel(session, event.wheel);
      break;
    case SDL_WINDOWEVENT:
      onWindowEvent(session, event.window);
      break;
    default:
      // Update and clipboard events are custom event types and cannot be switch cases, so each is
      // tested in turn.
      if (isUpdateEvent(event)) drawNextUpdate(session);
      if (isClipboardEvent(event)) takeServerClipboard(session);
      if (isLocalClipboardEvent(event)) takeLocalClipboard(session);
      break;
  }
}

void runEventLoop(ViewerSession& session) {
  bool running = true;
  while (running) {
    // The clipboard is polled once per pass, before the thread blocks for the next event.
    pollClipboard(session);
    SDL_Event event;
    // A failed wait just starts a new pass.
    if (!SDL_WaitEvent(&event)) continue;
    // The inner loop drains all queued events, so the events behind SDL_QUIT are still handled
    // before the loop ends.
    do {
      handleEvent(session, event, running);
    } while (SDL_PollEvent(&event));
  }
}
