#pragma once
// The members "name" and "id" of a host's post, by which the page tells messages apart and pairs
// replies with requests: only text or a number is taken. Anything else (an object, an array)
// would be something a page's code compares or prints, and a deep one costs a walk per level.
#include "platform/Json.h"

namespace VelmoraBundle::childapp {

// Whether the value is text or a number.
bool IsPlainName(const Json& value);

// Whether the object's "name" and "id", where it has them, are text or numbers.
bool HasPlainNames(const Json& document);

} // namespace VelmoraBundle::childapp
