// The error watch: the first error of the connection ends the session.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "vncclient/client.h"

class ErrorWatch {
 public:
  // Starts the watch's task: it waits for the reader's error, shows it in an
  // error box unless it is an ordinary end of the stream, then ends the
  // session as a close of the window does, with status 0.
  explicit ErrorWatch(std::shared_ptr<vncclient::ErrorChannel> errors);
  ~ErrorWatch();  // stops it
  ErrorWatch(const ErrorWatch&) = delete;
  ErrorWatch& operator=(const ErrorWatch&) = delete;

  // Window's thread, as the session ends: no box is shown from now on, a
  // box that is up is ended, and the task is joined.
  void Stop();

 private:
  void run();
  bool mayShowBox();
  // False when Stop ended the box: the session is ending already.
  bool boxClosedByUser();

  std::shared_ptr<vncclient::ErrorChannel> errors_;
  std::mutex mu_;
  bool stopping_ = false;
  bool showingBox_ = false;
  std::condition_variable boxGone_;
  std::thread task_;
};
