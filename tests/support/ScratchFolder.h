/*
 * Creates a randomly named folder under the system's temporary directory and deletes it with its
 * contents on destruction.
 */
#pragma once
// A fresh folder for one test, removed afterwards.
#include <filesystem>
#include <random>
#include <string>

namespace VelmoraBundle::test {

class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        Path = std::filesystem::temp_directory_path() /
               ("velmora-test-" + std::to_string(random()) + std::to_string(random()));
        // An existing folder is no error here, so only the two random numbers keep tests apart.
        std::filesystem::create_directories(Path);
    }
    ~ScratchFolder() {
        // Failures land in this ignored code; an exception leaving the destructor would end the
        // program.
        std::error_code error;
        // Removal needs the owner's access, which a test may have taken from the folder; entries
        // inside keep their permissions.
        std::filesystem::permissions(Path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
        std::filesystem::remove_all(Path, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::filesystem::path Path;
};

} // namespace VelmoraBundle::test
