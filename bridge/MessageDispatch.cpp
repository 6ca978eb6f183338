#include "bridge/MessageDispatch.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "common/JsonAccess.h"
#include "common/TextCompare.h"
#include "storage/HostSettings.h"
#include "storage/LocalFiles.h"

namespace VelmoraBundle {

namespace {

constexpr const char* defaultSavePath = "{desktop}/file.txt";

Json settingJson(const SettingValue& value) {
    return std::visit(
        [](const auto& held) -> Json {
            if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::monostate>) {
                return nullptr;
            } else {
                return held;
            }
        },
        value);
}

// The rows whose reading of the payload ends the message silently on a JSON error.
template <typename Action> void guarded(const Action& action) {
    try {
        action();
    } catch (const JsonError&) {
    }
}

} // namespace

void MessageHandlers::FileRead(const std::string& path) {
    FileWork("internal_fileRead", [path](const LocalFiles& files) { return files.Read(path); });
}

void DispatchMessage(MessageHandlers& handlers, const ReplySink& reply, const std::string& name,
                     Json payload) {
    const auto is = [&name](const char* row) { return EqualIgnoringCase(name, row); };

    if (is("internal_windowChanged")) {
        if (!payload.is_array()) {
            handlers.WindowChanged(json::MemberBool(payload, "value"));
        }
    } else if (is("internal_settingRead")) {
        if (!payload.is_array()) {
            guarded([&] {
                const std::string settingName = json::MemberText(payload, "name");
                const std::string defaultValue = json::MemberText(payload, "value");
                Json data = Json::object();
                data["name"] = settingName;
                // The host's own settings are not the page's: read as never written.
                data["value"] = IsHostSetting(settingName)
                                    ? Json(defaultValue)
                                    : settingJson(handlers.SettingRead(settingName, defaultValue));
                reply("internal_settingRead", data);
            });
        }
    } else if (is("internal_settingWrite")) {
        if (!payload.is_array()) {
            guarded([&] {
                const std::string settingName = json::MemberText(payload, "name");
                const std::string value = json::MemberText(payload, "value");
                if (!IsHostSetting(settingName)) {
                    handlers.SettingWrite(settingName, value);
                }
            });
        }
    } else if (is("internal_quit")) {
        if (!payload.is_array()) {
            handlers.Quit(json::MemberInteger(payload, "value"));
        }
    } else if (is("internal_fileSelect")) {
        handlers.FileSelect(payload);
    } else if (is("internal_fileSaveDialog")) {
        handlers.FileSaveDialog(payload);
    } else if (is("internal_fileSave")) {
        // Read before anything is queued: a payload without "data" is a fault of the message. The
        // data is moved, not copied: it carries the whole file.
        const std::string path = json::MemberText(payload, "path", defaultSavePath);
        std::string data = json::TakeMemberText(payload, "data");
        handlers.FileWork("internal_fileSave", [path, data = std::move(data)](const LocalFiles& files) {
            return files.Save(path, data);
        });
    } else if (is("internal_folderSelect")) {
        handlers.FolderSelect(payload);
    } else if (is("internal_messageDialog")) {
        handlers.MessageDialog(payload);
    } else if (is("internal_windowMessage")) {
        handlers.WindowMessage(json::MemberText(payload, "value"));
    } else if (is("internal_directoryListing")) {
        guarded([&] {
            handlers.FileWork("internal_directoryListing",
                              [path = json::MemberText(payload, "path")](const LocalFiles& files) {
                                  return files.Listing(path);
                              });
        });
    } else if (is("internal_fileRead")) {
        guarded([&] { handlers.FileRead(json::MemberText(payload, "path")); });
    } else {
        handlers.Other(name, payload);
    }
}

} // namespace VelmoraBundle
