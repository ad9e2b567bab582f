// Errors as values: every fallible operation of the viewer returns a Result.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vncclient {

// What failed, for callers that decide by it: the peer's stream ended, the
// data or the peer broke the rules, the system's input or output failed, or
// the peer made no progress within a bound.
enum class ErrorKind { Protocol, EndOfStream, IO, Timeout };

// Error carries the text that the user or the caller sees, and its kind.
struct Error {
  std::string text;
  ErrorKind kind = ErrorKind::Protocol;
};

inline Error Err(std::string text, ErrorKind kind = ErrorKind::Protocol) {
  return Error{std::move(text), kind};
}

// Wrap puts a context in front of a cause: "context: cause", of the cause's
// kind.
inline Error Wrap(const std::string& context, const Error& cause) {
  return Error{context + ": " + cause.text, cause.kind};
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  T& value() & { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const T& value() const& { return std::get<0>(v_); }
  T& operator*() & { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : ok_(false), error_(std::move(error)) {}

  bool has_value() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Error& error() const { return error_; }

 private:
  bool ok_ = true;
  Error error_;
};

using Status = Result<void>;

}  // namespace vncclient
