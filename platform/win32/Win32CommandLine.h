#pragma once
// A command line that the C runtime's parser (CommandLineToArgvW) splits back into exactly
// these arguments.
#include <string>
#include <vector>

namespace VelmoraBundle::win32 {

// One argument, quoted when it holds a space, a tab or a quote, or is empty.
std::wstring QuotedArgument(const std::wstring& argument);
// The executable's path first, as every Windows program expects its first argument to be.
std::wstring CommandLine(const std::wstring& executable, const std::vector<std::wstring>& arguments);

} // namespace VelmoraBundle::win32
