#pragma once
// How long an update may hold up a start. Each fetch has a deadline of its own, however steadily a
// server trickles its bytes, so that a start reaches its child within a bound whatever the release
// server does. The manifest's is fixed (FetchManifestRelease); the others can be set by the project.
#include <chrono>
#include <cstdint>

namespace VelmoraBundle {

struct UpdateDeadlines {
    // The whole fetch of a release statement (a few hundred bytes).
    std::chrono::milliseconds Statement = std::chrono::seconds(10);
    // What a download may take whatever its size: connecting, a slow start.
    std::chrono::milliseconds Download = std::chrono::seconds(60);
    // Beyond that, the time its stated size takes at this rate.
    std::int64_t SlowestBytesPerSecond = 64 * 1024;

    // The deadline of a download of this many bytes.
    std::chrono::milliseconds ForDownload(std::int64_t bytes) const;
};

} // namespace VelmoraBundle
