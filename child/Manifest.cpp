/*
 * Turns the text of an update manifest into the version and download URL of one section, for the
 * platform and architecture this build was made for. ReadManifestRelease parses the text, lets
 * ManifestSection choose the object to read, then takes both values from it. Absent values become
 * defaults, while a section of the wrong type raises.
 */
#include "child/Manifest.h"

#include "child/BuildTarget.h"
#include "common/JsonAccess.h"

namespace VelmoraBundle {

const Json& ManifestSection(const Json& manifest, const std::string& sectionName) {
    if (!json::Has(manifest, sectionName)) {
        return manifest;
    }
    // A reference into `manifest`, not a copy, so it is valid only while the caller's document
    // lives.
    const Json& section = manifest.at(sectionName);
    if (!section.is_object()) {
        throw JsonError("Manifest section \"" + sectionName + "\" is not an object.");
    }
    return section;
}

std::string ManifestDownloadURL(const Json& section, std::string_view platformName,
                                std::string_view architectureName) {
    const auto download = section.find(std::string(platformName));
    if (download == section.end()) {
        return {};
    }
    if (download->is_string()) {
        return download->get<std::string>();
    }
    // With an empty architecture name, only a plain string can supply the URL.
    if (download->is_object() && !architectureName.empty()) {
        const auto url = download->find(std::string(architectureName));
        if (url != download->end() && url->is_string()) {
            return url->get<std::string>();
        }
    }
    return {};
}

ManifestRelease ReadManifestRelease(const std::string& text, const std::string& sectionName) {
    const Json manifest = json::Parse(text);
    const Json& section = ManifestSection(manifest, sectionName);
    ManifestRelease release;
    release.Version = json::MemberInteger(section, "version", 0);
    release.DownloadURL = ManifestDownloadURL(section, build::PlatformName, build::ArchitectureName);
    return release;
}

} // namespace VelmoraBundle
