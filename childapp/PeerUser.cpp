#include "childapp/PeerUser.h"

#ifndef _WIN32
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#endif

namespace VelmoraBundle::childapp {

#ifdef _WIN32

// Windows names a connection's owning process (GetExtendedTcpTable) but not, without rights over
// that process, its user; the child admits every local connection there, as the system's own
// loopback services do.
bool PeerIsOwnUser(socket_t) {
    return true;
}

#else

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd; }

private:
    int fd;
};

} // namespace

// The kernel's socket diagnostics look the peer's socket up by its exact addresses and tell the
// user that made it, as /proc/net/tcp does for everybody, without reading the whole table.
bool PeerIsOwnUser(socket_t connection) {
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t length = sizeof local;
    if (::getsockname(connection, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        local.sin_family != AF_INET) {
        return false;
    }
    length = sizeof peer;
    if (::getpeername(connection, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        peer.sin_family != AF_INET) {
        return false;
    }
    Descriptor diag(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (diag.get() < 0) {
        return false;
    }
    const timeval limit{1, 0};
    ::setsockopt(diag.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } query{};
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST;
    query.request.sdiag_family = AF_INET;
    query.request.sdiag_protocol = IPPROTO_TCP;
    query.request.idiag_states = ~0u;
    // The peer's socket: its own end is the connection's remote one.
    query.request.id.idiag_sport = peer.sin_port;
    query.request.id.idiag_dport = local.sin_port;
    query.request.id.idiag_src[0] = peer.sin_addr.s_addr;
    query.request.id.idiag_dst[0] = local.sin_addr.s_addr;
    query.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    query.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diag.get(), &query, sizeof query, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(sizeof query)) {
        return false;
    }

    alignas(nlmsghdr) std::array<char, 8192> answer{};
    const ssize_t received = ::recv(diag.get(), answer.data(), answer.size(), 0);
    if (received <= 0) {
        return false;
    }
    auto remaining = static_cast<unsigned int>(received);
    for (auto* message = reinterpret_cast<nlmsghdr*>(answer.data()); NLMSG_OK(message, remaining);
         message = NLMSG_NEXT(message, remaining)) {
        if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
            message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            return false; // an error answer: no such socket
        }
        const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
        if (found->id.idiag_sport == peer.sin_port && found->id.idiag_dport == local.sin_port &&
            found->id.idiag_src[0] == peer.sin_addr.s_addr &&
            found->id.idiag_dst[0] == local.sin_addr.s_addr) {
            return found->idiag_uid == ::geteuid();
        }
    }
    return false;
}

#endif

} // namespace VelmoraBundle::childapp
