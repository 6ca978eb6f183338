#pragma once
// The command line of the demo child: the host passes "--port=N" and, for HTTPS, "--secureport=M";
// "--headtimeout=MS" shortens or lengthens the time a request's head may take.
#include <chrono>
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
    // From a connection's start, or the end of its previous answer, to the end of the next
    // request's head.
    std::chrono::milliseconds HeadTimeout = std::chrono::seconds(5);
};

// The arguments after the program name. Raises UsageError for anything it does not know, a port
// outside 1 to 65535, a head time-out outside 1 to 600000 milliseconds, an option given twice,
// or no port at all.
Options ParseOptions(const std::vector<std::string>& arguments);

// One line on how to call the program.
std::string UsageText();

} // namespace VelmoraBundle::childapp
