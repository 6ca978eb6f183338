#pragma once
// One entry of a listed folder as the JSON object the page expects, its members in this order:
// path (quoted for a POSIX shell), name, isFolder, length, creationDateTime, modificationDateTime,
// isReadable, isWriteable, nativePath, owner, permissions and type.
#include <sys/types.h>

#include <ctime>
#include <map>
#include <string>

#include "platform/Desktop.h"
#include "platform/Json.h"

namespace VelmoraBundle {

// Describes the entries of one folder, one after another. What it keeps from one entry to the
// next (owner names, the last dates written) spares the lookups and the formatting.
class DirectoryEntryDescriber {
public:
    explicit DirectoryEntryDescriber(platform::Desktop& desktop) : desktop(desktop) {}

    // The child `name` of the open folder `folder`, whose path is `nativePath`. Calls relative to
    // the folder's descriptor spare the kernel walking the whole path again for every child;
    // links are followed. Raises IOError when the child cannot be described.
    Json Describe(int folder, const std::string& nativePath, const char* name);

private:
    // A date as ISO 8601 text, kept until another comes: files of one folder were often written
    // in the same second.
    struct DateText {
        std::time_t Moment = 0;
        bool Known = false;
        std::string Text;
    };
    const std::string& dateText(DateText& date, std::time_t moment);
    // The owner's user name (its number when it has none), looked up once: a folder of thousands
    // of files has few owners.
    const std::string& ownerName(uid_t user);

    platform::Desktop& desktop;
    std::map<uid_t, std::string> owners;
    DateText created;
    DateText modified;
};

} // namespace VelmoraBundle
