#pragma once
// Reads the outline of a JSON object without building it: the members and the texts of their
// values, as views into the text. A reply of a hundred megabytes is looked into this way without
// a copy of its content; the library's SAX parser, which gives no positions, builds every string
// it passes and takes four times as long over a listing's JSON.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VelmoraBundle::childapp {

struct JsonMember {
    std::string Key;        // decoded
    std::string_view Value; // the value's JSON text, a string with its quotes
};

// The members of the JSON object that the whole text is (white space around it allowed), in
// their order; nothing when the text is not one valid JSON object. Nesting deeper than the
// host's bound (json::MaxDepth) counts as invalid.
std::optional<std::vector<JsonMember>> ObjectMembers(std::string_view text);

// The member of that key (the last one when the key repeats), or nothing.
const JsonMember* FindMember(const std::vector<JsonMember>& members, std::string_view key);

} // namespace VelmoraBundle::childapp
