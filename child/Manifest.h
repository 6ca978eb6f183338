#pragma once
// The update manifest: a JSON object with up to two sections, "child" for the child application
// and "parent" for the host. A reader whose section is missing takes the whole manifest, so a
// manifest without sections describes one release for both.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Json.h"

namespace VelmoraBundle {

struct ManifestRelease {
    std::int64_t Version = 0;
    // Empty when the manifest has no download for this build.
    std::string DownloadURL;
};

// The named section of the manifest, or the manifest itself when it has no such member.
// Raises JsonError when the manifest or the section is not an object.
const Json& ManifestSection(const Json& manifest, const std::string& sectionName);

// The section's download for a build: its platform member either is the URL itself or maps
// architecture keys to URLs. Empty when the member, the architecture or a text value is missing.
std::string ManifestDownloadURL(const Json& section, std::string_view platformName,
                                std::string_view architectureName);

// The release that the manifest text announces for this build in the named section ("version",
// default 0, and the download URL). Raises JsonError when the text is not JSON, the manifest
// or the section is not an object, or "version" is not a number.
ManifestRelease ReadManifestRelease(const std::string& text, const std::string& sectionName);

} // namespace VelmoraBundle
