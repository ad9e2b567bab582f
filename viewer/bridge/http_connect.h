// A tunnel through an HTTP proxy: the CONNECT request and its answer.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <string>

#include "dial_deadline.h"
#include "proxy_env.h"
#include "vncclient/result.h"

// Asks the proxy, to which socket is connected, for a tunnel to authority
// ("host:port"). On success the socket carries the tunnel; not a byte of the
// tunnel has been read. The request and the whole answer end before the
// deadline.
vncclient::Status httpConnect(boost::asio::ip::tcp::socket& socket, const HttpProxy& proxy,
                              const std::string& authority, DialDeadline& deadline);
