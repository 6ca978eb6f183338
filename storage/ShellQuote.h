#pragma once
// A path in the form a POSIX shell reads back as exactly that path.
#include <string>
#include <string_view>

namespace VelmoraBundle {

// Text made only of characters that no shell treats specially stays as it is; anything else is
// wrapped in single quotes, with each single quote written as '\''.
std::string ShellQuote(std::string_view text);

} // namespace VelmoraBundle
