// The reader task: one server message after another, until the first error.
#include <array>

#include "vncclient/client.h"
#include "vncclient/server_messages.h"

namespace vncclient {

namespace {

// Answers a fence request where it is read; tells whether it did.
class FenceAnswerer : public ServerMessageHandler {
 public:
  explicit FenceAnswerer(ClientConn& conn) : conn_(conn) {}
  bool Answered(ServerMessage& m) {
    answered_ = false;
    m.HandTo(*this);
    return answered_;
  }

  void Fence(ServerFenceMessage& m) override {
    if (!m.IsRequest()) return;
    (void)conn_.AnswerFence(m);  // a broken connection shows up as a read error
    answered_ = true;
  }
  void Update(FramebufferUpdateMessage&) override {}
  void CutText(ServerCutTextMessage&) override {}
  void EndOfContinuousUpdates(EndOfContinuousUpdatesMessage&) override {}
  void Bell(BellMessage&) override {}
  void Other(ServerMessage&) override {}

 private:
  ClientConn& conn_;
  bool answered_ = false;
};

}  // namespace

void ClientConn::ReportError(const Error& err) {
  if (errorCh) errorCh->Put(err);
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
  FenceAnswerer fences(*this);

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
