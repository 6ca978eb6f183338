#pragma once
// Reads JSON text that may carry hundreds of megabytes in one string (a file to save, as Base64).
// The JSON library's DOM parser copies every string it has read into the value; this reader takes
// the library's events and moves each string into the value instead, so that a page's large file
// is not held once more while the text is read.
#include <string_view>

#include "platform/Json.h"

namespace VelmoraBundle::json {

// The value of the text, equal to what Json::parse gives (strict JSON, UTF-8 checked, the last of
// duplicate members kept in the place of the first). Raises JsonError for text that is not JSON.
Json Read(std::string_view text);

} // namespace VelmoraBundle::json
