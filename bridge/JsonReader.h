#pragma once
// Reads JSON text that may carry hundreds of megabytes in one string (a file to save, as Base64).
// The JSON library's own parser holds such a string in two growing buffers of its own before it
// copies it into the value; this reader sizes each string once and writes it once, so a page's
// large file costs about its own size again instead of four to five times it.
#include <string_view>

#include "platform/Json.h"

namespace VelmoraBundle::json {

// The value of the text, equal to what Json::parse gives (strict JSON, UTF-8 checked, the last of
// duplicate members kept in the place of the first). Raises JsonError for text that is not JSON.
Json Read(std::string_view text);

} // namespace VelmoraBundle::json
