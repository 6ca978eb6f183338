#pragma once
// Reading the programs' command lines.
#include <optional>
#include <string>

namespace VelmoraBundle {

// "--name=value": the value when the argument is this option, else nothing.
inline std::optional<std::string> OptionValue(const std::string& argument, const std::string& name) {
    const std::string prefix = "--" + name + "=";
    if (argument.rfind(prefix, 0) != 0) {
        return std::nullopt;
    }
    return argument.substr(prefix.size());
}

} // namespace VelmoraBundle
