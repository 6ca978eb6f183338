#include "childapp/HostCheck.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace VelmoraBundle::childapp {

namespace {

bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

bool IsOwnHost(std::string_view host, int port, int defaultPort) {
    const std::string suffix = ":" + std::to_string(port);
    for (std::string_view name : {std::string_view("127.0.0.1"), std::string_view("localhost")}) {
        if (sameText(host, std::string(name) + suffix) || (port == defaultPort && sameText(host, name))) {
            return true;
        }
    }
    return false;
}

} // namespace VelmoraBundle::childapp
