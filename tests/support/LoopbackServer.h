#pragma once
// An HTTP (or HTTPS) server on 127.0.0.1 for one test, on a port the system picks.
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace VelmoraBundle::test {

class LoopbackServer {
public:
    // The routes are set on Server before Start.
    LoopbackServer() : owned(std::make_unique<httplib::Server>()), Server(*owned) {}
    // An HTTPS server; it takes no ownership of the certificate and key.
    LoopbackServer(X509* certificate, EVP_PKEY* key)
        : owned(std::make_unique<httplib::SSLServer>(certificate, key)), Server(*owned) {}
    ~LoopbackServer() { Stop(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Listens and returns the port.
    int Start() {
        Port = Server.bind_to_any_port("127.0.0.1");
        if (Port <= 0) {
            throw std::runtime_error("No loopback port to listen on.");
        }
        thread = std::thread([this] { Server.listen_after_bind(); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!Server.is_running()) {
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error("The loopback server did not start.");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return Port;
    }

    void Stop() {
        if (thread.joinable()) {
            Server.stop();
            thread.join();
        }
    }

    std::string URL(const std::string& path, const std::string& scheme = "http") const {
        return scheme + "://127.0.0.1:" + std::to_string(Port) + path;
    }

    // A port on which nothing listens now (a server's port right after it stopped), for a server
    // that the test starts on it later. Another program may take it meanwhile: where only a
    // refused connection is wanted, RefusedPort holds it.
    static int UnusedPort() {
        LoopbackServer server;
        const int port = server.Start();
        server.Stop();
        return port;
    }

private:
    std::unique_ptr<httplib::Server> owned;

public:
    httplib::Server& Server;
    int Port = 0;

private:
    std::thread thread;
};

// A loopback port that refuses every connection for as long as this lives: its socket is bound
// and never listens, so no other program can take the port meanwhile.
class RefusedPort {
public:
    RefusedPort() : socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(socket);
            throw std::runtime_error("No loopback port to refuse connections on.");
        }
        Port = ntohs(address.sin_port);
    }
    ~RefusedPort() { ::close(socket); }
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;

    std::string URL(const std::string& path = "") const {
        return "http://127.0.0.1:" + std::to_string(Port) + path;
    }

    int Port = 0;

private:
    int socket;
};

} // namespace VelmoraBundle::test
