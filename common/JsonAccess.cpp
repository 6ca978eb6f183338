/*
 * Turns JSON text into a value and reads its members with checks that end in one of two error
 * kinds. Parse feeds the library's parser events to Builder, whose stack of open containers
 * decides where each value lands. The accessors are layered: Has refuses anything but an object,
 * Member adds the error for an absent name, and the typed readers build on these two. A fallback
 * stands in for an absent member only, not for one of the wrong type.
 */
#include "common/JsonAccess.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace VelmoraBundle::json {

namespace {

// Builds the value as the library's own parser does, with two differences: strings are moved out
// of the parser instead of copied, and a level past MaxDepth ends the parse at once.
class Builder final : public nlohmann::json_sax<Json> {
public:
    // The lowest pointer in open_ refers to this member once a container is the root, so the
    // Builder must not be moved or copied during a parse.
    Json Root;

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t&) override { return add(value); }
    bool string(string_t& value) override { return add(std::move(value)); }
    bool binary(binary_t& value) override { return add(Json::binary(std::move(value))); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool key(string_t& name) override {
        pendingKey = std::move(name);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        // Throwing keeps the parser's own message; a false return would leave Parse with only its
        // general one.
        throw JsonError(error.what());
    }

private:
    // Places the value in the open container (or makes it the root) and returns where it went.
    // Only the last child of each open container is ever open itself, so the pointers on the
    // stack stay valid while later siblings are added.
    Json* place(Json&& value) {
        if (open_.empty()) {
            Root = std::move(value);
            return &Root;
        }
        Json& parent = *open_.back();
        if (parent.is_array()) {
            auto& items = parent.get_ref<Json::array_t&>();
            items.push_back(std::move(value));
            return &items.back();
        }
        // The name is still the right one here: in {"a":{"b":1}} the inner object is placed under
        // "a" before the event for "b" replaces pendingKey. A repeated name finds the existing
        // slot and overwrites its value.
        Json& slot = parent[pendingKey];
        slot = std::move(value);
        return &slot;
    }
    bool add(Json&& value) {
        place(std::move(value));
        return true;
    }
    bool open(Json&& container) {
        // Checked before the push: the 256th nested container finds 255 open and passes, the 257th
        // finds 256 and is refused.
        if (open_.size() >= MaxDepth) {
            throw JsonError("The JSON text nests deeper than " + std::to_string(MaxDepth) + " levels.");
        }
        // The empty container goes into the tree first and the pointer to its final place is kept,
        // so its children are added there and closing it has nothing left to move.
        open_.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    // The containers not yet closed, outermost first; empty before the root opens and again after
    // it closes.
    std::vector<Json*> open_;
    std::string pendingKey;
};

// Clamps instead of wrapping: 18446744073709551615 and 1e30 both give 9223372036854775807, while
// -2.9 gives -2.
std::int64_t integerOf(const Json& value, const std::string& name) {
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    constexpr auto smallest = std::numeric_limits<std::int64_t>::min();
    // Must come before the next test, since is_number_integer is also true for unsigned values and
    // a large one would then turn negative.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return number > static_cast<std::uint64_t>(largest) ? largest : static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        // Casting a double outside the range is undefined: the ends are compared first. 2^63 is
        // exact as a double, its neighbour below is not.
        const double number = value.get<double>();
        // NaN compares false with both ends below and would reach the cast.
        if (std::isnan(number)) {
            throw JsonError("Member \"" + name + "\" is not a number.");
        }
        if (number >= 9223372036854775808.0) {
            return largest;
        }
        // Strictly less, unlike the upper end: -2^63 itself fits the type and may be cast.
        if (number < -9223372036854775808.0) {
            return smallest;
        }
        return static_cast<std::int64_t>(number);
    }
    throw JsonError("Member \"" + name + "\" is not a number.");
}

} // namespace

Json Parse(std::string_view text) {
    Builder builder;
    try {
        if (!Json::sax_parse(text.data(), text.data() + text.size(), &builder)) {
            throw JsonError("The text is not JSON.");
        }
    } catch (const Json::exception& error) {
        throw JsonError(error.what());
    }
    // A member of a local is not moved implicitly on return; without std::move the whole tree
    // would be copied.
    return std::move(builder.Root);
}

// A member that holds null counts as present, so MemberText gives empty text for it rather than
// the fallback, and MemberBool raises JsonError.
bool Has(const Json& object, const std::string& name) {
    if (!object.is_object()) {
        throw JsonError("Cannot read member \"" + name + "\" of a JSON " + object.type_name() + ".");
    }
    return object.contains(name);
}

const Json& Member(const Json& object, const std::string& name) {
    if (!Has(object, name)) {
        throw KeyNotFoundError("Key not found: " + name);
    }
    return object.at(name);
}

std::string Text(const Json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_null()) {
        return {};
    }
    // By default dump throws on text that is not valid UTF-8; with this handler it writes the
    // replacement character instead.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string MemberText(const Json& object, const std::string& name) {
    return Text(Member(object, name));
}

std::string MemberText(const Json& object, const std::string& name, const std::string& fallback) {
    return Has(object, name) ? Text(object.at(name)) : fallback;
}

// The view points into the object or into storage, so both must outlive it unchanged. Storage is
// written only when the value is not text.
std::string_view MemberTextView(const Json& object, const std::string& name, std::string& storage) {
    const Json& value = Member(object, name);
    if (value.is_string()) {
        return value.get_ref<const std::string&>();
    }
    storage = Text(value);
    return storage;
}

// Member is called just for its errors, as its const result cannot be moved from. The name stays
// in the object with its text moved out, so take a text member once; other values are left intact.
std::string TakeMemberText(Json& object, const std::string& name) {
    (void)Member(object, name);
    Json& value = object.at(name);
    if (value.is_string()) {
        return std::move(value.get_ref<std::string&>());
    }
    return Text(value);
}

bool MemberBool(const Json& object, const std::string& name, bool fallback) {
    if (!Has(object, name)) {
        return fallback;
    }
    const auto& value = object.at(name);
    if (!value.is_boolean()) {
        throw JsonError("Member \"" + name + "\" is not a boolean.");
    }
    return value.get<bool>();
}

std::int64_t MemberInteger(const Json& object, const std::string& name, std::int64_t fallback) {
    return Has(object, name) ? integerOf(object.at(name), name) : fallback;
}

bool MemberBool(const Json& object, const std::string& name) {
    const auto& value = Member(object, name);
    if (!value.is_boolean()) {
        throw JsonError("Member \"" + name + "\" is not a boolean.");
    }
    return value.get<bool>();
}

std::int64_t MemberInteger(const Json& object, const std::string& name) {
    return integerOf(Member(object, name), name);
}

const Json& MemberObject(const Json& object, const std::string& name) {
    const auto& value = Member(object, name);
    if (!value.is_object() && !value.is_array()) {
        throw JsonError("Member \"" + name + "\" is not a JSON object.");
    }
    return value;
}

} // namespace VelmoraBundle::json
