#include "child/UpdateDeadlines.h"

#include <algorithm>

namespace VelmoraBundle {

std::chrono::milliseconds UpdateDeadlines::ForDownload(std::int64_t bytes) const {
    const std::int64_t rate = std::max<std::int64_t>(SlowestBytesPerSecond, 1);
    // In whole seconds and the rest apart, so that no size a statement may state overflows.
    const std::int64_t sizeMilliseconds = std::max<std::int64_t>(bytes, 0) / rate * 1000 +
                                          std::max<std::int64_t>(bytes, 0) % rate * 1000 / rate;
    return Download + std::chrono::milliseconds(sizeMilliseconds);
}

} // namespace VelmoraBundle
