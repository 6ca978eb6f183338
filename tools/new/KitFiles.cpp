/*
 * Works out where the templates and the signing key belong from the running program's location and
 * the environment, creating nothing on disk.
 */
#include "KitFiles.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace VelmoraBundle::newapp {

namespace fs = std::filesystem;

fs::path TemplateFolder() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        // For example /opt/kit/bin/tool leads to /opt/kit/share/velmorabundle/templates.
        const fs::path installed =
            program.parent_path().parent_path() / "share" / "velmorabundle" / "templates";
        // With the error argument, a missing folder gives false instead of throwing, so the search
        // goes on.
        if (fs::is_directory(installed / "common", error)) {
            return installed;
        }
    }
#ifdef VELMORA_NEW_SOURCE_TEMPLATES
    if (fs::is_directory(fs::path(VELMORA_NEW_SOURCE_TEMPLATES) / "common", error)) {
        return VELMORA_NEW_SOURCE_TEMPLATES;
    }
#endif
    throw std::runtime_error("cannot find the application templates (share/velmorabundle/templates)");
}

fs::path DefaultKeyFile(const std::string& bundleId) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    fs::path folder;
    // A variable that is set but empty counts as unset.
    if (config && *config) {
        folder = config;
    } else if (home && *home) {
        folder = fs::path(home) / ".config";
    } else {
        throw std::runtime_error("neither XDG_CONFIG_HOME nor HOME is set: give --key-file");
    }
    return folder / "velmorabundle" / "keys" / (bundleId + ".pem");
}

} // namespace VelmoraBundle::newapp
