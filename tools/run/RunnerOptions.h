#pragma once
// The runner's command line.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace VelmoraBundle::run {

struct RunnerOptions {
    std::string BundleID;
    std::optional<std::string> ApplicationURL;
    std::optional<std::string> ExecutableName;
    std::optional<std::string> UpdateURL;
    std::optional<std::string> UpdatePublicKey;
    std::optional<int> LaunchWaitSeconds;
    std::optional<double> UpdateCheckHours;
    bool Secure = false;
    bool ChildIsDebugging = false;
    std::optional<bool> RememberPosition;
    bool RememberSize = false;
    bool KeepOnHeartbeatFailure = false;
    bool Events = false;
    bool Help = false;
};

// A command line that cannot be run; its text says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// arguments: without the program name. Raises UsageError.
RunnerOptions ParseRunnerOptions(const std::vector<std::string>& arguments);

std::string RunnerUsage();

} // namespace VelmoraBundle::run
