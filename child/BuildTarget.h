#pragma once
// What this build of the host runs on: the names that pick its downloads and its shipped child
// application. The child's executable name ends in platform::ExecutableExtension.
#include <string_view>

namespace VelmoraBundle::build {

// The update manifest's key and the folder of "compiled" in the resources that hold this build's child.
#ifdef _WIN32
inline constexpr std::string_view PlatformName = "windows";
#else
inline constexpr std::string_view PlatformName = "linux";
#endif

// The manifest's architecture key of the processor family this build is for; empty for others,
// which then find no download in an architecture table.
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
inline constexpr std::string_view ArchitectureName = "x86";
#elif defined(__aarch64__) || defined(_M_ARM64) || defined(__arm__) || defined(_M_ARM)
inline constexpr std::string_view ArchitectureName = "arm";
#else
inline constexpr std::string_view ArchitectureName = "";
#endif

} // namespace VelmoraBundle::build
