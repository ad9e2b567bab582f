#include "error_watch.h"

#include "bridge/ws_proxy.h"
#include "error_box.h"
#include "readable_text.h"
#include "task_sdl_calls.h"

using namespace std::chrono_literals;

ErrorWatch::ErrorWatch(std::shared_ptr<vncclient::ErrorChannel> errors)
    : errors_(std::move(errors)), task_([this] { run(); }) {}

void ErrorWatch::run() {
  auto error = errors_->TakeUnlessClosed();
  if (!error) return;
  *error = withLinkCause(*error);
  if (error->kind != vncclient::ErrorKind::EndOfStream) {
    if (!mayShowBox()) return;
    showErrorBox(readableText(error->text));
    if (!boxClosedByUser()) return;
  }
  quitFromTask();
}

bool ErrorWatch::mayShowBox() {
  std::lock_guard lock(mu_);
  showingBox_ = !stopping_;
  return showingBox_;
}

bool ErrorWatch::boxClosedByUser() {
  std::lock_guard lock(mu_);
  showingBox_ = false;
  boxGone_.notify_all();
  return !stopping_;
}

ErrorWatch::~ErrorWatch() { Stop(); }

void ErrorWatch::Stop() {
  {
    std::unique_lock lock(mu_);
    stopping_ = true;
    // The box may not be up yet, or its call may still be on its way to the
    // child that shows it: ended again until the call has returned.
    while (showingBox_) {
      lock.unlock();
      endErrorBoxes();
      lock.lock();
      boxGone_.wait_for(lock, 10ms, [this] { return !showingBox_; });
    }
  }
  errors_->Close();
  if (task_.joinable()) task_.join();
}
