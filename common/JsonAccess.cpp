#include "common/JsonAccess.h"

namespace VelmoraBundle::json {

Json Parse(std::string_view text) {
    try {
        return Json::parse(text.data(), text.data() + text.size());
    } catch (const Json::exception& error) {
        throw JsonError(error.what());
    }
}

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
    return value.dump();
}

std::string_view MemberTextView(const Json& object, const std::string& name, std::string& storage) {
    const Json& value = Member(object, name);
    if (value.is_string()) {
        return value.get_ref<const std::string&>();
    }
    storage = Text(value);
    return storage;
}

std::string MemberText(const Json& object, const std::string& name) {
    return Text(Member(object, name));
}

std::string MemberText(const Json& object, const std::string& name, const std::string& fallback) {
    return Has(object, name) ? Text(object.at(name)) : fallback;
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
    if (!Has(object, name)) {
        return fallback;
    }
    const auto& value = object.at(name);
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        return static_cast<std::int64_t>(value.get<double>());
    }
    throw JsonError("Member \"" + name + "\" is not a number.");
}

bool MemberBool(const Json& object, const std::string& name) {
    const auto& value = Member(object, name);
    if (!value.is_boolean()) {
        throw JsonError("Member \"" + name + "\" is not a boolean.");
    }
    return value.get<bool>();
}

std::int64_t MemberInteger(const Json& object, const std::string& name) {
    (void)Member(object, name); // KeyNotFoundError when absent, unlike the fallback form
    return MemberInteger(object, name, 0);
}

const Json& MemberObject(const Json& object, const std::string& name) {
    const auto& value = Member(object, name);
    if (!value.is_object() && !value.is_array()) {
        throw JsonError("Member \"" + name + "\" is not a JSON object.");
    }
    return value;
}

} // namespace VelmoraBundle::json
