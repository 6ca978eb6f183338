/*
 * Turns the runner's arguments into a RunnerOptions and holds the matching help text.
 * ParseRunnerOptions goes through the arguments once, filling fields as it meets them, and
 * afterwards checks the bundle identifier and the public key as they stand at the end. Number
 * values pass through two small helpers that throw UsageError with the option's name in the
 * message. Options that were not given stay unset, so that a later user can tell them from chosen
 * values. A new option needs a branch or table row in the parser and an entry in the help text.
 */
#include "RunnerOptions.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "common/Base64.h"
#include "common/CommandLine.h"

namespace VelmoraBundle::run {

namespace {

// A whole number of seconds, 1 or more.
int seconds(const std::string& option, const std::string& text) {
    // from_chars takes no leading space or plus sign and reports overflow. "10s" fails because end
    // stops at the "s", "99999999999" because it does not fit an int, and "0" and "-5" because
    // they are below 1.
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1) {
        throw UsageError(option + " must be a whole number of seconds, 1 or more.");
    }
    return value;
}

// strtod would accept "nan", "inf" and trailing text. Writing !(hours > 0) also refuses NaN, for
// which every ordered comparison is false; isfinite refuses "inf" and overflow such as "1e999";
// *end refuses "24h".
double positiveHours(const std::string& text) {
    char* end = nullptr;
    const double hours = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(hours > 0) || !std::isfinite(hours)) {
        throw UsageError("--update-check-hours must be a number of hours above 0, such as 24 or 0.5.");
    }
    return hours;
}

} // namespace

// When a single-valued option is repeated, the last one wins; --open and --scheme collect their
// values in the order given. The first argument that cannot be used ends the parse with
// UsageError.
RunnerOptions ParseRunnerOptions(const std::vector<std::string>& arguments) {
    RunnerOptions options;
    bool haveBundle = false;
    // The pointers lead into the local `options`, so it has to stay in place while the loop uses
    // this table. A switch must match its whole argument; one with a value attached does not match
    // here.
    const std::vector<std::pair<std::string, bool*>> switches = {
        {"--secure", &options.Secure},
        {"--child-debugging", &options.ChildIsDebugging},
        {"--remember-size", &options.RememberSize},
        {"--keep-on-heartbeat-failure", &options.KeepOnHeartbeatFailure},
        {"--events", &options.Events},
        {"--inspector", &options.Inspector},
    };
    for (const std::string& argument : arguments) {
        // Returns at once, so later arguments are not looked at and --bundle-id is not required.
        // The caller must test Help before using anything else, as BundleID may be empty. A bad
        // argument ahead of --help still throws.
        if (argument == "--help" || argument == "-h") {
            options.Help = true;
            return options;
        }
        bool matched = false;
        for (const auto& [name, flag] : switches) {
            if (argument == name) {
                *flag = true;
                matched = true;
            }
        }
        if (matched) {
            continue;
        }
        // Both spellings set the same optional, which leaves three states: on, off, and not given,
        // where the host's default stays.
        if (argument == "--remember-position" || argument == "--no-remember-position") {
            options.RememberPosition = argument == "--remember-position";
        } else if (auto value = OptionValue(argument, "bundle-id")) {
            // Checked only after the loop, so just the last identifier given has to be valid.
            options.BundleID = *value;
            haveBundle = true;
        } else if (auto value = OptionValue(argument, "application-url")) {
            options.ApplicationURL = *value;
        } else if (auto value = OptionValue(argument, "executable-name")) {
            options.ExecutableName = *value;
        } else if (auto value = OptionValue(argument, "update-url")) {
            options.UpdateURL = *value;
        } else if (auto value = OptionValue(argument, "update-public-key")) {
            options.UpdatePublicKey = *value;
        } else if (auto value = OptionValue(argument, "statement-deadline")) {
            // The option's name goes along for the message: a value of 0 gives
            // "--statement-deadline must be a whole number of seconds, 1 or more."
            options.StatementDeadlineSeconds = seconds("--statement-deadline", *value);
        } else if (auto value = OptionValue(argument, "download-deadline")) {
            options.DownloadDeadlineSeconds = seconds("--download-deadline", *value);
        } else if (auto value = OptionValue(argument, "open")) {
            options.Open.push_back(*value);
        } else if (auto value = OptionValue(argument, "scheme")) {
            options.Schemes.push_back(*value);
        } else if (auto value = OptionValue(argument, "launch-wait")) {
            options.LaunchWaitSeconds = seconds("--launch-wait", *value);
        } else if (auto value = OptionValue(argument, "update-check-hours")) {
            options.UpdateCheckHours = positiveHours(*value);
        } else {
            // Plain words without dashes end here as well; files and URLs have to come through
            // --open.
            throw UsageError("Unknown option: " + argument);
        }
    }
    // A missing identifier and an empty one are refused alike.
    if (!haveBundle || options.BundleID.empty()) {
        throw UsageError("--bundle-id=ID is required.");
    }
    // The bundle identifier names a folder: it must stay one name inside the data folder.
    if (options.BundleID == "." || options.BundleID == ".." ||
        options.BundleID.find('/') != std::string::npos) {
        // Refuses "..", which would lead out of the data folder, and "a/b", which would name a
        // folder within a folder.
        throw UsageError("--bundle-id must be a single name, for example com.example.app.");
    }
    // A key that cannot be one would only show as every update failing its check.
    if (options.UpdatePublicKey) {
        // Stays false both when decoding throws and when the length is wrong, so the two cases
        // share one message. A 32-byte key is 44 Base64 characters, padding included. Only the
        // form is checked here, not whether the key matches any signature.
        bool isKey = false;
        try {
            isKey = Base64Decode(*options.UpdatePublicKey).size() == 32;
        } catch (const Base64Error&) {
        }
        if (!isKey) {
            throw UsageError("--update-public-key must be Base64 of a 32-byte Ed25519 public key, as "
                             "velmorabundle-sign keygen prints it.");
        }
    }
    return options;
}

// The default times named in the text are not set by the parser, which leaves those fields empty.
// They are a copy of values kept elsewhere and must be changed together with them.
std::string RunnerUsage() {
    return "Usage: velmorabundle-run --bundle-id=ID [options]\n"
           "Runs a plain host view for a child application or a web application URL.\n"
           "\n"
           "  --bundle-id=ID                the application's identifier; names its data folder\n"
           "  --application-url=URL         show this URL instead of launching a child application;\n"
           "                                it names the application's folder: pages below it are\n"
           "                                the application's, others open outside (a URL ending in\n"
           "                                a file name, like .../index.html, stands for its folder)\n"
           "  --executable-name=NAME        the child application's executable in the data folder\n"
           "  --update-url=URL              the update manifest\n"
           "  --update-public-key=KEY       the Ed25519 public key (Base64) that updates are signed\n"
           "                                with; without it no update is installed\n"
           "  --statement-deadline=SECONDS  the longest a release statement may take (default 10)\n"
           "  --download-deadline=SECONDS   what an update download may take besides its size at\n"
           "                                64 KiB/s (default 60)\n"
           "  --launch-wait=SECONDS         how long the launch waits for the child's first answer\n"
           "                                (30); a new version that does not answer in time is\n"
           "                                replaced by the one before it\n"
           "  --update-check-hours=HOURS    check the manifest again this often while the window is\n"
           "                                open and download a newer child for the next start\n"
           "  --secure                      the child also serves HTTPS; the page loads over it\n"
           "  --child-debugging             the child already runs under a debugger on 8080/8081\n"
           "  --remember-position           save the window position on every move (the default)\n"
           "  --no-remember-position        do not save it\n"
           "  --remember-size               save the window size on every resize\n"
           "  --keep-on-heartbeat-failure   keep running when the application stops answering the\n"
           "                                heartbeat (HEAD on its URL every 10 s, status 200)\n"
           "  --events                      write one JSON object per line for every event\n"
           "  --inspector                   let F12 or Ctrl+Shift+I open WebKit's inspector\n"
           "  --scheme=NAME                 a URL scheme the application opens (NAME://...);\n"
           "                                repeatable\n"
           "  --open=URL-OR-PATH            open this URL of a declared scheme or this file with the\n"
           "                                application; repeatable. A running instance of the same\n"
           "                                bundle identifier is handed it instead\n"
           "  --help                        show this text\n"
           "\n"
           "The exit status is the host's quit status; 2 for a bad command line.\n";
}

} // namespace VelmoraBundle::run
