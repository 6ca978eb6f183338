#pragma once
// Reads JSON text that may carry hundreds of megabytes in one string (a file to save, as Base64).
// The JSON library's DOM parser holds such a string three to four times over while it reads it;
// here the library's SAX parser reads the text with its long strings left out, the long strings
// are read by the library piece by piece, and every string is moved into the value, not copied.
// A page's large file then costs about its own size again.
#include <string_view>

#include "platform/Json.h"

namespace VelmoraBundle::json {

// The value of the text, equal to what Json::parse gives (strict JSON, UTF-8 checked, the last of
// duplicate members kept in the place of the first). Raises JsonError for text that is not JSON.
Json Read(std::string_view text);

} // namespace VelmoraBundle::json
