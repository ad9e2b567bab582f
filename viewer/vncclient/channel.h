// A small blocking queue between tasks, with a fixed capacity. Capacity 0 is
// a rendezvous: Put returns only once a receiver has taken the value. Close
// ends every wait, so that the tasks on either side can be joined.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace vncclient {

template <class T>
class Channel {
 public:
  explicit Channel(size_t capacity) : capacity_(capacity) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Once the channel is closed the value is dropped.
  void Put(T value) {
    std::unique_lock lock(mu_);
    notFull_.wait(lock, [&] { return closed_ || items_.size() < room(); });
    if (closed_) return;
    items_.push_back(std::move(value));
    const unsigned long long ticket = ++pushed_;
    if (capacity_ == 0) {
      notEmpty_.notify_one();
      // Wait until our value has been taken.
      taken_.wait(lock, [&] { return closed_ || takenCount_ >= ticket; });
      return;
    }
    // Woken outside the lock, the taker does not wait for it at once.
    lock.unlock();
    notEmpty_.notify_one();
  }

  // The oldest value; an empty value once the channel is closed and empty.
  T Take() {
    std::optional<T> value = takeWithin(std::nullopt);
    return value ? std::move(*value) : T{};
  }

  // The oldest value; nothing once the channel is closed and empty.
  std::optional<T> TakeUnlessClosed() { return takeWithin(std::nullopt); }

  // Take with a bound on the wait: nothing when no value came in time or the
  // channel is closed and empty.
  std::optional<T> TryTake(std::chrono::milliseconds timeout) { return takeWithin(timeout); }

  // Every wait ends, now and later; what is queued can still be taken.
  void Close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    notFull_.notify_all();
    notEmpty_.notify_all();
    taken_.notify_all();
  }

 private:
  std::optional<T> takeWithin(std::optional<std::chrono::milliseconds> timeout) {
    std::unique_lock lock(mu_);
    ++waitingTakers_;
    if (capacity_ == 0) notFull_.notify_one();
    const auto ready = [&] { return closed_ || !items_.empty(); };
    if (timeout) {
      notEmpty_.wait_for(lock, *timeout, ready);
    } else {
      notEmpty_.wait(lock, ready);
    }
    if (items_.empty()) {
      --waitingTakers_;
      return std::nullopt;
    }
    return takeAndWake(lock);
  }

  // A parked taker makes room only in a rendezvous; a queue with a capacity
  // never holds more than that, whoever waits.
  size_t room() const { return capacity_ == 0 ? waitingTakers_ : capacity_; }

  // The putters are woken once the lock is free, so that they do not wait
  // for it at once.
  T takeAndWake(std::unique_lock<std::mutex>& lock) {
    --waitingTakers_;
    T value = std::move(items_.front());
    items_.pop_front();
    ++takenCount_;
    lock.unlock();
    taken_.notify_all();
    notFull_.notify_one();
    return value;
  }

  const size_t capacity_;
  std::mutex mu_;
  std::condition_variable notFull_, notEmpty_, taken_;
  std::deque<T> items_;
  size_t waitingTakers_ = 0;
  bool closed_ = false;
  unsigned long long pushed_ = 0;
  unsigned long long takenCount_ = 0;
};

}  // namespace vncclient
