#pragma once
// What the child reads of its own folder at start.
#include <filesystem>
#include <string>

namespace VelmoraBundle::childapp {

// The folder that holds the running executable (the link /proc/self/exe, so the working
// directory and argv[0] do not matter).
std::filesystem::path ProgramFolder();

// The "bundleId" of an application.json; it is the secret of the bridge's one-time codes.
// Raises std::runtime_error naming the file when it cannot be read, is not JSON, or has no
// non-empty text "bundleId".
std::string ReadBundleId(const std::filesystem::path& applicationJson);

// The host's secret of this launch (VELMORA_BUNDLE_SECRET), which its posts carry; empty when the
// program was started by hand or under a debugger.
std::string LaunchSecret();

} // namespace VelmoraBundle::childapp
