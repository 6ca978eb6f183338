// Launching the child application on free loopback ports, waiting for its answer, and stopping
// it: the view's properties and messages around the ChildProcess component.
#include <system_error>

#include "child/ChildProcess.h"
#include "platform/Paths.h"
#include "view/View.h"

namespace VelmoraBundle {

namespace {

constexpr std::int64_t debuggerPort = 8080;
constexpr std::int64_t debuggerPortSecure = 8081;

} // namespace

std::int64_t View::generatePortNumber() {
    return childProcess->GeneratePortNumber();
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
        binaryFile = *dataPath / "application" / platform::PathFromUtf8(fileName);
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

    const ChildProcess::Answer answer =
        childProcess->WaitForAnswer(URL, static_cast<int>(mProject.Secure ? portSecure : port), UserAgent,
                                    mProject.Secure, [this] { loaderYield(); });
    if (!answer.Answered) {
        // A child that has not answered in time is still given the window: the viewer shows the
        // host's error page with its "Try again", which reaches a child that comes up late. The
        // child keeps running until the window closes.
        return;
    }
    applicationPublicKeyPin = answer.PublicKeyPin;
}

std::int64_t View::applicationLaunchProcess(const std::filesystem::path& executable,
                                            const std::string& arguments) {
    return childProcess->Start(executable, arguments);
}

void View::applicationTrust(platform::HttpConnection& connection) const {
    if (mProject.Secure && !isRemote) {
        ChildProcess::Trust(connection, applicationPublicKeyPin);
    }
}

void View::applicationKill() {
    if (mProject.ChildIsDebugging) {
        return;
    }
    childProcess->Stop(processId);
}

} // namespace VelmoraBundle
