#pragma once
// Compact JSON text for bodies that may carry megabytes (file contents as Base64): the same text
// as Json::dump with invalid UTF-8 replaced, but plain ASCII runs are copied in bulk instead of
// being looked at one character at a time, and nothing is copied into a temporary value first.
#include <string>
#include <string_view>

#include "platform/Json.h"

namespace VelmoraBundle::json {

// Appends the value's compact text; equal to value.dump(-1, ' ', false, replace).
void AppendCompact(std::string& out, const Json& value);
// Appends the text as a JSON string.
void AppendString(std::string& out, std::string_view text);

} // namespace VelmoraBundle::json
