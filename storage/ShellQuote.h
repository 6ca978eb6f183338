#pragma once
// A path in the form a POSIX shell reads back as exactly that path.
#include <string>

namespace VelmoraBundle {

// Text made only of characters that no shell treats specially stays as it is; anything else is
// wrapped in single quotes, with each single quote written as '\''.
std::string ShellQuote(const std::string& text);

} // namespace VelmoraBundle
