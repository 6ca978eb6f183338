/*
 * Compiles the build number into the host, so it cannot change at run time.
 */
#include "platform/Application.h"

#ifndef VELMORA_BUILD_NUMBER
#define VELMORA_BUILD_NUMBER 0
#endif

namespace VelmoraBundle::platform {

std::int64_t Application::NonReleaseVersion() const {
    return VELMORA_BUILD_NUMBER;
}

} // namespace VelmoraBundle::platform
