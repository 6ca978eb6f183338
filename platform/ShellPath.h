#pragma once
// A path in the form the system's command line reads back as that same path.
#include <string>
#include <string_view>

namespace VelmoraBundle::platform {

// POSIX: text made only of characters that no shell treats specially stays as it is; anything
// else is wrapped in single quotes, each single quote written as '\''. Windows: the short (8.3)
// form of an existing item, in double quotes when it still holds a character that the command
// shell would split at or read specially (a volume without short names keeps the long ones).
std::string ShellPath(std::string_view path);

} // namespace VelmoraBundle::platform
