// The page reads and writes whole local files; content travels as Base64 both ways.
#include <algorithm>
#include <cerrno>
#include <memory>

#include "bridge/JsonAccess.h"
#include "storage/Base64.h"
#include "storage/LargeBuffer.h"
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

// The file's Base64 text, read and encoded a chunk at a time: the whole file's bytes are never
// held beside the text, and the chunk stays in the processor's cache between reading and encoding.
void encodeFile(const FileDescriptor& file, std::string& text) {
    constexpr std::size_t chunkSize = 8 << 20;
    const std::size_t expected = SizeHint(file);
    const std::size_t characters = (expected + 2) / 3 * 4;
    ReserveLarge(text, characters + characters / base64LineLength + 1);
    // One byte more than the file holds, so that a file read whole takes one chunk.
    const std::size_t size = std::min(chunkSize, expected + 1);
    const auto chunk = std::make_unique_for_overwrite<char[]>(size);
    PopulateForWriting(chunk.get(), size);
    Base64Appender appender(text, base64LineLength);
    while (const std::size_t count = ReadSome(file, chunk.get(), size)) {
        appender.Append({chunk.get(), count});
    }
    appender.Finish();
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
        encodeFile(file, encoded);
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
