#pragma once
// Typed access to JSON members with the two error kinds the bridge tells apart: JsonError
// (text that is not JSON, or a member asked of something that is not an object) and
// KeyNotFoundError (a member the object does not hold).
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Json.h"

#include "platform/Errors.h"

namespace VelmoraBundle::json {

// Parses JSON text; raises JsonError.
Json Parse(std::string_view text);

// Whether the object holds the member; raises JsonError when it is not an object.
bool Has(const Json& object, const std::string& name);

// The member; raises JsonError when `object` is not an object, KeyNotFoundError when it is absent.
const Json& Member(const Json& object, const std::string& name);

// A value in text form: text as it is, numbers and booleans as written in JSON, null as empty
// text, objects and arrays as compact JSON.
std::string Text(const Json& value);

// The member's text without a copy when it is text (file data can be large); other values are
// put in text form into storage first.
std::string_view MemberTextView(const Json& object, const std::string& name, std::string& storage);
// Member(...) in text form.
std::string MemberText(const Json& object, const std::string& name);
// The member in text form, or the fallback when absent.
std::string MemberText(const Json& object, const std::string& name, const std::string& fallback);
// The member as a boolean or integer, or the fallback when absent; JsonError when of another type.
bool MemberBool(const Json& object, const std::string& name, bool fallback);
std::int64_t MemberInteger(const Json& object, const std::string& name, std::int64_t fallback);
// The member as a boolean or integer; KeyNotFoundError when absent, JsonError when of another type.
bool MemberBool(const Json& object, const std::string& name);
std::int64_t MemberInteger(const Json& object, const std::string& name);
// The member as a JSON object or array; KeyNotFoundError when absent, JsonError for anything else.
const Json& MemberObject(const Json& object, const std::string& name);

} // namespace VelmoraBundle::json
