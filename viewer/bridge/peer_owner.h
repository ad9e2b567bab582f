// Who is on the other end of a loopback TCP connection.
#pragma once

#include <boost/asio/ip/tcp.hpp>

// True when the socket at peer, connected to self (both IPv4 on this host),
// belongs to the user this process runs as. The kernel, asked about the one
// socket by its two ends (socket diagnostics), names its owner; a peer that
// it does not find is not trusted, and neither is one that is no longer
// connected or has no open socket behind it: the kernel gives a closed
// socket's remains to root.
bool peerIsThisUser(const boost::asio::ip::tcp::endpoint& peer,
                    const boost::asio::ip::tcp::endpoint& self);
