// Launching the child application on free loopback ports, waiting for its answer, and stopping it.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/Errors.h"
#include "view/View.h"

namespace VelmoraBundle {

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t portLowest = 1024;
constexpr std::int64_t portHighest = 65000;
constexpr std::int64_t debuggerPort = 8080;
constexpr std::int64_t debuggerPortSecure = 8081;
constexpr int pollTimeoutSeconds = 1;
constexpr auto pollPause = 250ms;
constexpr double answerDeadlineSeconds = 30;
// While the child's port takes no connections yet, it is checked again this often.
constexpr auto listenStep = 10ms;

double secondsSince1970(std::chrono::system_clock::time_point moment) {
    return std::chrono::duration<double>(moment.time_since_epoch()).count();
}

} // namespace

std::int64_t View::generatePortNumber() {
    auto& processes = platform.Process();
    // Unbounded: a busy port only means another draw.
    while (true) {
        const std::int64_t candidate = processes.RandomInteger(portLowest, portHighest);
        if (processes.CanListen(static_cast<int>(candidate))) {
            return candidate;
        }
    }
}

void View::applicationLaunch() {
    if (mProject.ChildIsDebugging) {
        port = debuggerPort;
        if (mProject.Secure) {
            portSecure = debuggerPortSecure;
        }
    } else {
        const std::string fileName = mProject.ExecutableName + platform::ExecutableExtension;
        if (!dataPath || fileName.empty()) {
            raiseException("Failed to locate child application.");
        }
        binaryFile = *dataPath / "application" / fileName;
        std::error_code error;
        if (!std::filesystem::is_regular_file(*binaryFile, error)) {
            raiseException("Failed to locate child application.");
        }
        port = generatePortNumber();
        portSecure = generatePortNumber();
        std::string arguments = "--port=" + std::to_string(port);
        if (mProject.Secure) {
            arguments += " --secureport=" + std::to_string(portSecure);
        }
        processId = applicationLaunchProcess(*binaryFile, arguments);
    }
    applicationPublicKeyPin.clear(); // a new child makes a new key
    URL = mProject.Secure ? "https://127.0.0.1:" + std::to_string(portSecure)
                          : "http://127.0.0.1:" + std::to_string(port);

    auto& clock = platform.Time();
    // Cut to whole seconds, so the deadline falls between 29 and 30 seconds into the wait.
    const double waitStart = std::trunc(secondsSince1970(clock.Now()));
    const int listening = static_cast<int>(mProject.Secure ? portSecure : port);
    while (true) {
        // A child that does not listen yet would only fail the poll and cost a pause; its port is
        // watched in short steps instead, under the same deadline.
        while (!platform.Process().Accepts(listening) &&
               secondsSince1970(clock.Now()) - waitStart <= answerDeadlineSeconds) {
            clock.Sleep(listenStep);
            loaderYield();
        }
        bool answered = false;
        try {
            auto connection = platform.Http().CreateConnection();
            connection->SetRequestHeader("User-Agent", UserAgent);
            // The child's HTTPS certificate is made at its start; nothing could vouch for it.
            connection->SetCertificateValidation(false);
            connection->Send("HEAD", URL, pollTimeoutSeconds);
            answered = connection->HTTPStatusCode() == 200;
            if (answered && mProject.Secure) {
                // The child has only just made its certificate; from here on the host talks to
                // the server that showed this key and to no other.
                applicationPublicKeyPin = connection->PeerPublicKeyPin();
            }
        } catch (const NetworkError&) {
            // Not listening yet, or too slow: no answer.
        }
        if (secondsSince1970(clock.Now()) - waitStart > answerDeadlineSeconds) {
            if (answered) {
                return;
            }
            applicationKill();
            raiseException("Child application failed to respond.");
        }
        clock.Sleep(pollPause);
        if (answered) {
            return;
        }
        loaderYield();
    }
}

std::int64_t View::applicationLaunchProcess(const std::filesystem::path& executable,
                                            const std::string& arguments) {
    // The argument text is ours ("--port=…"), so splitting at spaces is exact; no shell is involved.
    std::vector<std::string> argumentList;
    std::size_t begin = 0;
    while (begin <= arguments.size()) {
        const std::size_t end = std::min(arguments.find(' ', begin), arguments.size());
        if (end > begin) {
            argumentList.push_back(arguments.substr(begin, end - begin));
        }
        begin = end + 1;
    }
    return platform.Process().Start(executable, argumentList);
}

void View::applicationTrust(platform::HttpConnection& connection) const {
    if (mProject.Secure && !isRemote && !applicationPublicKeyPin.empty()) {
        connection.SetPinnedPublicKey(applicationPublicKeyPin);
    }
}

void View::applicationKill() {
    if (mProject.ChildIsDebugging) {
        return;
    }
    const std::int64_t id = processId;
    if (id == 0) {
        return;
    }
    // Stopping ends the child's own process group only, never other processes of the same name.
    platform.Process().Stop(id);
}

} // namespace VelmoraBundle
