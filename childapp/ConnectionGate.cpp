#include "childapp/ConnectionGate.h"

#include <chrono>
#include <memory>
#include <thread>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "childapp/PeerUser.h"

namespace VelmoraBundle::childapp {

namespace {

// httplib serves a connection, TLS and keep-alive included, in a private member that only its
// own accept loop calls. An explicit instantiation may name a private member: this one hands the
// member's pointer out through the friend below. The call through it is virtual, so an HTTPS
// server's connections go through its TLS handling.
using ProcessConnection = bool (httplib::Server::*)(socket_t);
ProcessConnection processConnection();
template <ProcessConnection member> struct ProcessConnectionAccess {
    friend ProcessConnection processConnection() { return member; }
};
template struct ProcessConnectionAccess<&httplib::Server::process_and_close_socket>;

void closeSocket(socket_t socket) {
#ifdef _WIN32
    ::closesocket(socket);
#else
    ::close(socket);
#endif
}

// A second handle of the same connection. httplib closes the one it is given; the deadlines keep
// the other, so that they never shut down a handle whose number a later connection has taken.
socket_t duplicate(socket_t socket) {
#ifdef _WIN32
    WSAPROTOCOL_INFOW info{};
    if (WSADuplicateSocketW(socket, GetCurrentProcessId(), &info) != 0) {
        return INVALID_SOCKET;
    }
    return WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0,
                      WSA_FLAG_OVERLAPPED);
#else
    return ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
#endif
}

// The read and write bounds httplib's own loop gives every connection.
void setTimeouts(socket_t socket) {
#ifdef _WIN32
    const DWORD read = CPPHTTPLIB_READ_TIMEOUT_SECOND * 1000;
    const DWORD write = CPPHTTPLIB_WRITE_TIMEOUT_SECOND * 1000;
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&read), sizeof read);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&write), sizeof write);
#else
    const timeval read{CPPHTTPLIB_READ_TIMEOUT_SECOND, 0};
    const timeval write{CPPHTTPLIB_WRITE_TIMEOUT_SECOND, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &read, sizeof read);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &write, sizeof write);
#endif
}

enum class AcceptFailure { Retry, OutOfHandles, Fatal };

AcceptFailure acceptFailure() {
#ifdef _WIN32
    const int error = WSAGetLastError();
    if (error == WSAEMFILE || error == WSAENOBUFS) {
        return AcceptFailure::OutOfHandles;
    }
    return error == WSAECONNRESET || error == WSAEINTR ? AcceptFailure::Retry : AcceptFailure::Fatal;
#else
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        return AcceptFailure::OutOfHandles;
    }
    return errno == EINTR || errno == EAGAIN || errno == ECONNABORTED || errno == EPROTO
               ? AcceptFailure::Retry
               : AcceptFailure::Fatal;
#endif
}

} // namespace

ConnectionGate::ConnectionGate(httplib::Server& server, socket_t listening, ConnectionDeadlines& deadlines,
                               std::size_t workers)
    : server(server), listening(listening), deadlines(deadlines), workers(workers) {}

void ConnectionGate::Run() {
    httplib::ThreadPool pool(workers);
    while (!stopping) {
        const socket_t connection = ::accept(listening, nullptr, nullptr);
        if (connection == INVALID_SOCKET) {
            if (stopping) {
                break;
            }
            const AcceptFailure failure = acceptFailure();
            if (failure == AcceptFailure::Fatal) {
                break;
            }
            if (failure == AcceptFailure::OutOfHandles) {
                // Connections end all the time; the waiting ones stay in the backlog meanwhile.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            continue;
        }
        if (!PeerIsOwnUser(connection)) {
            closeSocket(connection);
            continue;
        }
        const socket_t served = duplicate(connection);
        if (served == INVALID_SOCKET) {
            closeSocket(connection);
            continue;
        }
        setTimeouts(connection);
        auto watched = deadlines.Watch(connection);
        pool.enqueue([this, connection, served, watched] {
            {
                ConnectionDeadlines::Serving serving(*watched);
                (server.*processConnection())(served);
            }
            deadlines.Forget(watched);
            closeSocket(connection);
        });
    }
    // Whatever is open or waiting ends now; the workers then find their connections closed.
    deadlines.EndAll();
    pool.shutdown();
}

void ConnectionGate::Stop() {
    stopping = true;
    // Wakes the accept: on Linux shutting the listening socket down does, on Windows closing it.
#ifdef _WIN32
    ::closesocket(listening);
#else
    ::shutdown(listening, SHUT_RDWR);
#endif
}

} // namespace VelmoraBundle::childapp
