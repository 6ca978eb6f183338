/*
 * Builds each accepted spelling of the listener's address and compares the whole header with it,
 * so a longer name that merely begins with one fails.
 */
#include "childapp/HostCheck.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "common/TextCompare.h"

namespace VelmoraBundle::childapp {

namespace {} // namespace

bool IsOwnHost(std::string_view host, int port, int defaultPort) {
    const std::string suffix = ":" + std::to_string(port);
    for (std::string_view name : {std::string_view("127.0.0.1"), std::string_view("localhost")}) {
        // With port 8080 and default 80, "LOCALHOST:8080" passes, while "localhost" and
        // "localhost:80" do not.
        if (EqualIgnoringCase(host, std::string(name) + suffix) ||
            (port == defaultPort && EqualIgnoringCase(host, name))) {
            return true;
        }
    }
    return false;
}

} // namespace VelmoraBundle::childapp
