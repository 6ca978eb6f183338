#include "childapp/Options.h"

#include <charconv>

namespace VelmoraBundle::childapp {

namespace {

int portValue(const std::string& option, const std::string& text) {
    int port = 0;
    const char* end = text.data() + text.size();
    auto [rest, error] = std::from_chars(text.data(), end, port);
    // from_chars accepts a leading minus sign; a port is digits only.
    if (text.empty() || text.front() == '-' || error != std::errc() || rest != end || port < 1 ||
        port > 65535) {
        throw UsageError("invalid port in " + option + ": \"" + text + "\" (expected 1 to 65535)");
    }
    return port;
}

void setOnce(std::optional<int>& target, const std::string& option, const std::string& name,
             const std::string& value) {
    if (target) {
        throw UsageError(name + " given more than once");
    }
    target = portValue(option, value);
}

} // namespace

Options ParseOptions(const std::vector<std::string>& arguments) {
    Options options;
    for (const std::string& argument : arguments) {
        const auto equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : argument.substr(equals + 1);
        if (name == "--port" && equals != std::string::npos) {
            setOnce(options.Port, argument, name, value);
        } else if (name == "--secureport" && equals != std::string::npos) {
            setOnce(options.SecurePort, argument, name, value);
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
    return "usage: velmorabundleweb [--port=N] [--secureport=M] (at least one)";
}

} // namespace VelmoraBundle::childapp
