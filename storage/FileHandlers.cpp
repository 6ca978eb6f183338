// The page reads and writes whole local files; content travels as Base64 both ways.
#include <cerrno>

#include "bridge/JsonAccess.h"
#include "storage/Base64.h"
#include "storage/PosixFile.h"
#include "view/View.h"

namespace VelmoraBundle {

namespace {
constexpr std::size_t base64LineLength = 76;
constexpr const char* defaultSavePath = "{desktop}/file.txt";

// The text of a member without copying it when it already is text (file data can be large).
std::string_view memberTextView(const Json& object, const std::string& name, std::string& storage) {
    const Json& value = json::Member(object, name);
    if (value.is_string()) {
        return value.get_ref<const std::string&>();
    }
    storage = json::Text(value);
    return storage;
}
} // namespace

void View::receivedFileRead(const std::string& path) {
    if (path.empty()) {
        return;
    }
    const auto item = parseLocalPath(path);
    if (!item) {
        throw MissingObjectError("The path names no file.");
    }

    Json reply = Json::object();
    reply["result"] = true;
    reply["path"] = path;
    try {
        const FileDescriptor file = OpenForReading(*item);
        reply["actualPath"] = item->string();
        std::string encoded;
        {
            // The raw bytes go away before the reply is sent, so the peak stays near bytes + text.
            const FileBytes bytes = ReadAll(file);
            encoded = Base64Encode(bytes.View(), base64LineLength);
        }
        reply["data"] = std::move(encoded);
    } catch (const IOError& error) {
        reply["result"] = false;
        reply["errorMessage"] = error.what();
        reply["errorNumber"] = error.Number;
    }
    SendMessage("internal_fileRead", reply);
}

void View::receivedFileSave(const Json& parameters) {
    const std::string path = json::MemberText(parameters, "path", defaultSavePath);
    std::string dataStorage;
    const std::string_view data = memberTextView(parameters, "data", dataStorage);

    Json reply = Json::object();
    reply["path"] = path;
    const auto item = parseLocalPath(path);
    if (!item) {
        reply["result"] = false;
        SendMessage("internal_fileSave", reply);
        return;
    }
    reply["actualPath"] = item->string();

    try {
        std::string bytes;
        try {
            bytes = Base64Decode(data);
        } catch (const Base64Error& error) {
            // Bad input never reaches the file: it stays as it was.
            throw IOError(EINVAL, std::string("The data is not valid Base64: ") + error.what());
        }
        WriteWhole(*item, bytes);
        reply["result"] = true;
    } catch (const IOError& error) {
        reply["result"] = false;
        reply["errorNumber"] = error.Number;
        reply["errorMessage"] = error.what();
    }
    SendMessage("internal_fileSave", reply);
}

} // namespace VelmoraBundle
