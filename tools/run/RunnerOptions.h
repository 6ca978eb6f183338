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
    // Whole seconds; none: the host's own deadlines.
    std::optional<int> StatementDeadlineSeconds;
    std::optional<int> DownloadDeadlineSeconds;
    std::vector<std::string> Open;    // --open: URLs and paths the start is given
    std::vector<std::string> Schemes; // --scheme: the URL schemes the application opens
    std::optional<int> LaunchWaitSeconds;
    std::optional<double> UpdateCheckHours;
    bool Secure = false;
    bool ChildIsDebugging = false;
    std::optional<bool> RememberPosition;
    bool RememberSize = false;
    bool KeepOnHeartbeatFailure = false;
    bool Events = false;
    bool Inspector = false;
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
