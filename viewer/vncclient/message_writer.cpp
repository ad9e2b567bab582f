#include "vncclient/message_writer.h"

namespace vncclient {
namespace {

constexpr const char* kStoppedReading = "the server has stopped reading";

}  // namespace

MessageWriter::MessageWriter(NetConn& conn) : conn_(conn), task_([this] { run(); }) {}

MessageWriter::~MessageWriter() {
  Closed();
  Join();
}

Status MessageWriter::Queue(std::vector<uint8_t> message) {
  std::lock_guard lock(mu_);
  return queueLocked(std::move(message), false, nullptr);
}

Status MessageWriter::QueuePointer(std::vector<uint8_t> message, uint8_t buttons) {
  std::lock_guard lock(mu_);
  const bool motion = lastButtons_ == buttons;
  lastButtons_ = buttons;
  if (motion && !failure_ && !closed_ && !queue_.empty() && queue_.back().motion) {
    queue_.back().bytes = std::move(message);  // the same length: the bound holds
    return {};
  }
  return queueLocked(std::move(message), motion, nullptr);
}

Status MessageWriter::Write(std::vector<uint8_t> message) {
  std::unique_lock lock(mu_);
  uint64_t seq = 0;
  if (Status s = queueLocked(std::move(message), false, &seq); !s) return s;
  written_.wait(lock, [&] { return writtenSeq_ >= seq || failure_; });
  if (writtenSeq_ >= seq) return {};
  return *failure_;
}

Status MessageWriter::queueLocked(std::vector<uint8_t> message, bool motion, uint64_t* seq) {
  if (failure_) return *failure_;
  if (closed_) return ErrClosed();
  if (!queue_.empty() && queuedBytes_ + message.size() > kMostQueuedBytes) {
    stopReadingLocked(Err(std::string(kStoppedReading) + ": more than " +
                          std::to_string(kMostQueuedBytes) + " bytes wait to be sent"));
    return *failure_;
  }
  queuedBytes_ += message.size();
  queue_.push_back(Entry{std::move(message), ++lastSeq_, motion});
  if (seq != nullptr) *seq = lastSeq_;
  wake_.notify_one();
  return {};
}

void MessageWriter::run() {
  std::unique_lock lock(mu_);
  for (;;) {
    wake_.wait(lock, [&] { return failure_ || closed_ || !queue_.empty(); });
    if (failure_ || queue_.empty()) return;
    Entry entry = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= entry.bytes.size();
    writing_ = true;
    lock.unlock();
    const Status s = conn_.WriteAll(entry.bytes.data(), entry.bytes.size());
    lock.lock();
    writing_ = false;
    if (!s && s.error().kind == ErrorKind::Timeout) {
      stopReadingLocked(Wrap(kStoppedReading, s.error()));
    } else if (!s) {
      // The reader sees the same broken connection and reports it.
      failLocked(s.error());
    } else {
      writtenSeq_ = entry.seq;
    }
    written_.notify_all();
  }
}

void MessageWriter::stopReadingLocked(Error error) {
  if (failure_) return;
  serverStoppedReading_ = true;
  failLocked(std::move(error));
  (void)conn_.Close();
}

void MessageWriter::failLocked(Error error) {
  if (!failure_) failure_ = std::move(error);
  queue_.clear();
  queuedBytes_ = 0;
  wake_.notify_one();
  written_.notify_all();
}

void MessageWriter::Drain(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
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
  if (task_.joinable()) task_.join();
}

}  // namespace vncclient
