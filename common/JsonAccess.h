#pragma once
// Typed access to JSON members with the two error kinds the bridge tells apart: JsonError
// (text that is not JSON, or a member asked of something that is not an object) and
// KeyNotFoundError (a member the object does not hold).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Json.h"

#include "platform/Errors.h"

namespace VelmoraBundle::json {

// How deeply a value read from text may nest objects and arrays. Deeper text is refused before
// its levels are built: every later walk of a value (writing it out, comparing it) recurses once
// per level, so the limit bounds the stack that a page's text can ask for.
inline constexpr std::size_t MaxDepth = 256;

// Parses JSON text (strict, UTF-8 checked, the last of duplicate members kept in the place of the
// first); raises JsonError for text that is not JSON or nests deeper than MaxDepth. Strings are
// moved out of the parser, not copied: a file's Base64 text costs its own size once.
Json Parse(std::string_view text);

// Whether the object holds the member; raises JsonError when it is not an object.
bool Has(const Json& object, const std::string& name);

// The member; raises JsonError when `object` is not an object, KeyNotFoundError when it is absent.
const Json& Member(const Json& object, const std::string& name);

// A value in text form: text as it is, numbers and booleans as written in JSON, null as empty
// text, objects and arrays as compact JSON.
std::string Text(const Json& value);

// Member(...) in text form.
std::string MemberText(const Json& object, const std::string& name);
// The member in text form, or the fallback when absent.
std::string MemberText(const Json& object, const std::string& name, const std::string& fallback);
// The member's text without a copy when it is text; other values are put in text form into
// storage first.
std::string_view MemberTextView(const Json& object, const std::string& name, std::string& storage);
// Member(...) in text form, moved out of the object when it is text (a file's data can be large).
std::string TakeMemberText(Json& object, const std::string& name);
// The member as a boolean or integer, or the fallback when absent; JsonError when of another type.
// A number outside the 64-bit range gives the nearest end of it; a fraction is cut off.
bool MemberBool(const Json& object, const std::string& name, bool fallback);
std::int64_t MemberInteger(const Json& object, const std::string& name, std::int64_t fallback);
// The member as a boolean or integer; KeyNotFoundError when absent, JsonError when of another type.
bool MemberBool(const Json& object, const std::string& name);
std::int64_t MemberInteger(const Json& object, const std::string& name);
// The member as a JSON object or array; KeyNotFoundError when absent, JsonError for anything else.
const Json& MemberObject(const Json& object, const std::string& name);

} // namespace VelmoraBundle::json
