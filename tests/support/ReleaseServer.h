#pragma once
// A publisher's release server on loopback HTTPS: a table of paths and their answers, with a
// certificate from a test authority that a client must be told to trust.
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/LoopbackServer.h"
#include "support/TestCertificateAuthority.h"

namespace VelmoraBundle::test {

class ReleaseServer {
public:
    // authority.pem goes into the folder.
    explicit ReleaseServer(const std::filesystem::path& folder)
        : Authority(folder), server(Authority.ServerCertificate(), Authority.ServerKey()) {
        server.Server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex);
            requested.push_back(request.path);
            const auto found = files.find(request.path);
            if (found == files.end()) {
                response.status = 404;
                response.set_content("Not found", "text/plain");
                return;
            }
            response.status = found->second.first;
            response.set_content(found->second.second, "application/octet-stream");
        });
        server.Start();
    }

    void Serve(const std::string& path, std::string body, int status = 200) {
        std::lock_guard lock(mutex);
        files[path] = {status, std::move(body)};
    }
    void Remove(const std::string& path) {
        std::lock_guard lock(mutex);
        files.erase(path);
    }
    // The paths asked for so far, in order.
    std::vector<std::string> Requested() {
        std::lock_guard lock(mutex);
        return requested;
    }
    std::string URL(const std::string& path) const { return server.URL(path, "https"); }

    TestCertificateAuthority Authority;

private:
    std::mutex mutex;
    std::map<std::string, std::pair<int, std::string>> files;
    std::vector<std::string> requested;
    LoopbackServer server;
};

} // namespace VelmoraBundle::test
