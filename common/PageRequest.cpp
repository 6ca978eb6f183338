/*
 * Reads a request straight from parser events, tracking little more than the depth and the latest
 * member name of the outer object. Depth 1 is that object and depth 2 a container directly inside
 * it; scalar keeps a value only within the parameters array. A handler that returns false stops
 * the parse, and ReadPageRequest answers this, a library exception and a missing method alike,
 * with nothing.
 */
#include "common/PageRequest.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <utility>

namespace VelmoraBundle {

namespace {

// Keeps "id", "method" and the items of "parameters" of the outer object and skips everything else; a
// level below the parameters' items ends the reading.
class RequestReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    PageRequest Request;
    bool HasMethod = false;

    bool null() override { return scalar("null"); }
    bool boolean(bool value) override { return scalar(value ? "true" : "false"); }
    bool number_integer(number_integer_t value) override {
        if (depth == 1 && memberName == "id") {
            Request.Id = value;
        }
        return scalar(std::to_string(value));
    }
    // The parser reports whole numbers without a minus sign here and negative ones to
    // number_integer, so both look for "id". One above LLONG_MAX leaves Id unchanged.
    bool number_unsigned(number_unsigned_t value) override {
        if (depth == 1 && memberName == "id" && value <= static_cast<number_unsigned_t>(LLONG_MAX)) {
            Request.Id = static_cast<long long>(value);
        }
        return scalar(std::to_string(value));
    }
    // Passes on the digits as written, so 1.50 stays "1.50".
    bool number_float(number_float_t, const string_t& written) override { return scalar(written); }
    bool string(string_t& value) override {
        if (depth == 1 && memberName == "method") {
            Request.Method = std::move(value);
            HasMethod = true;
            return true;
        }
        return scalar(std::move(value));
    }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(false); }
    bool key(string_t& name) override {
        // Names inside nested objects are ignored, so an inner "id" or "method" cannot pass for
        // the outer one.
        if (depth == 1) {
            memberName = std::move(name);
        }
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool scalar(std::string text) {
        if (inParameters && depth == 2) {
            Request.Parameters.push_back(std::move(text));
        }
        // At depth 0 the whole text is a bare scalar, which is no request.
        return depth >= 1;
    }
    bool open(bool array) {
        ++depth;
        if (depth == 1) {
            return !array;
        }
        // For "parameters": ["a", 7] the items then arrive at depth 2 and are stored as "a" and
        // "7".
        if (depth == 2 && memberName == "parameters" && array) {
            inParameters = true;
            return true;
        }
        // Only the outer object's other members may hold containers, one level deep.
        return depth == 2 && !inParameters;
    }
    bool close() {
        // The depth still counts the container being closed, so 2 means a direct child of the
        // outer object.
        if (depth == 2) {
            inParameters = false;
        }
        --depth;
        return true;
    }

    int depth = 0;
    bool inParameters = false;
    std::string memberName;
};

} // namespace

std::optional<PageRequest> ReadPageRequest(std::string_view text) {
    RequestReader reader;
    try {
        if (!nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &reader) ||
            !reader.HasMethod) {
            return std::nullopt;
        }
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    return std::move(reader.Request);
}

} // namespace VelmoraBundle
