// The child application: serves the page in web/ beside this program and passes the host's
// messages on to it, on the ports the host gives it, until SIGTERM or SIGINT (on Windows, until
// Ctrl+C or the end of its console; the host ends it with TerminateProcess).
#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>

#include <csignal>
#endif

#include <iostream>
#include <string>
#include <vector>

#include <VelmoraBundle/ChildConfig.h>
#include <VelmoraBundle/ChildOptions.h>
#include <VelmoraBundle/ChildServer.h>

int main(int argc, char** argv) {
    using namespace VelmoraBundle::childapp;
    Options options;
    try {
        options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::cerr << "{{APP_NAME}}-child: " << error.what() << "\n" << UsageText() << "\n";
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
    // The signals that end the program are taken by this thread alone; the server's threads
    // inherit the mask.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
#endif
    try {
        const auto folder = ProgramFolder();
        // The host's secret of this launch admits its posts; another user's are refused.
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
        std::cerr << "{{APP_NAME}}-child: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
