/*
 * Accepts a document whose "name" and "id" are text or numbers; a missing member passes, while
 * null or a boolean fails.
 */
#include "childapp/PostedNames.h"

namespace VelmoraBundle::childapp {

bool IsPlainName(const Json& value) {
    return value.is_string() || value.is_number();
}

bool HasPlainNames(const Json& document) {
    for (const char* member : {"name", "id"}) {
        const auto found = document.find(member);
        if (found != document.end() && !IsPlainName(*found)) {
            return false;
        }
    }
    return true;
}

} // namespace VelmoraBundle::childapp
