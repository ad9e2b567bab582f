// Who is on the other end of a loopback TCP connection.
#pragma once

#include <boost/asio/ip/tcp.hpp>

// True when the socket at peer, connected to self (both IPv4 on this host),
// belongs to the user this process runs as. The kernel's table of TCP
// sockets names each socket's owner; a peer that is not found there is not
// trusted, and neither is one that is no longer connected or has no open
// socket behind it: the table gives a closed socket's remains to root.
bool peerIsThisUser(const boost::asio::ip::tcp::endpoint& peer,
                    const boost::asio::ip::tcp::endpoint& self);
