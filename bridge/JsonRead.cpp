#include "bridge/JsonRead.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/Errors.h"

namespace VelmoraBundle::json {

namespace {

// Builds the value from the parser's events. The containers being filled are kept on a stack of
// their own (the library's parser does not recurse either), so deep nesting from a page cannot
// exhaust the thread's stack.
class Builder final : public Json::json_sax_t {
public:
    bool null() override { return place(nullptr); }
    bool boolean(bool value) override { return place(value); }
    bool number_integer(number_integer_t value) override { return place(value); }
    bool number_unsigned(number_unsigned_t value) override { return place(value); }
    bool number_float(number_float_t value, const string_t&) override { return place(value); }
    // The parser hands over its own buffer, which it clears before the next token anyway.
    bool string(string_t& value) override { return place(std::move(value)); }
    bool binary(binary_t& value) override { return place(std::move(value)); }

    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    // A repeated name keeps its first place and takes the last value, as with Json::parse.
    bool key(string_t& name) override {
        member = &(*containers.back())[std::move(name)];
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        failure = error.what();
        return false;
    }

    Json Root;
    std::string failure;

private:
    template <typename Value> bool place(Value&& value) {
        put(std::forward<Value>(value));
        return true;
    }

    // Puts the value in its place: the root, the next element of the innermost array, or the
    // member whose name was read last.
    template <typename Value> Json& put(Value&& value) {
        if (containers.empty()) {
            Root = Json(std::forward<Value>(value));
            return Root;
        }
        Json& container = *containers.back();
        if (container.is_array()) {
            container.emplace_back(std::forward<Value>(value));
            return container.back();
        }
        *member = Json(std::forward<Value>(value));
        return *member;
    }

    bool open(Json container) {
        containers.push_back(&put(std::move(container)));
        return true;
    }

    bool close() {
        containers.pop_back();
        return true;
    }

    std::vector<Json*> containers;
    Json* member = nullptr;
};

} // namespace

Json Read(std::string_view text) {
    Builder builder;
    bool read = false;
    try {
        read = Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const Json::exception& error) {
        throw JsonError(error.what());
    }
    if (!read) {
        throw JsonError(builder.failure.empty() ? "Invalid JSON." : builder.failure);
    }
    return std::move(builder.Root);
}

} // namespace VelmoraBundle::json
