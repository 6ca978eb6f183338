#pragma once
// The steps that the child application's update and the host's own update share: reading the
// release that the update manifest announces, and running a download worker to its end.
#include <functional>
#include <optional>
#include <string>

#include "child/Manifest.h"
#include "child/Updater.h"
#include "platform/Http.h"

namespace VelmoraBundle {

// The release in the named section of the manifest at manifestURL, fetched with a short
// time-out so that an unreachable server does not hold up loading. Nothing when the server
// answers with an empty body. Raises what the request or ReadManifestRelease raises.
std::optional<ManifestRelease> FetchManifestRelease(platform::HttpClient& client,
                                                    const std::string& manifestURL,
                                                    const std::string& sectionName);

// Starts the worker and calls waiting with its progress in percent, with a short pause after
// each call, until the worker ends. What waiting raises (a cancelled loader) ends the wait.
void RunDownload(Updater& worker, const std::function<void(double percent)>& waiting);

} // namespace VelmoraBundle
