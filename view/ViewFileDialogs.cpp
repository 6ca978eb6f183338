// The page's open-file, save and select-folder dialogs. Each reply carries the request's "id";
// cancelling is an answer like any other.
#include <cerrno>
#include <system_error>

#include "common/JsonAccess.h"
#include "platform/Paths.h"
#include "storage/Base64File.h"
#include "view/View.h"

namespace VelmoraBundle {

namespace {

enum class DialogKind { OpenFile, Save, Folder };

// The texts go to the dialog unchanged; an absent one is the empty text.
platform::FileDialogRequest fileDialogRequest(const Json& parameters, DialogKind kind) {
    platform::FileDialogRequest request;
    request.ActionButtonCaption = json::MemberText(parameters, "actionButtonCaption", "");
    if (kind == DialogKind::OpenFile) {
        request.AllowMultipleSelections = json::MemberBool(parameters, "allowMultipleSelections", false);
    }
    request.CancelButtonCaption = json::MemberText(parameters, "cancelButtonCaption", "");
    request.Filter = json::MemberText(parameters, "filter", "");
    request.PromptText = json::MemberText(parameters, "promptText", "");
    request.SuggestedFilename = json::MemberText(parameters, "suggestedFilename", "");
    request.Title = json::MemberText(parameters, "title", "");
    return request;
}

// A chosen symbolic link stands for the file it leads to. A link that leads nowhere is reported
// as it is: the user did choose it.
std::filesystem::path resolvedLink(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_symlink(file, error)) {
        return file;
    }
    auto target = std::filesystem::canonical(file, error);
    return error ? file : target;
}

} // namespace

void View::receivedFileSelect(const Json& parameters) {
    const std::string id = json::MemberText(parameters, "id");
    const auto request = fileDialogRequest(parameters, DialogKind::OpenFile);
    Json reply = Json::object();
    reply["id"] = id;

    const std::vector<std::filesystem::path> chosen = platform.Dialog().ShowOpenFileDialog(request);

    Json paths = Json::array();
    if (chosen.empty()) {
        reply["result"] = false;
    } else {
        reply["result"] = true;
        const bool followAlias = json::MemberBool(parameters, "followAlias", true);
        for (const auto& file : chosen) {
            paths.push_back(platform::Utf8FromPath(followAlias ? resolvedLink(file) : file));
        }
    }
    reply["paths"] = std::move(paths);
    SendMessage("internal_fileSelect", reply);
}

void View::receivedFileSaveDialog(const Json& parameters) {
    const std::string id = json::MemberText(parameters, "id");
    const auto request = fileDialogRequest(parameters, DialogKind::Save);
    Json reply = Json::object();
    reply["id"] = id;

    const std::optional<std::filesystem::path> chosen = platform.Dialog().ShowSaveDialog(request);
    if (!chosen) {
        reply["result"] = false;
        SendMessage("internal_fileSaveDialog", reply);
        return;
    }
    reply["path"] = chosen->string();

    if (json::Has(parameters, "data")) {
        std::string dataStorage;
        const std::string_view data = json::MemberTextView(parameters, "data", dataStorage);
        try {
            WriteBase64File(*chosen, data);
            reply["result"] = true;
        } catch (const IOError& error) {
            reply["result"] = false;
            reply["errorNumber"] = error.Number;
            reply["errorMessage"] = error.what();
        }
    }
    SendMessage("internal_fileSaveDialog", reply);
}

void View::receivedFolderSelect(const Json& parameters) {
    const std::string id = json::MemberText(parameters, "id");
    const auto request = fileDialogRequest(parameters, DialogKind::Folder);
    Json reply = Json::object();
    reply["id"] = id;

    if (const auto chosen = platform.Dialog().ShowFolderDialog(request)) {
        reply["path"] = chosen->string();
    }
    SendMessage("internal_folderSelect", reply);
}

} // namespace VelmoraBundle
