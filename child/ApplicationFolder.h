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
// the folder in its place holds nothing to run, and clears what such an install left behind: an
// unfinished copy, a kept folder that holds nothing to run, and one whose successor answered.
// A runnable kept folder beside a runnable folder stays until the launch has decided.
void RecoverInterruptedInstall(const std::filesystem::path& folder, const std::string& executableFileName);

// The previous generation of the folder, which a swap keeps beside it until the new child has
// answered once.
std::filesystem::path KeptFolder(const std::filesystem::path& folder);

// Whether a runnable previous generation is kept beside the folder.
bool HasKeptFolder(const std::filesystem::path& folder, const std::string& executableFileName);

// Puts the kept folder back in place of the folder, which goes. Raises
// std::filesystem::filesystem_error; cut short between its renames, the next start's recovery
// finishes it.
void RestoreKeptFolder(const std::filesystem::path& folder);

// The folder's child has answered: the kept folder is no longer needed and goes at the next
// start (renamed now, so that nothing restores it).
void RetireKeptFolder(const std::filesystem::path& folder);

// The highest child version that was installed and failed to answer: never installed again
// (0: none). Kept in a file beside the folder, out of the page's reach.
std::int64_t FailedVersion(const std::filesystem::path& folder);
// Records that the version failed, and why. Raises std::filesystem::filesystem_error.
void RecordFailedVersion(const std::filesystem::path& folder, std::int64_t version,
                         const std::string& reason);

// The sibling folder where a new copy of the folder is made before it is swapped in.
std::filesystem::path StagingFolder(const std::filesystem::path& folder);

// Replaces the folder by the complete folder incoming with two renames (the old folder aside,
// the new one in). An old folder that runs stays aside as the kept folder until the new child
// answers; where a kept folder is already there (its successor never answered), that one stays
// and the old folder goes. A swap cut short between the renames is rolled back by
// RecoverInterruptedInstall. Raises std::filesystem::filesystem_error; a failed swap leaves the
// folder as it was and removes incoming.
void SwapInFolder(const std::filesystem::path& incoming, const std::filesystem::path& folder,
                  const std::string& executableFileName);

// Replaces the folder by a copy of source: the copy is made in a sibling folder and swapped in
// (SwapInFolder), so that a copy that fails or is cut short leaves the folder as it was. Raises the
// copy's std::filesystem::filesystem_error.
void InstallFolderCopy(const std::filesystem::path& source, const std::filesystem::path& folder,
                       const std::string& executableFileName);

} // namespace VelmoraBundle
