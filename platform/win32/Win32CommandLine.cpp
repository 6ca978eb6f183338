#include "Win32CommandLine.h"

namespace VelmoraBundle::win32 {

std::wstring QuotedArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    // Backslashes are literal except before a quote, where each one must be doubled.
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

std::wstring CommandLine(const std::wstring& executable, const std::vector<std::wstring>& arguments) {
    // The program's own name is read up to the next quote, without escapes.
    std::wstring line = L"\"" + executable + L"\"";
    for (const std::wstring& argument : arguments) {
        line += L' ';
        line += QuotedArgument(argument);
    }
    return line;
}

} // namespace VelmoraBundle::win32
