#pragma once
// The installed child application's folder: its version, whether it can run, and replacing it
// with a new copy in one step.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/Json.h"

namespace VelmoraBundle {

// "version" of a child application's configuration; 0 when it is no object or has no numeric
// "version".
std::int64_t ConfigurationVersion(const Json& configuration);

// "version" of the folder's "application.json"; 0 when the file is missing, unreadable, not
// JSON, or has no numeric "version".
std::int64_t ApplicationVersion(const std::filesystem::path& folder);

// Whether the folder holds no child application to run: the executable is missing, or, for a
// project without an executable name, the folder is missing or empty.
bool ApplicationMissing(const std::filesystem::path& folder, const std::string& executableFileName);

// Puts back the folder that an install cut short between its two renames had moved aside, when
// the folder in its place holds nothing to run, and clears what such an install left behind.
void RecoverInterruptedInstall(const std::filesystem::path& folder, const std::string& executableFileName);

// The sibling folder where a new copy of the folder is made before it is swapped in.
std::filesystem::path StagingFolder(const std::filesystem::path& folder);

// Replaces the folder by the complete folder incoming with two renames (the old folder aside,
// the new one in, the old one removed). A swap cut short between the renames is rolled back by
// RecoverInterruptedInstall. Raises std::filesystem::filesystem_error; a failed swap leaves the
// folder as it was and removes incoming.
void SwapInFolder(const std::filesystem::path& incoming, const std::filesystem::path& folder);

// Replaces the folder by a copy of source: the copy is made in a sibling folder and renamed into
// place, so that a copy that fails or is cut short leaves the folder as it was. Raises the
// copy's std::filesystem::filesystem_error.
void InstallFolderCopy(const std::filesystem::path& source, const std::filesystem::path& folder);

} // namespace VelmoraBundle
