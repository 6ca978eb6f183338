#include "storage/DirectoryEntry.h"

#include <cstdint>

#include "platform/ShellPath.h"
#include "storage/LocalTime.h"

namespace VelmoraBundle {

const std::string& DirectoryEntryDescriber::dateText(DateText& date, std::time_t moment) {
    if (!date.Known || moment != date.Moment) {
        date.Text = IsoLocalDateTime(moment);
        date.Moment = moment;
        date.Known = true;
    }
    return date.Text;
}

Json DirectoryEntryDescriber::Describe(const platform::DirectoryItem& item, const std::string& nativePath) {
    const bool isFolder = item.Kind == platform::FileKind::Folder;
    // The members go straight to the end of the object's list: looking each name up first, as
    // entry[name] would, is wasted on a new object.
    Json entry = Json::object();
    auto& members = entry.get_ref<Json::object_t&>();
    members.reserve(12);
    members.emplace_back("path", platform::ShellPath(nativePath));
    members.emplace_back("name", item.Name);
    members.emplace_back("isFolder", isFolder);
    members.emplace_back("length", isFolder ? std::uint64_t{0} : item.Length);
    members.emplace_back("creationDateTime", dateText(created, item.Created));
    members.emplace_back("modificationDateTime", dateText(modified, item.Modified));
    members.emplace_back("isReadable", item.Readable);
    members.emplace_back("isWriteable", item.Writeable);
    members.emplace_back("nativePath", nativePath);
    members.emplace_back("owner", item.Owner);
    members.emplace_back("permissions", item.Permissions);
    members.emplace_back("type", desktop.GuessMimeType(nativePath, item.Kind));
    return entry;
}

} // namespace VelmoraBundle
