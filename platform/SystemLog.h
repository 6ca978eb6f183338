#pragma once
// The operating system's log.
#include <string>

namespace VelmoraBundle::platform {

class SystemLog {
public:
    virtual ~SystemLog() = default;
    // One line at critical severity.
    virtual void Critical(const std::string& line) = 0;
};

} // namespace VelmoraBundle::platform
