// The view's side of the page's local files: the placeholder table from the view's folders, and
// the file messages handed to the LocalFiles component. A message from the page is worked on by
// the file worker and answered from there; a direct call works and answers on the calling thread.
#include <utility>

#include "common/JsonAccess.h"
#include "platform/Guard.h"
#include "platform/Paths.h"
#include "storage/LocalFiles.h"
#include "view/View.h"

namespace VelmoraBundle {

namespace {
constexpr const char* defaultSavePath = "{desktop}/file.txt";
} // namespace

LocalPathDefinitions View::localPathDefinitions() {
    auto& folders = platform.Folders();
    const auto text = [](const std::filesystem::path& folder) { return platform::Utf8FromPath(folder); };
    LocalPathDefinitions table;
    table.Entries = {
        {"{appdata}", text(folders.UserData())},
        {"{desktop}", text(folders.Desktop())},
        {"{documents}", text(folders.Documents())},
        {"{home}", text(folders.Home())},
        {"{library}", text(folders.UserData())},
        {"{preferences}", text(folders.UserPreferences())},
        {"{fonts}", text(folders.Fonts())},
        {"{resources}", text(resourceFolder)},
        {"{temporary}", text(folders.Temporary())},
        {"{app}", text(platform.App().ExecutableFolder())},
        {"{appuser}", dataPath ? text(*dataPath) : std::string()},
        {"{appchild}", binaryFile ? text(binaryFile->parent_path()) : std::string()},
        {"{sharedappdata}", text(folders.SharedData())},
        {"{shareddesktop}", text(folders.SharedDesktop())},
        {"{shareddocuments}", text(folders.SharedDocuments())},
        {"{sharedpreferences}", text(folders.SharedPreferences())},
    };
    return table;
}

std::optional<std::filesystem::path> View::parseLocalPath(const std::string& path) {
    return ResolveLocalPath(localPathDefinitions(), path);
}

LocalFiles View::localFiles() {
    return LocalFiles(localPathDefinitions(), platform.Shell());
}

void View::receivedFileRead(const std::string& path) {
    if (applicationTakesBytesNow()) {
        sendBytesReply("internal_fileRead", localFiles().ReadBytes(path));
    } else {
        SendMessage("internal_fileRead", localFiles().Read(path));
    }
}

void View::receivedFileSave(const Json& parameters) {
    const std::string path = json::MemberText(parameters, "path", defaultSavePath);
    std::string storage;
    const std::string_view data = json::MemberTextView(parameters, "data", storage);
    SendMessage("internal_fileSave", localFiles().Save(path, data));
}

void View::receivedDirectoryListing(const std::string& path) {
    SendMessage("internal_directoryListing", localFiles().Listing(path));
}

bool View::applicationTakesBytesNow() const {
    return applicationTakesBytes && !isRemote;
}

void View::fileWork(const std::string& name, std::function<Json(const LocalFiles&)> work) {
    fileTask(name, [this, name, work = std::move(work)](const LocalFiles& files) {
        SendMessage(name, work(files));
    });
}

void View::fileReadWork(const std::string& path) {
    if (!applicationTakesBytesNow()) {
        fileWork("internal_fileRead", [path](const LocalFiles& files) { return files.Read(path); });
        return;
    }
    fileTask("internal_fileRead", [this, path](const LocalFiles& files) {
        sendBytesReply("internal_fileRead", files.ReadBytes(path));
    });
}

void View::fileTask(const std::string& name, std::function<void(const LocalFiles&)> task) {
    // The placeholder table is taken here, on the user-interface thread, where the view's folders
    // are written; the worker sees only this copy.
    // The reply carries the id of the request it answers, which the user-interface thread has
    // moved on from by the time the work is done.
    fileWorker.Run([this, name, id = requestId, files = localFiles(), task = std::move(task)] {
        fileReplyId = &id;
        try {
            task(files);
        } catch (...) {
            platform.Log().Critical("Reply \"" + name +
                                    "\" not sent: " + platform::FailureText(std::current_exception()));
        }
        fileReplyId = nullptr;
    });
}

} // namespace VelmoraBundle
