// velmorabundleweb: the demo child application. It serves the demo page on the ports the host
// gives it and passes the host's messages on to the page, until SIGTERM or SIGINT.
#include <malloc.h>

#include <csignal>
#include <iostream>
#include <pthread.h>
#include <string>
#include <vector>

#include "childapp/ChildConfig.h"
#include "childapp/ChildServer.h"
#include "childapp/Options.h"

int main(int argc, char** argv) {
    using namespace VelmoraBundle::childapp;
    Options options;
    try {
        options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::cerr << "velmorabundleweb: " << error.what() << "\n" << UsageText() << "\n";
        return 2;
    }

    // Replies of many megabytes come and go; their storage is mapped on its own, so that it
    // goes back to the system when they are delivered instead of staying in the heap.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);

    // The signals that end the program are taken by this thread alone, with sigwait; every
    // thread started later inherits the mask.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
    // A page that goes away while it is sent something is no reason to end.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        const auto folder = ProgramFolder();
        ChildServer server(options, ReadBundleId(folder / "application.json"), folder / "web",
                           LaunchSecret());
        server.Bind();
        server.Start();
        int received = 0;
        sigwait(&endSignals, &received);
        server.Stop();
    } catch (const std::exception& error) {
        std::cerr << "velmorabundleweb: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
