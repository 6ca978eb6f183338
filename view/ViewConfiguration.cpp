// The installed child application's configuration, "application.json" in the application folder.
#include <fstream>
#include <string>

#include "platform/Errors.h"
#include "view/View.h"

namespace VelmoraBundle {

namespace {

// The whole file as text, or "{}" when it cannot be opened or read (locked, a folder, gone).
std::string readConfigurationText(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::string text;
    char buffer[16 * 1024];
    while (stream) {
        stream.read(buffer, sizeof buffer);
        text.append(buffer, static_cast<std::size_t>(stream.gcount()));
    }
    // A folder opens but cannot be read: that ends in bad, a whole file in eof.
    if (!stream.eof() || stream.bad()) {
        return "{}";
    }
    return text;
}

} // namespace

void View::applicationLoadConfig() {
    if (!dataPath) {
        throw MissingObjectError("The data folder is not set.");
    }
    if (dataPath->empty()) {
        raiseException("Unable to locate user path.");
    }
    const std::filesystem::path file = *dataPath / "application" / "application.json";

    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        // A missing file keeps what an earlier load found; the first load starts from nothing.
        if (!appConfig) {
            appConfig = Json::object();
        }
        return;
    }
    Json parsed = Json::parse(readConfigurationText(file), nullptr, false);
    // Members are read from an object or an array; a bare value holds none and counts as damage.
    if (parsed.is_discarded() || !(parsed.is_object() || parsed.is_array())) {
        raiseException("Malformed application configuration data detected.");
    }
    appConfig = std::move(parsed);
}

} // namespace VelmoraBundle
