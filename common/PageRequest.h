#pragma once
// The page's request as the host's script posts it: {"id", "method", "parameters": [text, …]}.
// Read in one pass without building a JSON tree: a parameter may carry a file of many megabytes,
// and it is moved out of the parser as it is, for the bridge to parse once.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VelmoraBundle {

struct PageRequest {
    // The page's number for its answer; 0 when the request has none (or none that is a whole
    // number).
    long long Id = 0;
    std::string Method;
    std::vector<std::string> Parameters;
};

// Nothing when the text is not such an object: not JSON, no "method" text, or containers nested
// more than one level inside it (the page's script sends each parameter as text).
std::optional<PageRequest> ReadPageRequest(std::string_view text);

} // namespace VelmoraBundle
