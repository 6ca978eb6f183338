#pragma once
// One level of a folder, each child with its details, links followed.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/Desktop.h"

namespace VelmoraBundle::platform {

struct DirectoryItem {
    std::string Name; // UTF-8
    FileKind Kind = FileKind::Unknown;
    std::uint64_t Length = 0;
    std::time_t Created = 0; // the birth time where the system keeps one, else the status change
    std::time_t Modified = 0;
    bool Readable = false;
    bool Writeable = false;
    std::string Owner;   // the owner's user name, or its number when it has none
    int Permissions = 0; // the POSIX permission bits, or what the system's attributes amount to
};

class DirectoryReader {
public:
    // Opens the folder; IOError (ENOTDIR for what is not a folder) when it cannot be listed.
    explicit DirectoryReader(const std::filesystem::path& folder);
    ~DirectoryReader();
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;

    // Describes the next child ("." and ".." left out) into item; false after the last. Raises
    // IOError when a child cannot be described or the folder cannot be read on.
    bool Next(DirectoryItem& item);

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace VelmoraBundle::platform
