// A small blocking queue between tasks, with a fixed capacity. Capacity 0 is
// a rendezvous: Put returns only once a receiver has taken the value.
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

  void Put(T value) {
    std::unique_lock lock(mu_);
    notFull_.wait(lock, [&] { return items_.size() < room(); });
    items_.push_back(std::move(value));
    const unsigned long long ticket = ++pushed_;
    if (capacity_ == 0) {
      notEmpty_.notify_one();
      // Wait until our value has been taken.
      taken_.wait(lock, [&] { return takenCount_ >= ticket; });
      return;
    }
    // Woken outside the lock, the taker does not wait for it at once.
    lock.unlock();
    notEmpty_.notify_one();
  }

  T Take() {
    std::unique_lock lock(mu_);
    ++waitingTakers_;
    if (capacity_ == 0) notFull_.notify_one();
    notEmpty_.wait(lock, [&] { return !items_.empty(); });
    return takeAndWake(lock);
  }

  // Take with a bound on the wait: nothing when no value came in time.
  std::optional<T> TryTake(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    ++waitingTakers_;
    if (capacity_ == 0) notFull_.notify_one();
    if (!notEmpty_.wait_for(lock, timeout, [&] { return !items_.empty(); })) {
      --waitingTakers_;
      return std::nullopt;
    }
    return takeAndWake(lock);
  }

 private:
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
  unsigned long long pushed_ = 0;
  unsigned long long takenCount_ = 0;
};

}  // namespace vncclient
