#pragma once
// Comparisons of the program's texts (message names, menu texts) without regard to case.
#include <algorithm>
#include <cctype>
#include <string_view>

namespace VelmoraBundle {

inline bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

} // namespace VelmoraBundle
