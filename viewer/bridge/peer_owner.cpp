#include "peer_owner.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>

namespace {

using boost::asio::ip::tcp;

// A netlink socket of the socket diagnostics, closed on every way out.
class DiagSocket {
 public:
  DiagSocket() : fd_(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)) {}
  ~DiagSocket() {
    if (fd_ >= 0) close(fd_);
  }
  DiagSocket(const DiagSocket&) = delete;
  DiagSocket& operator=(const DiagSocket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Asks the kernel about the one TCP socket from local to remote (IPv4).
std::optional<inet_diag_msg> lookUp(const tcp::endpoint& local, const tcp::endpoint& remote) {
  struct {
    nlmsghdr header;
    inet_diag_req_v2 body;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.body.sdiag_family = AF_INET;
  request.body.sdiag_protocol = IPPROTO_TCP;
  request.body.idiag_states = ~0u;  // the answer's state is judged below
  inet_diag_sockid& id = request.body.id;
  id.idiag_sport = htons(local.port());
  id.idiag_dport = htons(remote.port());
  id.idiag_src[0] = htonl(local.address().to_v4().to_uint());
  id.idiag_dst[0] = htonl(remote.address().to_v4().to_uint());
  id.idiag_cookie[0] = id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  const DiagSocket diag;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (diag.fd() < 0 || sendto(diag.fd(), &request, sizeof request, 0,
                              reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0) {
    return std::nullopt;
  }
  // The answer: the socket's entry, or an error when there is none.
  alignas(nlmsghdr) char answer[8192];
  const ssize_t got = recv(diag.fd(), answer, sizeof answer, 0);
  const auto* header = reinterpret_cast<const nlmsghdr*>(answer);
  if (got < static_cast<ssize_t>(NLMSG_LENGTH(sizeof(inet_diag_msg))) ||
      header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
      header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
    return std::nullopt;
  }
  inet_diag_msg entry;
  std::memcpy(&entry, NLMSG_DATA(header), sizeof entry);
  return entry;
}

}  // namespace

bool peerIsThisUser(const tcp::endpoint& peer, const tcp::endpoint& self) {
  if (!peer.address().is_v4() || !self.address().is_v4()) return false;
  const auto entry = lookUp(peer, self);
  // A closed socket's remains have no inode, and root as their owner.
  return entry && entry->idiag_state == TCP_ESTABLISHED && entry->idiag_inode != 0 &&
         entry->idiag_uid == geteuid();
}
