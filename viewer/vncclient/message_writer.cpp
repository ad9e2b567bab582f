/*
 * Callers queue messages under one mutex. When nothing waits and nothing is being written, the
 * caller sends what the socket takes without blocking, and any rest goes to the front of the
 * queue. Otherwise the entry is appended, and the task swaps out the whole queue and writes it as
 * one batch. Sequence numbers and writtenSeq_ let Write and Drain wait for progress. The first
 * failure stays in failure_, empties the queue and wakes every waiter.
 */
#include "vncclient/message_writer.h"

namespace vncclient {
namespace {

constexpr const char* kStoppedReading = "the server has stopped reading";
// Small messages go out together up to this; a larger one is written on its
// own rather than copied.
constexpr size_t kMostJoinedBytes = 4096;

}  // namespace

// task_ is the last member, so the thread starts only after every other member has been
// initialised.
MessageWriter::MessageWriter(NetConn& conn) : conn_(conn), task_([this] { run(); }) {}

// Closed ends run's wait; with the connection closed, any batch still queued fails at once, so the
// join returns.
MessageWriter::~MessageWriter() {
  Closed();
  Join();
}

Status MessageWriter::Queue(std::vector<uint8_t> message) {
  std::unique_lock lock(mu_);
  return queueLocked(lock, std::move(message), Kind::Plain, nullptr);
}

Status MessageWriter::QueuePointer(std::vector<uint8_t> message, uint8_t buttons) {
  std::unique_lock lock(mu_);
  // The first pointer message compares against an empty lastButtons_, so it counts as a button
  // change, not a motion.
  const bool motion = lastButtons_ == buttons;
  lastButtons_ = buttons;
  // Only the newest waiting entry is replaced, and only when it is itself a motion, so no press or
  // release is overtaken; the entry keeps its seq.
  if (motion && !failure_ && !closed_ && !queue_.empty() && queue_.back().kind == Kind::Motion) {
    queue_.back().bytes = std::move(message);  // the same length: the bound holds
    return {};
  }
  return queueLocked(lock, std::move(message), motion ? Kind::Motion : Kind::Plain, nullptr);
}

Status MessageWriter::QueueCutText(std::vector<uint8_t> message) {
  std::unique_lock lock(mu_);
  // A partly sent text has Kind::Begun and stays. Texts are left out of queuedBytes_, so no count
  // changes.
  std::erase_if(queue_, [](const Entry& e) { return e.kind == Kind::CutText; });
  return queueLocked(lock, std::move(message), Kind::CutText, nullptr);
}

Status MessageWriter::Write(std::vector<uint8_t> message) {
  std::unique_lock lock(mu_);
  uint64_t seq = 0;
  if (Status s = queueLocked(lock, std::move(message), Kind::Plain, &seq); !s) return s;
  // writtenSeq_ moves only to the seq of a finished write, and messages go out in order, so
  // reaching seq means this message is out.
  written_.wait(lock, [&] { return writtenSeq_ >= seq || failure_; });
  if (writtenSeq_ >= seq) return {};
  return *failure_;
}

Status MessageWriter::queueLocked(std::unique_lock<std::mutex>& lock, std::vector<uint8_t> message,
                                  Kind kind, uint64_t* seq) {
  if (failure_) return *failure_;
  if (closed_) return ErrClosed();
  const bool counted = kind != Kind::CutText;
  // The queuedBytes_ > 0 test lets a single large message in when nothing counted waits. Example:
  // with 1 byte waiting, a 16 MiB message makes 1 + 16777216 > 16777216 and fails.
  if (counted && queuedBytes_ > 0 && queuedBytes_ + message.size() > kMostQueuedBytes) {
    stopReadingLocked(Err(std::string(kStoppedReading) + ": more than " +
                          std::to_string(kMostQueuedBytes) + " bytes wait to be sent"));
    return *failure_;
  }
  const uint64_t mine = ++lastSeq_;
  if (seq != nullptr) *seq = mine;
  // Writing directly only when the queue is empty and no write is in progress keeps messages in
  // order.
  if (counted && queue_.empty() && !writing_) return writeNowLocked(lock, std::move(message), mine);
  if (counted) queuedBytes_ += message.size();
  queue_.push_back(Entry{std::move(message), mine, kind});
  // Once: the task takes whatever waits when it wakes. A caller writing at
  // once wakes it when done; woken now, the task would only wait again.
  if (idle_ && !writing_) {
    idle_ = false;
    wake_.notify_one();
  }
  return {};
}

Status MessageWriter::writeNowLocked(std::unique_lock<std::mutex>& lock,
                                     std::vector<uint8_t> message, uint64_t seq) {
  // writing_ keeps other callers and the task from writing while the lock is released.
  writing_ = true;
  lock.unlock();
  Result<size_t> taken = conn_.WriteNow(message.data(), message.size());
  lock.lock();
  writing_ = false;
  if (!taken) {
    failLocked(taken.error());  // the reader sees the same broken connection
    return *failure_;
  }
  if (*taken == message.size()) {
    writtenSeq_ = seq;
  } else {
    // Example: a 100-byte message of which the socket takes 60 leaves 40 bytes at the front.
    // writtenSeq_ stays put, so Write waits for the task.
    message.erase(message.begin(), message.begin() + static_cast<ptrdiff_t>(*taken));
    queuedBytes_ += message.size();
    queue_.push_front(Entry{std::move(message), seq, Kind::Begun});
  }
  if (!queue_.empty()) {  // what came meanwhile, or the rest
    idle_ = false;
    wake_.notify_one();
  }
  written_.notify_all();
  return {};
}

void MessageWriter::run() {
  std::unique_lock lock(mu_);
  std::deque<Entry> batch;
  for (;;) {
    idle_ = true;
    // A caller may be writing at once; the task takes over after it.
    wake_.wait(lock, [&] { return failure_ || (!writing_ && (closed_ || !queue_.empty())); });
    idle_ = false;
    // Closed with entries still queued, the task writes them before it ends.
    if (failure_ || queue_.empty()) return;
    batch.swap(queue_);
    // The swapped-out batch no longer counts, so callers may queue up to the bound again while it
    // is written.
    queuedBytes_ = 0;
    writing_ = true;
    lock.unlock();
    const Status s = writeBatch(batch);
    const uint64_t last = batch.back().seq;
    batch.clear();
    lock.lock();
    writing_ = false;
    // A write timeout means the server stopped reading; any other error only fails the connection.
    if (!s && s.error().kind == ErrorKind::Timeout) {
      stopReadingLocked(Wrap(kStoppedReading, s.error()));
    } else if (!s) {
      // The reader sees the same broken connection and reports it.
      failLocked(s.error());
    } else {
      writtenSeq_ = last;
    }
    written_.notify_all();
  }
}

Status MessageWriter::writeBatch(const std::deque<Entry>& batch) {
  // A single message is written straight from its own bytes, with no copy.
  if (batch.size() == 1) {
    return conn_.WriteAll(batch.front().bytes.data(), batch.front().bytes.size());
  }
  const auto flush = [&]() -> Status {
    if (joined_.empty()) return {};
    const Status s = conn_.WriteAll(joined_.data(), joined_.size());
    joined_.clear();
    return s;
  };
  for (const Entry& e : batch) {
    if (e.bytes.size() > kMostJoinedBytes) {
      if (Status s = flush(); !s) return s;
      if (Status s = conn_.WriteAll(e.bytes.data(), e.bytes.size()); !s) return s;
      continue;
    }
    // Example: 3000 bytes joined and a 2000-byte message make 5000 > 4096, so the 3000 go out
    // first.
    if (joined_.size() + e.bytes.size() > kMostJoinedBytes) {
      if (Status s = flush(); !s) return s;
    }
    joined_.insert(joined_.end(), e.bytes.begin(), e.bytes.end());
  }
  return flush();
}

void MessageWriter::stopReadingLocked(Error error) {
  // Only the first failure can mark the server as having stopped reading.
  if (failure_) return;
  serverStoppedReading_ = true;
  failLocked(std::move(error));
  (void)conn_.Close();
}

void MessageWriter::failLocked(Error error) {
  // The first error is kept; later ones only empty the queue and wake waiters again.
  if (!failure_) failure_ = std::move(error);
  queue_.clear();
  queuedBytes_ = 0;
  wake_.notify_one();
  written_.notify_all();
}

void MessageWriter::Drain(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  // Returns on failure, timeout or an empty queue with no write in progress, without telling
  // which.
  written_.wait_for(lock, timeout, [&] { return failure_ || (queue_.empty() && !writing_); });
}

void MessageWriter::Closed() {
  std::lock_guard lock(mu_);
  closed_ = true;
  wake_.notify_one();
}

std::optional<Error> MessageWriter::ServerStoppedReading() const {
  std::lock_guard lock(mu_);
  if (!serverStoppedReading_) return std::nullopt;
  return failure_;
}

void MessageWriter::Join() {
  // After one join the thread is no longer joinable, so calling Join and then destroying the
  // writer is harmless.
  if (task_.joinable()) task_.join();
}

}  // namespace vncclient
