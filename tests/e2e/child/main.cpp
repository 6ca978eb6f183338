// A stand-in child application for the end-to-end tests of the demo host: it serves one page
// titled "Demo Page" on the port the host gives it and accepts the host's messages.
#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace {
int signalLog = -1;

// Notes each polite request to end, so that the tests see the host asked before it forced.
void onTerminate(int) {
    const char line[] = "TERM\n";
    if (::write(signalLog, line, sizeof line - 1) < 0) {
        // Nothing to do about it inside a signal handler.
    }
    ::_exit(0);
}
} // namespace

int main(int argc, char** argv) {
    // With VELMORA_E2E_CHILD_SIGNAL_LOG the child appends a line "TERM" to that file on SIGTERM.
    if (const char* logFile = std::getenv("VELMORA_E2E_CHILD_SIGNAL_LOG")) {
        signalLog = ::open(logFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        std::signal(SIGTERM, &onTerminate);
    }
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--port=", 0) == 0) {
            port = std::stoi(argument.substr(7));
        }
    }
    if (port <= 0) {
        std::cerr << "velmora-e2e-child: --port=N is required\n";
        return 2;
    }
    // Tests that look at the splash window keep the host waiting for a while.
    if (const char* delay = std::getenv("VELMORA_E2E_CHILD_DELAY_MS")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay)));
    }
    // A bad release for the update tests: VELMORA_E2E_CHILD_FAULT=status500 answers 500 to every
    // request; crash-after-answer aborts right after its first answer.
    const std::string fault =
        std::getenv("VELMORA_E2E_CHILD_FAULT") ? std::getenv("VELMORA_E2E_CHILD_FAULT") : "";
    httplib::Server server;
    if (fault == "status500") {
        server.set_pre_routing_handler([](const httplib::Request&, httplib::Response& response) {
            response.status = 500;
            return httplib::Server::HandlerResponse::Handled;
        });
    } else if (fault == "crash-after-answer") {
        server.set_post_routing_handler([](const httplib::Request&, httplib::Response&) {
            // The answer is on its way once this returns; the crash follows it.
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                std::abort();
            }).detach();
        });
    }
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<!doctype html><html><head><title>Demo Page</title></head>"
                             "<body style=\"margin:0;background:#ffffff\"><p>Demo page</p></body></html>",
                             "text/html");
    });
    server.Post(R"(/velmorabundle/.*)", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("", "text/plain");
    });
    return server.listen("127.0.0.1", port) ? 0 : 1;
}
