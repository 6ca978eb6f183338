#pragma once
// A release server on loopback HTTP that serves the files of a folder as they are at each
// request (404 for anything else), and keeps the paths asked for.
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "support/FileText.h"
#include "support/LoopbackServer.h"

namespace VelmoraBundle::test {

class FolderServer {
public:
    explicit FolderServer(std::filesystem::path folder) : folder(std::move(folder)) {
        server.Server.Get(R"(/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(mutex);
                requested.push_back(request.path);
            }
            const std::filesystem::path file = this->folder / request.matches[1].str();
            if (!std::filesystem::is_regular_file(file)) {
                response.status = 404;
                return;
            }
            response.set_content(ReadFile(file), "application/octet-stream");
        });
        server.Start();
    }

    std::string URL(const std::string& path) const { return server.URL(path); }
    // The paths asked for since the start or the last Forget, in order.
    std::vector<std::string> Requested() {
        std::lock_guard lock(mutex);
        return requested;
    }
    int RequestsFor(const std::string& path) {
        std::lock_guard lock(mutex);
        return static_cast<int>(std::count(requested.begin(), requested.end(), path));
    }
    void Forget() {
        std::lock_guard lock(mutex);
        requested.clear();
    }

private:
    std::filesystem::path folder;
    std::mutex mutex;
    std::vector<std::string> requested;
    LoopbackServer server;
};

} // namespace VelmoraBundle::test
