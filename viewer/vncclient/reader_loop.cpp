// The reader task: one server message after another, until the first error.
#include <array>

#include "vncclient/client.h"
#include "vncclient/server_messages.h"

namespace vncclient {

namespace {

// Answers fence requests where they are read. Requests that came together
// are answered in one write, once the last of them is read or once a few are
// held: a server that sends nothing but fences must not grow the viewer.
class FenceAnswerer : public ServerMessageHandler {
 public:
  FenceAnswerer(ClientConn& conn, const Reader& reader) : conn_(conn), reader_(reader) {}
  // Whether the message was a request, now answered or about to be. Any
  // other message sends the answers still waiting first.
  bool Answered(ServerMessage& m) {
    answered_ = false;
    m.HandTo(*this);
    if (!answered_) send();
    return answered_;
  }

  void Fence(ServerFenceMessage& m) override {
    if (!m.IsRequest()) return;
    answered_ = true;
    pending_.push_back(std::move(m));
    if (pending_.size() == kMostHeld || reader_.PeekArrived() != kServerFence) send();
  }
  void Update(FramebufferUpdateMessage&) override {}
  void CutText(ServerCutTextMessage&) override {}
  void EndOfContinuousUpdates(EndOfContinuousUpdatesMessage&) override {}
  void Bell(BellMessage&) override {}
  void Other(ServerMessage&) override {}

 private:
  // Each answer has at most 264 bytes: a write of at most a few KiB.
  static constexpr size_t kMostHeld = 16;

  void send() {
    if (pending_.empty()) return;
    (void)conn_.AnswerFences(pending_);  // a broken connection shows up as a read error
    pending_.clear();
  }

  ClientConn& conn_;
  const Reader& reader_;
  std::vector<ServerFenceMessage> pending_;
  bool answered_ = false;
};

}  // namespace

void ClientConn::ReportError(const Error& err) {
  if (shutDown_) return;
  // A writer that found the server not reading closed the connection, and
  // the read failed for that reason.
  const Error reported = writer_.ServerStoppedReading().value_or(err);
  if (errorCh) errorCh->Put(reported);
}

void ClientConn::mainLoop() {
  struct CloseOnExit {
    ClientConn& conn;
    ~CloseOnExit() { (void)conn.Close(); }
  } closer{*this};

  FramebufferUpdateMessage update;
  SetColorMapEntriesMessage colorMap;
  BellMessage bell;
  ServerCutTextMessage cutText;
  ServerFenceMessage fence;
  EndOfContinuousUpdatesMessage endOfUpdates;
  std::array<ServerMessage*, 256> kinds{};
  for (ServerMessage* k : std::initializer_list<ServerMessage*>{&update, &colorMap, &bell, &cutText,
                                                                &fence, &endOfUpdates}) {
    kinds[k->Type()] = k;
  }
  for (const auto& k : config->ServerMessages) kinds[k->Type()] = k.get();
  FenceAnswerer fences(*this, reader_);

  for (;;) {
    auto type = reader_.ReadByte();
    if (!type) return ReportError(Wrap("could not read message type", type.error()));
    ServerMessage* kind = kinds[*type];
    if (kind == nullptr) {
      return ReportError(Err("no such message type: " + std::to_string(*type)));
    }
    auto message = kind->Read(*this, reader_);
    if (!message) return ReportError(message.error());
    if (config->AnswerFencesOnRead && fences.Answered(**message)) continue;
    if (config->ServerMessageCh) config->ServerMessageCh->Put(std::move(*message));
  }
}

}  // namespace vncclient
