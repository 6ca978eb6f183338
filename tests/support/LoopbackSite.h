#pragma once
// A small web site on a loopback port for end-to-end tests: fixed pages (HEAD answered like GET),
// and every request it saw (method, path and user agent).
#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace VelmoraBundle::test {

class LoopbackSite {
public:
    struct Seen {
        std::string Method;
        std::string Path;
        std::string UserAgent;
    };

    // pages: path -> HTML. A page whose path is in slowPaths is answered after the delay.
    explicit LoopbackSite(std::map<std::string, std::string> pages, std::chrono::milliseconds delay = {},
                          std::vector<std::string> slowPaths = {})
        : pages(std::move(pages)), delay(delay), slowPaths(std::move(slowPaths)) {
        const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(mutex);
                seen.push_back({request.method, request.path, request.get_header_value("User-Agent")});
            }
            for (const auto& slow : this->slowPaths) {
                if (slow == request.path) {
                    std::this_thread::sleep_for(this->delay);
                }
            }
            const auto found = this->pages.find(request.path);
            if (found == this->pages.end()) {
                response.status = 404;
                return;
            }
            response.set_content(found->second, "text/html; charset=utf-8");
        };
        // Connections kept alive would hold up stopping the server for seconds.
        server.set_keep_alive_max_count(1);
        server.set_keep_alive_timeout(1);
        server.Get(".*", handler);
        server.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(mutex);
                seen.push_back({request.method, request.path, request.get_header_value("User-Agent")});
            }
            response.status = 200;
        });
        port = server.bind_to_any_port("127.0.0.1");
        if (port <= 0) {
            throw std::runtime_error("No loopback port for the test site.");
        }
        thread = std::thread([this] { server.listen_after_bind(); });
        // Stopping a server whose loop has not started yet would leave the loop running.
        while (!server.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~LoopbackSite() {
        server.stop();
        thread.join();
    }
    LoopbackSite(const LoopbackSite&) = delete;
    LoopbackSite& operator=(const LoopbackSite&) = delete;

    std::string URL() const { return "http://127.0.0.1:" + std::to_string(port); }
    std::vector<Seen> Requests() const {
        std::lock_guard lock(mutex);
        return seen;
    }
    bool SawPath(const std::string& path) const {
        for (const auto& request : Requests()) {
            if (request.Path == path) {
                return true;
            }
        }
        return false;
    }

private:
    std::map<std::string, std::string> pages;
    std::chrono::milliseconds delay;
    std::vector<std::string> slowPaths;
    httplib::Server server;
    int port = 0;
    std::thread thread;
    mutable std::mutex mutex;
    std::vector<Seen> seen;
};

} // namespace VelmoraBundle::test
