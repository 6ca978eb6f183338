#pragma once
// What this build of the host runs on: the names that pick its downloads, its shipped child
// application and the child's executable. One place, so a Windows build changes only these.
#include <string_view>

namespace VelmoraBundle::build {

#ifdef _WIN32
// The update manifest's key and the folder of "compiled" in the resources that hold this build's child.
inline constexpr std::string_view PlatformName = "windows";
// Appended to the project's executable name.
inline constexpr std::string_view ExecutableSuffix = ".exe";
#else
inline constexpr std::string_view PlatformName = "linux";
inline constexpr std::string_view ExecutableSuffix = "";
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
