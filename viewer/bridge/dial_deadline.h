// The time limit of a WebSocket dial: every step (connect, proxy answer, TLS
// and WebSocket handshakes) runs asynchronously on the bridge's io_context
// until it completes or the deadline passes.
#pragma once

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

class DialDeadline {
 public:
  DialDeadline(boost::asio::io_context& io, std::chrono::milliseconds limit)
      : io_(io), limit_(limit), end_(std::chrono::steady_clock::now() + limit) {}

  // Starts the step with a handler to call once, then runs io until the step
  // has called it. When the deadline passes first, cancel (closing the
  // connection) ends the step, and the result is timed_out.
  template <class Start>
  boost::system::error_code Run(Start start, const std::function<void()>& cancel) {
    std::optional<boost::system::error_code> result;
    start([&result](boost::system::error_code ec, auto&&...) { result = ec; });
    io_.restart();
    while (!result && std::chrono::steady_clock::now() < end_ && !io_.stopped()) {
      io_.run_one_until(end_);
    }
    if (!result) {
      cancel();
      io_.restart();
      while (!result && io_.run_one() > 0) {
      }
      result = boost::asio::error::timed_out;
    }
    io_.restart();  // io may have run out of work; the bridge runs it next
    return *result;
  }

  // The text of a step's failure; its own when the step ran out of time.
  std::string Failure(const boost::system::error_code& ec) const {
    if (ec != boost::asio::error::timed_out) return ec.message();
    return "timed out after " + std::to_string(limit_.count()) + " ms";
  }

 private:
  boost::asio::io_context& io_;
  std::chrono::milliseconds limit_;
  std::chrono::steady_clock::time_point end_;
};
