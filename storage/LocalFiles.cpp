#include "storage/LocalFiles.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "common/Base64.h"
#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "storage/Base64File.h"

namespace VelmoraBundle {

namespace {

constexpr std::size_t lineLength = 76;
// Whole lines' worth of bytes read at a time: about a MiB.
constexpr std::size_t chunkBytes = lineLength / 4 * 3 * 16384;

// The page's path as a file to work on: IOError for what no file can be named by. A NUL would end
// the path early in every call of the system.
void checkPath(const std::string& path) {
    // An empty path would name the working folder's nothing; say so rather than what open says.
    if (path.empty()) {
        throw IOError(EINVAL, "The path is empty.");
    }
    if (path.find('\0') != std::string::npos) {
        throw IOError(EINVAL, "The path holds a NUL character.");
    }
}

void setFailure(Json& reply, int number, const std::string& message) {
    reply["result"] = false;
    reply["errorNumber"] = number;
    reply["errorMessage"] = message;
}

std::string readBase64(const platform::File& file) {
    const std::uint64_t size = file.Size();
    if (size > LocalFiles::MaxReadSize) {
        throw IOError(EFBIG, "The file is larger than the 256 MiB that a page may read.");
    }
    std::string text;
    text.reserve(size / 3 * 4 + size / (lineLength / 4 * 3) + 4);
    const auto chunk = std::make_unique_for_overwrite<char[]>(chunkBytes);
    // A file can grow while it is read, or not know its size at all (/proc): the limit holds
    // for what is read, not for what the size said.
    std::size_t total = 0;
    while (true) {
        const std::size_t count = file.ReadSome(chunk.get(), chunkBytes);
        total += count;
        if (total > LocalFiles::MaxReadSize) {
            throw IOError(EFBIG, "The file is larger than the 256 MiB that a page may read.");
        }
        Base64AppendLines(text, {chunk.get(), count}, lineLength);
        if (count < chunkBytes) {
            return text;
        }
    }
}

} // namespace

std::optional<std::filesystem::path> LocalFiles::Resolve(const std::string& path) const {
    return ResolveLocalPath(definitions, path);
}

Json LocalFiles::Read(const std::string& path) const {
    Json reply = Json::object();
    reply["result"] = true;
    reply["path"] = path;
    try {
        checkPath(path);
        const auto item = Resolve(path);
        if (!item) {
            throw IOError(ENOENT, "The path names no file.");
        }
        const platform::File file = platform::File::OpenForReading(*item);
        reply["actualPath"] = platform::Utf8FromPath(*item);
        reply["data"] = readBase64(file);
    } catch (const IOError& error) {
        setFailure(reply, error.Number, error.what());
    } catch (const std::bad_alloc&) {
        reply.erase("data");
        setFailure(reply, ENOMEM, std::strerror(ENOMEM));
    }
    return reply;
}

Json LocalFiles::Save(const std::string& path, std::string_view base64) const {
    Json reply = Json::object();
    reply["path"] = path;
    try {
        if (path.find('\0') != std::string::npos) {
            throw IOError(EINVAL, "The path holds a NUL character.");
        }
        const auto item = Resolve(path);
        if (!item) {
            reply["result"] = false;
            return reply;
        }
        reply["actualPath"] = platform::Utf8FromPath(*item);
        WriteBase64File(*item, base64);
        reply["result"] = true;
    } catch (const IOError& error) {
        reply["result"] = false;
        reply["errorNumber"] = error.Number;
        reply["errorMessage"] = error.what();
    } catch (const std::bad_alloc&) {
        reply["result"] = false;
        reply["errorNumber"] = ENOMEM;
        reply["errorMessage"] = std::strerror(ENOMEM);
    }
    return reply;
}

} // namespace VelmoraBundle
