// The session request and reply that every desktop-session strategy
// exchanges with the service.
#pragma once

#include <string>

#include "service/records.h"

// The request for `login` as compact JSON with its keys sorted. With
// `websock` the request asks for the web proxy's WebSocket path.
std::string SessionRequestText(const VaskNxLogin& login, bool websock);

// What a strategy reads from the reply.
enum class ReplyHost {
  kServerIpWhenWebsock,  // `websock` is read; when true the host is the server's ip
  kSessionHost,          // `websock` is not read; the host is always the session's
};

// The session that `reply` describes; every failure is thrown as a text.
VaskNxSession ParseSessionReply(const std::string& reply, const VaskNxServer& server,
                                const VaskNxLogin& login, ReplyHost host);
