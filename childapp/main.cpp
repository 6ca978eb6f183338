// velmorabundleweb: the demo child application. It serves the demo page on the ports the host
// gives it and passes the host's messages on to the page, until SIGTERM or SIGINT (on Windows,
// until Ctrl+C or the end of its console; the host ends it with TerminateProcess).
#include <iostream>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <malloc.h>
#include <pthread.h>

#include <csignal>
#endif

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

#ifdef _WIN32
    // The console's control events arrive on a thread of their own; they wake the main thread.
    static const HANDLE endEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(
        [](DWORD) -> BOOL {
            SetEvent(endEvent);
            return TRUE;
        },
        TRUE);
#else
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
#endif

    try {
        const auto folder = ProgramFolder();
        ChildServer server(options, ReadBundleId(folder / "application.json"), folder / "web",
                           LaunchSecret());
        server.Bind();
        server.Start();
#ifdef _WIN32
        WaitForSingleObject(endEvent, INFINITE);
#else
        int received = 0;
        sigwait(&endSignals, &received);
#endif
        server.Stop();
    } catch (const std::exception& error) {
        std::cerr << "velmorabundleweb: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
