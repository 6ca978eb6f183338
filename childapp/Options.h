#pragma once
// The command line of the demo child: the host passes "--port=N" and, for HTTPS, "--secureport=M".
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace VelmoraBundle::childapp {

// A command line that the program cannot follow; its message says why, for standard error.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Options {
    std::optional<int> Port;       // plain HTTP on 127.0.0.1
    std::optional<int> SecurePort; // HTTPS on 127.0.0.1
};

// The arguments after the program name. Raises UsageError for anything it does not know, a port
// outside 1 to 65535, an option given twice, or no port at all.
Options ParseOptions(const std::vector<std::string>& arguments);

// One line on how to call the program.
std::string UsageText();

} // namespace VelmoraBundle::childapp
