// The client's messages on their way to the server: a bounded queue that any
// task fills without waiting for the network, and one task of the
// connection's own that writes each message whole, in the order queued.
// A message that finds nothing waiting goes out at once from its caller, as
// far as the connection takes it without waiting; the task is woken once
// for whatever waits, and writes it in one go.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "vncclient/net_conn.h"
#include "vncclient/result.h"

namespace vncclient {

class MessageWriter {
 public:
  // The most that may wait to be written beyond the messages in hand. A
  // message that does not fit ends the connection, as a server that stops
  // reading does; a single larger one is taken while nothing else waits.
  // Clipboard texts do not count: at most one of them waits.
  static constexpr size_t kMostQueuedBytes = 16 << 20;

  // The writer's task starts at once and writes on conn.
  explicit MessageWriter(NetConn& conn);
  // Joins the task; the connection must have been closed.
  ~MessageWriter();
  MessageWriter(const MessageWriter&) = delete;
  MessageWriter& operator=(const MessageWriter&) = delete;

  // Queues one whole message. Fails only when the connection has failed or
  // been closed, or the queue is full, which fails the connection.
  Status Queue(std::vector<uint8_t> message);
  // A pointer message. While it waits, a later one with the same buttons
  // takes its place, unless it is the one that changed the buttons: a
  // motion is merged away, a press or release keeps its place.
  Status QueuePointer(std::vector<uint8_t> message, uint8_t buttons);
  // A clipboard text. It takes the place of a text that still waits, not
  // yet begun: the newer copy is the one the server should have.
  Status QueueCutText(std::vector<uint8_t> message);
  // Queues the message and waits until it has been written; the write's
  // error is returned unchanged.
  Status Write(std::vector<uint8_t> message);

  // Waits at most timeout until everything queued has been written.
  void Drain(std::chrono::milliseconds timeout);
  // The connection was closed: every later message fails, and what waits
  // goes only as far as the connection still takes it.
  void Closed();
  // The error that ended the connection because the server stopped reading,
  // if that is what ended it.
  std::optional<Error> ServerStoppedReading() const;
  // Waits until the task has ended; the connection must have been closed.
  void Join();

 private:
  enum class Kind : uint8_t {
    Plain,
    Motion,  // a pointer message with the buttons of the one before
    CutText,
    Begun,  // the rest of a message partly written: neither merged nor replaced
  };
  struct Entry {
    std::vector<uint8_t> bytes;
    uint64_t seq = 0;
    Kind kind = Kind::Plain;
  };

  Status queueLocked(std::unique_lock<std::mutex>& lock, std::vector<uint8_t> message, Kind kind,
                     uint64_t* seq);
  // The caller writes what the connection takes at once; the rest waits
  // first in the queue.
  Status writeNowLocked(std::unique_lock<std::mutex>& lock, std::vector<uint8_t> message,
                        uint64_t seq);
  void run();
  // Writes the messages in order: the small ones together in one write, a
  // large one on its own, uncopied.
  Status writeBatch(const std::deque<Entry>& batch);
  // Ends the connection from inside: it is closed so that the reader ends
  // with the error.
  void stopReadingLocked(Error error);
  void failLocked(Error error);

  NetConn& conn_;
  mutable std::mutex mu_;
  std::condition_variable wake_;     // for the task: a message or the end
  std::condition_variable written_;  // for callers: progress or the end
  std::deque<Entry> queue_;
  size_t queuedBytes_ = 0;  // clipboard texts left out
  bool idle_ = false;       // the task waits to be woken
  uint64_t lastSeq_ = 0, writtenSeq_ = 0;
  bool writing_ = false;  // the task, or a caller at once
  std::optional<uint8_t> lastButtons_;
  std::optional<Error> failure_;
  bool closed_ = false;
  bool serverStoppedReading_ = false;
  std::vector<uint8_t> joined_;  // the task's: small messages written together
  std::thread task_;
};

}  // namespace vncclient
