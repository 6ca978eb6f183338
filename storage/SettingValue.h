#pragma once
// A value of the settings store: text, a 64-bit integer, a double or a boolean. The empty
// alternative binds as SQL NULL (which the store refuses).
#include <cstdint>
#include <string>
#include <variant>

namespace VelmoraBundle {

using SettingValue = std::variant<std::monostate, std::string, std::int64_t, double, bool>;

} // namespace VelmoraBundle
