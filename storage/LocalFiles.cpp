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

// Hands the file to `take` a piece at a time, each a whole number of Base64 lines' worth but the
// last.
template <typename Take> void readPieces(const platform::File& file, Take&& take) {
    const std::uint64_t size = file.Size();
    if (size > LocalFiles::MaxReadSize) {
        throw IOError(EFBIG, "The file is larger than the 256 MiB that a page may read.");
    }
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
        take(std::string_view(chunk.get(), count));
        if (count < chunkBytes) {
            return;
        }
    }
}

std::string readBase64(const platform::File& file) {
    const std::uint64_t size = file.Size();
    std::string text;
    if (size <= LocalFiles::MaxReadSize) {
        text.reserve(size / 3 * 4 + size / (lineLength / 4 * 3) + 4);
    }
    readPieces(file, [&](std::string_view piece) { Base64AppendLines(text, piece, lineLength); });
    return text;
}

std::string readBytes(const platform::File& file) {
    const std::uint64_t size = file.Size();
    std::string bytes;
    if (size <= LocalFiles::MaxReadSize) {
        bytes.reserve(size);
    }
    readPieces(file, [&](std::string_view piece) { bytes.append(piece); });
    return bytes;
}

// The reply of a read with what fills its content in.
template <typename Content>
Json readReply(const LocalFiles& files, const std::string& path, Content&& content) {
    Json reply = Json::object();
    reply["result"] = true;
    reply["path"] = path;
    try {
        checkPath(path);
        const auto item = files.Resolve(path);
        if (!item) {
            throw IOError(ENOENT, "The path names no file.");
        }
        const platform::File file = platform::File::OpenForReading(*item);
        reply["actualPath"] = platform::Utf8FromPath(*item);
        content(reply, file);
    } catch (const IOError& error) {
        setFailure(reply, error.Number, error.what());
    } catch (const std::bad_alloc&) {
        reply.erase("data");
        setFailure(reply, ENOMEM, std::strerror(ENOMEM));
    }
    return reply;
}

} // namespace

std::optional<std::filesystem::path> LocalFiles::Resolve(const std::string& path) const {
    return ResolveLocalPath(definitions, path);
}

Json LocalFiles::Read(const std::string& path) const {
    return readReply(*this, path,
                     [](Json& reply, const platform::File& file) { reply["data"] = readBase64(file); });
}

LocalFiles::FileBytes LocalFiles::ReadBytes(const std::string& path) const {
    FileBytes read;
    read.Reply =
        readReply(*this, path, [&](Json&, const platform::File& file) { read.Bytes = readBytes(file); });
    if (read.Reply.value("result", false) == false) {
        read.Bytes = std::string();
    }
    return read;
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
