/*
 * Turns the argument list into an Options value, or throws UsageError at the first argument that
 * breaks a rule. ParseOptions splits each argument at its first equals sign; setOnce refuses
 * repeats and leaves digits and range to numberValue.
 */
#include "childapp/Options.h"

#include <charconv>

namespace VelmoraBundle::childapp {

namespace {

int numberValue(const std::string& option, const std::string& text, const char* what, int largest) {
    int number = 0;
    const char* end = text.data() + text.size();
    // Stops at the first character that is no digit, so "80x" leaves rest short of end and is
    // refused; a number too big for int sets error.
    auto [rest, error] = std::from_chars(text.data(), end, number);
    // from_chars accepts a leading minus sign; the values are digits only.
    if (text.empty() || text.front() == '-' || error != std::errc() || rest != end || number < 1 ||
        number > largest) {
        throw UsageError("invalid " + std::string(what) + " in " + option + ": \"" + text +
                         "\" (expected 1 to " + std::to_string(largest) + ")");
    }
    return number;
}

void setOnce(std::optional<int>& target, const std::string& option, const std::string& name,
             const std::string& value, const char* what = "port", int largest = 65535) {
    // An empty target is the only sign that the option is new, so it must start without a value.
    if (target) {
        throw UsageError(name + " given more than once");
    }
    target = numberValue(option, value, what, largest);
}

} // namespace

Options ParseOptions(const std::vector<std::string>& arguments) {
    Options options;
    // Options.HeadTimeout has a default and cannot show whether the option was given; this
    // optional can.
    std::optional<int> headTimeout;
    for (const std::string& argument : arguments) {
        // Without an equals sign the name is the whole argument: "--port" is reported as unknown,
        // "--port=" as an invalid port.
        const auto equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : argument.substr(equals + 1);
        if (name == "--port" && equals != std::string::npos) {
            setOnce(options.Port, argument, name, value);
        } else if (name == "--secureport" && equals != std::string::npos) {
            setOnce(options.SecurePort, argument, name, value);
        } else if (name == "--headtimeout" && equals != std::string::npos) {
            setOnce(headTimeout, argument, name, value, "time-out", 600000);
            options.HeadTimeout = std::chrono::milliseconds(*headTimeout);
        } else {
            throw UsageError("unknown argument \"" + argument + "\"");
        }
    }
    if (!options.Port && !options.SecurePort) {
        throw UsageError("no port given");
    }
    return options;
}

std::string UsageText() {
    return "usage: velmorabundleweb [--port=N] [--secureport=M] (at least one) [--headtimeout=MS]";
}

} // namespace VelmoraBundle::childapp
