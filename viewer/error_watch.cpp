#include "error_watch.h"

#include <SDL.h>

#include "bridge/ws_proxy.h"
#include "error_box.h"
#include "readable_text.h"
#include "task_sdl_calls.h"

ErrorWatch::ErrorWatch(std::shared_ptr<vncclient::ErrorChannel> errors)
    : errors_(std::move(errors)), task_([this] { run(); }) {}

void ErrorWatch::run() {
  auto error = errors_->TakeUnlessClosed();
  if (!error) return;
  *error = withLinkCause(*error);
  if (error->kind != vncclient::ErrorKind::EndOfStream) {
    if (!mayShowBox()) return;
    showErrorBox(readableText(error->text));
    std::lock_guard lock(mu_);
    showingBox_ = false;
  }
  callSdlFromTask([] {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  });
}

bool ErrorWatch::mayShowBox() {
  std::lock_guard lock(mu_);
  showingBox_ = !stopping_;
  return showingBox_;
}

ErrorWatch::~ErrorWatch() { Stop(); }

void ErrorWatch::Stop() {
  bool boxUp = false;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    boxUp = showingBox_;
  }
  errors_->Close();
  if (!task_.joinable()) return;
  if (boxUp) {
    task_.detach();
  } else {
    task_.join();
  }
}
