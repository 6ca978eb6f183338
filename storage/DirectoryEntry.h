#pragma once
// One entry of a listed folder as the JSON object the page expects, its members in this order:
// path (quoted for a POSIX shell), name, isFolder, length, creationDateTime, modificationDateTime,
// isReadable, isWriteable, nativePath, owner, permissions and type.
#include <ctime>
#include <string>

#include "platform/Desktop.h"
#include "platform/Directory.h"
#include "platform/Json.h"

namespace VelmoraBundle {

// Describes the entries of one folder, one after another. What it keeps from one entry to the
// next (the last dates written) spares the formatting.
class DirectoryEntryDescriber {
public:
    explicit DirectoryEntryDescriber(platform::Desktop& desktop) : desktop(desktop) {}

    // The child `item` of the listed folder, whose path (UTF-8) is `nativePath`.
    Json Describe(const platform::DirectoryItem& item, const std::string& nativePath);

private:
    // A date as ISO 8601 text, kept until another comes: files of one folder were often written
    // in the same second.
    struct DateText {
        std::time_t Moment = 0;
        bool Known = false;
        std::string Text;
    };
    const std::string& dateText(DateText& date, std::time_t moment);

    platform::Desktop& desktop;
    DateText created;
    DateText modified;
};

} // namespace VelmoraBundle
