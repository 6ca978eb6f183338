// Launching the child application on free loopback ports, waiting for its answer, and stopping
// it: the view's properties and messages around the ChildProcess component.
#include <system_error>

#include "child/ApplicationFolder.h"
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
    std::string failure;
    const bool answered = applicationStart(failure);
    if (mProject.ChildIsDebugging) {
        return;
    }
    if (answered) {
        // The new child runs: the version it replaced is no longer the way back.
        RetireKeptFolder(*dataPath / "application");
        return;
    }
    // A child that has not answered in time is still given the window: the viewer shows the
    // host's error page with its "Try again", which reaches a child that comes up late, and the
    // child keeps running until the window closes. Unless it is a new version and the one before
    // it is kept: that one is put back and launched instead.
    if (applicationRollBack(failure)) {
        applicationStart(failure);
    }
}

bool View::applicationStart(std::string& failure) {
    if (mProject.ChildIsDebugging) {
        applicationSecret.clear();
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
        // A new secret for every child; a child under a debugger was started by the developer
        // and is given none, and nothing goes to a remote application.
        applicationSecret = ChildProcess::DrawSecret();
        processId = applicationLaunchProcess(*binaryFile, arguments);
    }
    applicationPublicKeyPin.clear(); // a new child makes a new key
    applicationTakesBytes = false;
    URL = mProject.Secure ? "https://127.0.0.1:" + std::to_string(portSecure)
                          : "http://127.0.0.1:" + std::to_string(port);
    // The engine starts while the child does, so that only the page's own load is left.
    loaderWarmViewer();

    childProcess->AnswerDeadlineSeconds = mProject.LaunchWaitSeconds;
    const ChildProcess::Answer answer =
        childProcess->WaitForAnswer(URL, static_cast<int>(mProject.Secure ? portSecure : port), UserAgent,
                                    mProject.Secure, [this] { loaderYield(); });
    failure = answer.Failure;
    if (answer.Answered) {
        applicationPublicKeyPin = answer.PublicKeyPin;
        applicationTakesBytes = answer.TakesBytes;
    }
    return answer.Answered;
}

bool View::applicationRollBack(const std::string& failure) {
    const std::filesystem::path folder = *dataPath / "application";
    const std::string fileName = mProject.ExecutableName + platform::ExecutableExtension;
    if (!HasKeptFolder(folder, fileName)) {
        return false; // a first install: there is nothing to go back to
    }
    const std::int64_t failed = appConfig ? ConfigurationVersion(*appConfig) : 0;
    // The failed child goes first, with all it started: the version before it needs the folder.
    applicationKill();
    try {
        RecordFailedVersion(folder, failed, failure);
        RestoreKeptFolder(folder);
    } catch (const std::filesystem::filesystem_error& error) {
        platform.Log().Error("Child application version " + std::to_string(failed) + " failed to start (" +
                             failure + ") and the version before it cannot be put back: " + error.what());
        return false;
    }
    applicationLoadConfig();
    const std::int64_t restored = ConfigurationVersion(*appConfig);
    platform.Log().Error("Child application version " + std::to_string(failed) + " failed to start (" +
                         failure + "); version " + std::to_string(restored) +
                         " is back in its place, and version " + std::to_string(failed) +
                         " is not installed again.");
    platform.App().Post([queue = loaderQueue, failed, restored, failure] {
        View* owner = nullptr;
        {
            std::lock_guard lock(queue->mutex);
            owner = queue->owner;
        }
        if (owner) {
            owner->UpdateRolledBack(failed, restored, failure);
        }
    });
    return true;
}

std::int64_t View::applicationLaunchProcess(const std::filesystem::path& executable,
                                            const std::string& arguments) {
    return childProcess->Start(executable, arguments, applicationSecret);
}

void View::applicationSign(platform::HttpConnection& connection) const {
    if (!applicationSecret.empty() && !isRemote) {
        connection.SetRequestHeader(ChildProcess::SecretHeader, applicationSecret);
    }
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
