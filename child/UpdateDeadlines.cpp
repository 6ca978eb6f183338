#include "child/UpdateDeadlines.h"

#include <algorithm>

namespace VelmoraBundle {

std::chrono::milliseconds UpdateDeadlines::ForDownload(std::int64_t bytes) const {
    const std::int64_t rate = std::max<std::int64_t>(SlowestBytesPerSecond, 1);
    // Sizes are bounded (a gibibyte at most), so the milliseconds cannot overflow.
    const std::int64_t sizeMilliseconds = std::max<std::int64_t>(bytes, 0) / rate * 1000 +
                                          std::max<std::int64_t>(bytes, 0) % rate * 1000 / rate;
    return Download + std::chrono::milliseconds(sizeMilliseconds);
}

} // namespace VelmoraBundle
