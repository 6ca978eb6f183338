#pragma once
// The JSON value of the host: an object keeps its members in the order they were set, so that
// replies go out with their members in the documented order.
#include <nlohmann/json.hpp>

namespace VelmoraBundle {
using Json = nlohmann::ordered_json;
} // namespace VelmoraBundle
