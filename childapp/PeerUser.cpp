#include "childapp/PeerUser.h"

#ifdef _WIN32
#include <iphlpapi.h>

#include <memory>
#include <optional>
#include <vector>
#else
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#endif

namespace VelmoraBundle::childapp {

namespace {

// The connection's two ends: this server's, and the peer's.
bool endsOf(socket_t connection, sockaddr_in& local, sockaddr_in& peer) {
#ifdef _WIN32
    int length = sizeof local;
#else
    socklen_t length = sizeof local;
#endif
    if (::getsockname(connection, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        local.sin_family != AF_INET) {
        return false;
    }
    length = sizeof peer;
    return ::getpeername(connection, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
           peer.sin_family == AF_INET;
}

} // namespace

#ifdef _WIN32

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// The process that holds the peer's end: the system's table of TCP connections names it.
std::optional<DWORD> peerProcess(const sockaddr_in& local, const sockaddr_in& peer) {
    std::vector<unsigned char> table;
    ULONG size = 0;
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    // The table may grow between the call that tells its size and the one that fills it.
    for (int attempt = 0; attempt < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        table.resize(size);
        result = GetExtendedTcpTable(table.empty() ? nullptr : table.data(), &size, FALSE, AF_INET,
                                     TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
    }
    if (result != NO_ERROR || table.empty()) {
        return std::nullopt;
    }
    const auto* rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table.data());
    for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = rows->table[i];
        // The ports are in network order, in the low half of the field.
        if (row.dwLocalAddr == peer.sin_addr.s_addr &&
            static_cast<u_short>(row.dwLocalPort) == peer.sin_port &&
            row.dwRemoteAddr == local.sin_addr.s_addr &&
            static_cast<u_short>(row.dwRemotePort) == local.sin_port) {
            return row.dwOwningPid;
        }
    }
    return std::nullopt;
}

// The security identifier of the user a process runs as, as bytes; empty when it cannot be read.
std::vector<unsigned char> userOf(HANDLE process) {
    HANDLE opened = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &opened)) {
        return {};
    }
    const UniqueHandle token(opened);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> information(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, information.data(), size, &size)) {
        return {};
    }
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(information.data())->User.Sid;
    const auto* bytes = static_cast<const unsigned char*>(sid);
    return {bytes, bytes + GetLengthSid(sid)};
}

// Wine's table holds the connections of Wine's own programs only: a program of the system below
// (curl in an application's tests, say) has no row there, and its user cannot be told. Wine runs
// the Windows build's tests, so there such a peer is let in; on Windows every connection has a row.
bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

} // namespace

// Opening another user's process for its token takes rights that a user's programs do not have,
// so a peer that cannot be opened is another user's too.
bool PeerIsOwnUser(socket_t connection) {
    sockaddr_in local{};
    sockaddr_in peer{};
    if (!endsOf(connection, local, peer)) {
        return false;
    }
    const auto pid = peerProcess(local, peer);
    if (!pid || *pid == 0) {
        return underWine();
    }
    if (*pid == GetCurrentProcessId()) {
        return true;
    }
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *pid));
    if (!process) {
        return false;
    }
    const auto theirs = userOf(process.get());
    return !theirs.empty() && theirs == userOf(GetCurrentProcess());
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
    if (!endsOf(connection, local, peer)) {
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
